#pragma once
// Copying one file the way a transfer measurement needs it: every byte read from the source and
// written to the destination through this machine (never a clone, a shared extent or a copy the
// server makes for itself), the data on the destination's drive when the call returns, and
// nothing ever visible under the destination's name unless it is the complete copy.
#include <memory>
#include <string>

#include "measure/copy/copy_calls.h"
#include "measure/copy/copy_control.h"
#include "measure/copy/copy_options.h"
#include "measure/copy/copy_result.h"
#include "measure/copy/destination.h"
#include "measure/copy/discarded_copy.h"
#include "measure/copy/pending_file.h"
#include "measure/copy/source.h"

namespace measure {

// Copies the held source, from its start, to the destination's name, where nothing may be yet.
// The copy moves the size the source has as it starts. It is made unnamed in the destination's
// folder (or, where the file system cannot, created exclusively under a hidden temporary name
// there) with the source's permission bits less the umask and its modification time, flushed to
// the drive, and only then named; a stop requested before the naming discards it. On any
// failure, a stop or an exception, no file the copy made is left behind, and nothing that was at
// the name is touched.
CopyResult copyFile(const Source& source, const Destination& destination, const CopyControl& control = {},
                    const CopyOptions& options = {});
// The same for the file at a path, opened for this copy alone.
CopyResult copyFile(const std::string& source, const Destination& destination, const CopyControl& control = {},
                    const CopyOptions& options = {});

// The same copy, moved, flushed and timed alike, that never gets the destination's name: what is
// at the name is never looked at or touched (only a folder there is refused, as ever). Once
// complete it goes to `kept`, held open to be read back, and is gone when that lets it go; a
// failure or a stop leaves nothing, as above.
CopyResult copyDiscarded(const Source& source, const Destination& destination,
                         std::shared_ptr<const DiscardedCopy>& kept, const CopyControl& control = {},
                         const CopyOptions& options = {});

// Makes the next read of a regular file come from its drive: writes back its dirty pages (a
// file written a moment ago has some), then drops its cached pages. Anything else is left alone.
void dropCachedPages(const Source& source);
void dropCachedPages(const std::string& path);

}  // namespace measure
