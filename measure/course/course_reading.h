#pragma once
// Reading a copy's course between its points: the bytes on the drive at any time within it,
// taken to grow linearly from one point to the next, and the rate between two times.
#include <vector>

#include "measure/course/trace_point.h"

namespace measure {

// `course`: times increasing (equal ones allowed), as ThroughputTrace gives it. Before its first
// point, its first bytes; after its last, its last.
double bytesAt(const std::vector<TracePoint>& course, double seconds);

// Bits per second over [from, to]; 0 over no time.
double rateBetween(const std::vector<TracePoint>& course, double from, double to);

}  // namespace measure
