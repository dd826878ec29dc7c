#pragma once
// A path reached one name at a time, from / (or the working folder), through handles that never
// follow a link by themselves: a link is followed only where no one but root and this user could
// have put it there, and a missing folder is made through its parent's handle, never by path, so
// that nothing planted on the way moves where the history is made, what a copy reads, or where
// it writes.
#include <string>
#include <sys/stat.h>
#include <variant>

#include "measure/copy/unique_fd.h"

namespace measure {

struct WalkedFolder {
    UniqueFd handle;   // O_PATH, to open and make things in by name
    std::string path;  // absolute, with no link left in it
};

// A path's last entry: the folder it stands in, and its name there, which is no link (a link at
// the name is followed as the others are). "." where the path ends at a folder itself ("/", "..").
struct WalkedName {
    WalkedFolder folder;
    std::string name;
};

enum class MissingFolders { Make, Refuse };

// Where a link of root's or this user's counts: only in a folder that no one else can write (the
// history's, whose folder SQLite writes beside the file by name), or also in one whose sticky bit
// keeps everyone else from replacing it (as in /tmp).
enum class TrustedLinks { InClosedFolders, AlsoInStickyFolders };

// Why a walk stopped, and the path it stopped at.
struct WalkRefusal {
    enum class Why {
        System,            // the system's error, `error`
        NotAFolder,        // something other than a folder on the way
        OthersFolder,      // a missing folder to be made in another user's folder
        OthersLink,        // a link of another user's
        LinkInOpenFolder,  // a link of ours, in a folder others could put another in
    };
    Why why = Why::System;
    std::string path;
    int error = 0;
};

// A link another user put there, or could have: the walk does not follow it.
bool refusedALink(const WalkRefusal& refusal);
// The refusal as the user reads it: the path, then why.
std::string refusalText(const WalkRefusal& refusal);

// True where `link` (as lstat sees it), standing in a folder seen as `folder`, could have been put
// there, or replaced, by no one but root and this user.
bool linkTrusted(const struct stat& link, const struct stat& folder, TrustedLinks trusted);

// `folder` walked. A link is followed only where the folder it stands in can be written by no
// one but root and this user (or, with AlsoInStickyFolders, is sticky), and the link belongs to
// one of them. With Make, each missing folder is made 0700, only inside a folder of this user's.
std::variant<WalkedFolder, WalkRefusal> walkToFolder(const std::string& folder, MissingFolders missing,
                                                     TrustedLinks trusted = TrustedLinks::InClosedFolders);

// `path` walked to its last entry, by the same rule: a link there is followed as one on the way.
// A missing last entry is no refusal (nothing stands at the name); a '/' after it does not make
// the name a folder's, which the caller asks for where it wants one.
std::variant<WalkedName, WalkRefusal> walkToName(const std::string& path, TrustedLinks trusted);

}  // namespace measure
