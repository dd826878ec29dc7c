#pragma once
// A stored run as a record again, for a front end that shows it as it showed the run: the
// record the history decoded, with its course (thinned, as stored).
#include "measure/history/history.h"
#include "measure/run/run_record.h"

namespace measure {

// What a stored run does not keep (the ends it held open) stays at its default. A damaged run
// gives its figures alone.
RunRecord storedRecord(const StoredRun& run);

}  // namespace measure
