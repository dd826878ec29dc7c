#pragma once
// What one run of the core takes in the tests: a window that records every call, the real file
// system with its switches, a clock that gives the readings it is told, and the size the run
// keeps. Each test's fixture sets the paths and the clock as its cases need.
#include "measure/run/transfer_run.h"
#include "support/fake_window.h"
#include "support/fault_files.h"

namespace testsupport {

struct RunParts {
    FakeWindow window;
    FaultFiles files;
    ScriptedClock clock;
    double sourceFileSize = 0;

    // One run of the window's paths, here and now.
    measure::RunResult runOnce() { return measure::runTransfer(window, files, clock, sourceFileSize); }
};

}  // namespace testsupport
