/*
 * Gives the monotonic clock's reading in days, cut to whole milliseconds: 43,200,000 ms become
 * 0.5.
 */
#include "measure/run/steady_clock.h"

#include <chrono>

namespace measure {

double SteadyClock::nowDays() {
    using namespace std::chrono;
    const auto milliseconds = duration_cast<duration<long long, std::milli>>(steady_clock::now().time_since_epoch());
    return double(milliseconds.count()) / (24.0 * 3600 * 1000);
}

}  // namespace measure
