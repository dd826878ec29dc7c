// transfer-speed: measures how fast one file can be copied. With arguments it is the command
// line; without, the window, where the program is built with one.
#include "cli/command.h"

#ifndef TRANSFER_SPEED_WINDOW
int main(int argc, char** argv) { return cli::runCommandLine(argc, argv); }
#else
#include <cstdio>

#include "measure/text/separators.h"
#include "window/Unit1.h"
#include "window/toolkit/application.h"

int main(int argc, char** argv) {
    if (argc > 1) return cli::runCommandLine(argc, argv);  // arguments: the command line, never Qt
    if (!displayAvailable()) {
        std::fprintf(stderr,
                     "transfer-speed: no display to open its window on (neither DISPLAY nor WAYLAND_DISPLAY "
                     "is set); start it on a desktop, or without one as: xvfb-run %s; or measure without a "
                     "window: %s SOURCE DESTINATION\n",
                     argv[0], argv[0]);
        return 1;
    }
    TApplication Application(argc, argv);
    measure::currentSeparators();  // the user's number separators, read once at start
    TForm1 form(nullptr, nullptr, nullptr, TForm1::Showing::atOnce);  // on the screen first, then built
    Form1 = &form;
    endOnSignals(form);
    const int status = Application.exec();
    Form1 = nullptr;
    return status;
}
#endif
