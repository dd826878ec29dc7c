// The program's window, driven from outside: the window and its signal handling exactly as the
// program sets them up, the two paths from the command line, one press of the start button.
//   window_driver [SOURCE DESTINATION]
// Says on its standard output "ready" once the event loop runs, "copying" once the copy has
// data on the destination's drive, and "done" after the run. Ends as the program does: by its
// window or a signal.
#include <QTimer>
#include <cstdio>

#include "measure/text/separators.h"
#include "window/Unit1.h"
#include "window/toolkit/application.h"

namespace {

void say(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    TApplication Application(argc, argv);
    measure::currentSeparators();
    TForm1 form(nullptr, nullptr, nullptr, TForm1::Showing::atOnce);
    Form1 = &form;
    endOnSignals(form);

    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (form.ProgressBar1->isVisible() && form.ProgressBar1->value() > 0) {
            say("copying");
            watch.stop();
        }
    });
    QTimer::singleShot(0, &form, [&] {
        say("ready");
        if (argc < 3) return;
        form.Edit1->setText(QString::fromLocal8Bit(argv[1]));
        form.Edit2->setText(QString::fromLocal8Bit(argv[2]));
        watch.start();
        QObject::connect(&form, &TForm1::runShown, [] { say("done"); });
        form.Button3->click();
    });
    const int status = Application.exec();
    Form1 = nullptr;
    return status;
}
