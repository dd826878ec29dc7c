#include "measure/history/stored_record.h"

#include <cmath>

#include "measure/run/run_figures.h"

namespace measure {

RunRecord storedRecord(const StoredRun& run) {
    RunRecord record;
    if (run.record) {
        record = *run.record;
    } else {
        record.outcome = run.outcome;
        record.sourceBytes = run.figures.bytes;
        Measurement measured;
        measured.seconds = run.figures.shownSeconds;
        measured.elapsed = std::chrono::nanoseconds(std::llround(run.figures.seconds * 1e9));
        measured.copy.bytes = run.figures.bytes;
        measured.copy.copied = run.figures.bitsPerSecond.has_value();
        record.measurement = measured;
    }
    if (record.measurement) record.measurement->course = run.course;
    // Worked out from the decoded run as when it ended, the same figures as those its columns keep
    // for the listing and the comparison (and what reached the destination, which they do not).
    record.figures = run.record ? figuresOf(record) : run.figures;
    return record;
}

}  // namespace measure
