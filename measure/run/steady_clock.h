#pragma once
#include "measure/run/file_system.h"

namespace measure {

// A monotonic clock: setting the system's date during a copy cannot bend the measured time.
// Readings are whole milliseconds, so a copy shorter than that measures as zero time.
class SteadyClock : public Clock {
public:
    double nowDays() override;
};

}  // namespace measure
