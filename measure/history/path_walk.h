#pragma once
// A folder reached one name at a time, from / (or the working folder), through handles that
// never follow a link by themselves: a link is followed only where no one but root and this user
// could have put it there, and a missing folder is made through its parent's handle, never by
// path, so that nothing planted on the way moves where the history is made.
#include <string>
#include <variant>

#include "measure/copy/unique_fd.h"

namespace measure {

struct WalkedFolder {
    UniqueFd handle;   // O_PATH, to open and make things in by name
    std::string path;  // absolute, with no link left in it
};

enum class MissingFolders { Make, Refuse };

// `folder` walked. A link is followed only where the folder it stands in can be written by no
// one but root and this user, and the link belongs to one of them. With Make, each missing
// folder is made 0700, only inside a folder of this user's. What stands in the way, as the user
// reads it, otherwise.
std::variant<WalkedFolder, std::string> walkToFolder(const std::string& folder, MissingFolders missing);

}  // namespace measure
