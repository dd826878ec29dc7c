#pragma once
// A stored run as a record again, for a front end that shows it as it showed the run: its
// figures, each side alone, the read-back, its notes and its drives from the stored JSON, its
// course from the store (thinned, and analysed afresh: its phases and stalls as that course
// shows them).
#include "measure/history/history.h"
#include "measure/run/run_record.h"

namespace measure {

// What the JSON does not hold (the copy's method, the ends it held) stays at its default. A
// record the JSON cannot be read from keeps the stored figures alone.
RunRecord storedRecord(const StoredRun& run);

}  // namespace measure
