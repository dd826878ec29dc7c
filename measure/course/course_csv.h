#pragma once
// A copy's course as CSV (RFC 4180), for the window's "CSVを保存" and the command line's
// --samples: the header "seconds,bytes,bits_per_second", then one row per point, the rate being
// that since the point before (0 on the first); of a folder's copy, a fourth column "files", the
// files complete by then.
#include <string>
#include <vector>

#include "measure/course/course_point.h"

namespace measure {

std::string courseCsv(const std::vector<CoursePoint>& course, bool withFiles = false);

}  // namespace measure
