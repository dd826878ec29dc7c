#pragma once
// What the drives behind the ends say of a run's number: a USB 3 device on a USB 2 link, a link
// running below what its device can do, a share's cache, server and first write, and a copy
// whose rate comes near the slower end's link.
#include <vector>

#include "measure/run/run_record.h"

namespace measure {

// A copy at this part of the slower end's link payload is limited by that link.
inline constexpr double kLinkLimitShare = 0.8;

// "usb2_link", "narrowed_link" for each end where its drive says so, then "link_limits" for a
// run that copied at kLinkLimitShare or more of the slower end's link; before that, a share's
// own (shareNotes); none without drives.
std::vector<RunNote> driveNotes(const RunRecord& record);

}  // namespace measure
