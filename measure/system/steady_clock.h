#pragma once
#include <chrono>

#include "measure/system/file_system.h"

namespace measure {

// A monotonic clock: setting the system's date during a copy cannot bend the measured time.
class SteadyClock : public Clock {
public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
};

}  // namespace measure
