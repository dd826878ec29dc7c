#pragma once
// The code each outcome of a run is written out as: the JSON's "outcome", and so the history's.
#include "measure/run/run_record.h"

namespace measure {

const char* describe(Outcome outcome);

}  // namespace measure
