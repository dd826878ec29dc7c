#pragma once
// The program behind a FUSE mount whose type names none (plain "fuse": libfuse 3 sets no
// subtype unless told), by the process that was started with the mount point among its arguments.
#include <optional>
#include <string>

namespace measure {

// "bindfs" for "bindfs /srv/a /mnt/b" serving /mnt/b; nothing where no process says so. Reads
// /proc/<pid>/cmdline only: nothing on the mount itself is touched, so a hung one cannot hold it up.
std::optional<std::string> fuseProgramServing(const std::string& mountPoint, const std::string& procRoot = "/proc");

// A mount's source written "subtype#source", as libfuse does where the kernel knows no subtypes.
std::optional<std::string> subtypeInSource(const std::string& source);

}  // namespace measure
