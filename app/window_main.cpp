// transfer-speed-window: the program's window, a program of its own so that the command line
// starts without Qt's libraries. `transfer-speed` started without arguments becomes this
// program (app/window_launch.cpp), with its own argv[0] and environment, so that the window's
// messages, class and settings are the same as if it had been started by that name.
#include <cstdio>

#include "measure/text/separators.h"
#include "window/Unit1.h"
#include "window/toolkit/application.h"

int main(int argc, char** argv) {
    const char* name = argc > 0 ? argv[0] : "transfer-speed";
    if (!displayAvailable()) {
        std::fprintf(stderr,
                     "transfer-speed: no display to open its window on (neither DISPLAY nor WAYLAND_DISPLAY "
                     "is set); start it on a desktop, or without one as: xvfb-run %s; or measure without a "
                     "window: %s SOURCE DESTINATION\n",
                     name, name);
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
