/*
 * Tries the user's request first, then the disks at either end, and otherwise keeps the default
 * count.
 */
#include "measure/run/files_in_flight.h"

#include <algorithm>

namespace measure {

bool rotational(const DriveEnd& end) {
    // A disk whose rotational flag is unknown counts as not spinning.
    return std::any_of(end.disks.begin(), end.disks.end(),
                       [](const Disk& disk) { return disk.bus != Bus::Virtio && disk.rotational.value_or(false); });
}

FilesInFlight filesInFlightFor(bool oneAtATime, const DriveEnd* source, const DriveEnd* destination) {
    if (oneAtATime) return {.count = 1, .why = FilesInFlight::Why::Asked};
    if ((source && rotational(*source)) || (destination && rotational(*destination)))
        return {.count = 1, .why = FilesInFlight::Why::Rotational};
    return {};
}

}  // namespace measure
