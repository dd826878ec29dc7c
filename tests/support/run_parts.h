#pragma once
// What one run of the core takes in the tests: a front end that records what the window would
// show, the real file system with its switches, a clock that gives the readings it is told, and
// the size the window keeps. Each test's fixture sets the paths and the clock as its cases need.
#include "measure/run/transfer_run.h"
#include "support/fake_window.h"
#include "support/fault_files.h"

namespace testsupport {

struct RunParts {
    FakeWindow window;
    FaultFiles files;
    ScriptedClock clock;
    double sourceFileSize = 0;

    // One run of the window's paths, here and now, in the window's order: prepared, the size
    // shown, the start button disabled, measured, the button enabled, the record shown.
    measure::RunRecord runOnce() {
        const measure::Preparation prepared =
            measure::prepareTransfer({window.source, window.destination}, files, window);
        if (!prepared.request) {
            window.show(prepared.record, sourceFileSize);
            return prepared.record;
        }
        sourceFileSize = double(prepared.request->sourceBytes);
        window.showSize(measure::sizeBeforeCopy(prepared.request->sourceBytes));
        window.showStartButton(false);
        measure::MeasureRunner here;
        const measure::RunRecord record = measure::performTransfer(files, clock, *prepared.request, {}, here);
        window.showStartButton(true);
        window.show(record, sourceFileSize);
        return record;
    }
};

}  // namespace testsupport
