// transfer-speed: measures how fast one file can be copied. With arguments it is the command
// line; without, it becomes the window's program (app/window_main.cpp), so that the command
// line itself links nothing of Qt and starts as fast as the C library allows.
#include "app/window_launch.h"
#include "cli/command.h"

int main(int argc, char** argv) {
    if (argc > 1) return cli::runCommandLine(argc, argv);
    return app::startWindow(argv);
}
