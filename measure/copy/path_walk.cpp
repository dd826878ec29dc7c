/*
 * Resolves a path entry by entry with openat, so that the folder handle held, not a path string,
 * decides where the next name is looked up. walkToFolder() and walkToName() both run walk(), which
 * keeps a queue of names still to visit and a WalkedFolder that moves along with them. A name that
 * does not open as a folder is looked at again: a missing one may be made, a link is judged by
 * distrust() and its target's names are queued, and others end the walk. Failures come back as a
 * WalkRefusal, which refusalText() puts into words.
 */
#include "measure/copy/path_walk.h"

#include <cerrno>
#include <climits>
#include <deque>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "measure/copy/failure_detail.h"
#include "measure/text/error_reason.h"
#include "measure/text/messages.h"

namespace measure {
namespace {

// Links followed, and folders made, before the walk gives up: as many links as the kernel's own
// walk follows.
constexpr int kMostSteps = 40;

// With O_NOFOLLOW a link fails to open here, which is what sends walk() on to judge it. O_PATH
// needs no read permission on the folder.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool rootOrUs(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// "/a/b" gives "/a"; "/a" and "/" both give "/", so ".." at the root stays there.
std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// `path`'s names put before those still to walk, in order.
void walkNext(std::deque<std::string>& names, const std::string& path) {
    // "a/./b//c" gives a, b, c. ".." is kept, because only the walk can tell which folder it leads
    // to.
    std::vector<std::string> parts;
    for (std::size_t from = 0; from <= path.size();) {
        const std::size_t to = std::min(path.find('/', from), path.size());
        if (const std::string part = path.substr(from, to - from); !part.empty() && part != ".") parts.push_back(part);
        from = to + 1;
    }
    // In front, since a link's target comes before what followed the link: with x left to walk and
    // target "b/c", the queue becomes b, c, x.
    names.insert(names.begin(), parts.begin(), parts.end());
}

bool startAt(WalkedFolder& at, const std::string& path) {
    if (path.starts_with('/')) {
        at.path = "/";
        at.handle.reset(::open("/", kFolderFlags));
        return bool(at.handle);
    }
    char working[PATH_MAX];
    if (!::getcwd(working, sizeof working)) return false;  // the kernel's path: no link in it
    at.path = working;
    at.handle.reset(::open(".", kFolderFlags));
    return bool(at.handle);
}

// As ssh takes its key files: a link counts only where no one else could have made it.
std::optional<WalkRefusal::Why> distrust(const struct stat& link, const struct stat& folder, TrustedLinks trusted) {
    if (!rootOrUs(link.st_uid)) return WalkRefusal::Why::OthersLink;
    // A root-owned /tmp of mode 1777 passes with AlsoInStickyFolders and is refused with
    // InClosedFolders; a root-owned folder of mode 0755 passes with both.
    const bool sticky = trusted == TrustedLinks::AlsoInStickyFolders && (folder.st_mode & S_ISVTX);
    if (!rootOrUs(folder.st_uid) || ((folder.st_mode & (S_IWGRP | S_IWOTH)) && !sticky))
        return WalkRefusal::Why::LinkInOpenFolder;
    return std::nullopt;
}

WalkRefusal systemRefusal(std::string path, int error) { return {WalkRefusal::Why::System, std::move(path), error}; }

// The walk of both: to a folder, or, with `toName`, to the last entry, where it stops short of
// anything but a link.
std::variant<WalkedName, WalkRefusal> walk(const std::string& path, MissingFolders missing, TrustedLinks trusted,
                                           bool toName) {
    WalkedFolder at;
    if (!startAt(at, path)) return systemRefusal(path, errno);
    std::deque<std::string> names;
    walkNext(names, path);
    for (int steps = 0; !names.empty();) {
        const std::string name = names.front();
        names.pop_front();
        if (name == "..") {  // never a link: the folder this one is in
            UniqueFd up(::openat(at.handle.get(), "..", kFolderFlags));
            if (!up) return systemRefusal(at.path, errno);
            at.handle = std::move(up);
            // Cutting the text is right only because at.path has no link left in it.
            at.path = parentOf(at.path);
            continue;
        }
        const std::string here = joined(at.path, name);
        // Worked out anew for each name: after a link at the end is followed, the last entry is
        // the last name of its target.
        const bool last = toName && names.empty();
        int error = 0;
        if (!last) {
            if (UniqueFd next(::openat(at.handle.get(), name.c_str(), kFolderFlags)); next) {
                at.handle = std::move(next);
                at.path = here;
                continue;
            }
            error = errno;
        }
        // Names that open as folders never get here, so depth alone costs no steps; a link that
        // leads to itself is followed 40 times, then ends in ELOOP.
        if (++steps > kMostSteps) return systemRefusal(here, ELOOP);
        struct stat standsIn {};
        if (::fstat(at.handle.get(), &standsIn) != 0) return systemRefusal(at.path, errno);
        // For the last entry error is still 0, so a missing one is never made as a folder.
        if (error == ENOENT) {
            if (missing == MissingFolders::Refuse) return systemRefusal(here, error);
            if (standsIn.st_uid != ::geteuid()) return WalkRefusal{WalkRefusal::Why::OthersFolder, at.path};
            if (::mkdirat(at.handle.get(), name.c_str(), 0700) != 0 && errno != EEXIST)
                return systemRefusal(here, errno);
            names.push_front(name);  // opened as any other name: another run may have made it first
            continue;
        }
        struct stat status {};
        if (::fstatat(at.handle.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (last && errno == ENOENT) return WalkedName{std::move(at), name};
            return systemRefusal(here, errno);
        }
        if (!S_ISLNK(status.st_mode)) {
            if (last) return WalkedName{std::move(at), name};
            // A folder that would not open: the refusal carries openat's error, such as EACCES.
            if (S_ISDIR(status.st_mode)) return systemRefusal(here, error);
            return WalkRefusal{WalkRefusal::Why::NotAFolder, here};
        }
        if (const auto why = distrust(status, standsIn, trusted)) return WalkRefusal{*why, here};
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlinkat(at.handle.get(), name.c_str(), target.data(), target.size());
        if (length < 0) return systemRefusal(here, errno);
        // readlinkat cuts a long target without an error, so a full buffer may hold only part of
        // it.
        if (std::size_t(length) == target.size()) return systemRefusal(here, ENAMETOOLONG);
        target.resize(std::size_t(length));
        // A relative target goes on from the folder the link stands in, which at still holds.
        if (target.starts_with('/') && !startAt(at, target)) return systemRefusal("/", errno);
        walkNext(names, target);
    }
    // Reached when no name is left, as for "/", a path ending in "..", or an empty one, which
    // gives the working folder.
    return WalkedName{std::move(at), "."};
}

}  // namespace

bool refusedALink(const WalkRefusal& refusal) {
    return refusal.why == WalkRefusal::Why::OthersLink || refusal.why == WalkRefusal::Why::LinkInOpenFolder;
}

std::string refusalText(const WalkRefusal& refusal) {
    switch (refusal.why) {
    case WalkRefusal::Why::System: return refusal.path + ": " + errorReason(refusal.error);
    case WalkRefusal::Why::NotAFolder: return refusal.path + messages::kHistoryNotAFolder;
    case WalkRefusal::Why::OthersFolder: return refusal.path + messages::kHistoryOthersFolder;
    case WalkRefusal::Why::OthersLink: return refusal.path + messages::kHistoryOthersLink;
    case WalkRefusal::Why::LinkInOpenFolder: return refusal.path + messages::kHistoryLinkInOpenFolder;
    }
    return refusal.path;
}

bool linkTrusted(const struct stat& link, const struct stat& folder, TrustedLinks trusted) {
    return !distrust(link, folder, trusted);
}

std::variant<WalkedFolder, WalkRefusal> walkToFolder(const std::string& folder, MissingFolders missing,
                                                     TrustedLinks trusted) {
    // Without toName the last name must open as a folder too, so the name returned is "." and only
    // the folder matters.
    auto walked = walk(folder, missing, trusted, false);
    if (auto* refused = std::get_if<WalkRefusal>(&walked)) return std::move(*refused);
    return std::move(std::get<WalkedName>(walked).folder);
}

std::variant<WalkedName, WalkRefusal> walkToName(const std::string& path, TrustedLinks trusted) {
    return walk(path, MissingFolders::Refuse, trusted, true);
}

}  // namespace measure
