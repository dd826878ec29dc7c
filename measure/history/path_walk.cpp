/*
 * Walks a path by hand, opening each name from the handle of the folder before it. The names still
 * to walk stand in a queue: walkNext puts a path's names at its front, for the folder asked for
 * and for a link's target alike, so a link's names are walked before what came after the link.
 * Handle and path in `at` move together, so a message can name the place reached. A name that does
 * not open is tested as missing, then as a link, and otherwise stops the walk.
 */
#include "measure/history/path_walk.h"

#include <cerrno>
#include <climits>
#include <deque>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "measure/text/error_reason.h"
#include "measure/text/messages.h"

namespace measure {
namespace {

// Links followed, and folders made, before the walk gives up: as many links as the kernel's own
// walk follows.
constexpr int kMostSteps = 40;

// With O_NOFOLLOW and O_DIRECTORY a link fails to open instead of being followed, which sends the
// walk to its own link checks.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool rootOrUs(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// "/home/a" gives "/home", and "/home" gives "/", its only slash being the first character.
std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// `path`'s names put before those still to walk, in order.
void walkNext(std::deque<std::string>& names, const std::string& path) {
    // "a//./b" gives a and b, while ".." stays in, for the walk to resolve. Collected first and
    // inserted together, as pushing each to the front would reverse them.
    std::vector<std::string> parts;
    for (std::size_t from = 0; from <= path.size();) {
        const std::size_t to = std::min(path.find('/', from), path.size());
        if (const std::string part = path.substr(from, to - from); !part.empty() && part != ".") parts.push_back(part);
        from = to + 1;
    }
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

}  // namespace

std::variant<WalkedFolder, std::string> walkToFolder(const std::string& folder, MissingFolders missing) {
    WalkedFolder at;
    if (!startAt(at, folder)) return folder + ": " + errorReason(errno);
    std::deque<std::string> names;
    walkNext(names, folder);
    for (int steps = 0; !names.empty();) {
        const std::string name = names.front();
        names.pop_front();
        if (name == "..") {  // never a link: the folder this one is in
            UniqueFd up(::openat(at.handle.get(), "..", kFolderFlags));
            if (!up) return at.path + ": " + errorReason(errno);
            at.handle = std::move(up);
            at.path = parentOf(at.path);
            continue;
        }
        const std::string here = joined(at.path, name);
        if (UniqueFd next(::openat(at.handle.get(), name.c_str(), kFolderFlags)); next) {
            at.handle = std::move(next);
            at.path = here;
            continue;
        }
        const int error = errno;
        // Only a name that does not open costs a step, so a deep path is no loop; two links
        // pointing at each other end here with ELOOP.
        if (++steps > kMostSteps) return here + ": " + errorReason(ELOOP);
        struct stat standsIn {};
        if (::fstat(at.handle.get(), &standsIn) != 0) return at.path + ": " + errorReason(errno);
        if (error == ENOENT) {
            if (missing == MissingFolders::Refuse) return here + ": " + errorReason(error);
            if (standsIn.st_uid != ::geteuid()) return at.path + messages::kHistoryOthersFolder;
            if (::mkdirat(at.handle.get(), name.c_str(), 0700) != 0 && errno != EEXIST)
                return here + ": " + errorReason(errno);
            names.push_front(name);  // opened as any other name: another run may have made it first
            continue;
        }
        struct stat status {};
        if (::fstatat(at.handle.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return here + ": " + errorReason(errno);
        if (!S_ISLNK(status.st_mode))
            return here + (S_ISDIR(status.st_mode) ? ": " + errorReason(error) : messages::kHistoryNotAFolder);
        // As ssh takes its key files: a link counts only where no one else could have made it.
        if (!rootOrUs(status.st_uid)) return here + messages::kHistoryOthersLink;
        // Judged by the folder holding the link: /tmp with mode 1777 is refused though root owns
        // it, since others may write in it.
        if (!rootOrUs(standsIn.st_uid) || (standsIn.st_mode & (S_IWGRP | S_IWOTH)))
            return here + messages::kHistoryLinkInOpenFolder;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlinkat(at.handle.get(), name.c_str(), target.data(), target.size());
        if (length < 0) return here + ": " + errorReason(errno);
        // readlinkat cuts a long target without saying so, so a full buffer counts as cut.
        if (std::size_t(length) == target.size()) return here + ": " + errorReason(ENAMETOOLONG);
        target.resize(std::size_t(length));
        // A relative target goes on from the folder holding the link, where `at` still is; an
        // absolute one starts again at /.
        if (target.starts_with('/') && !startAt(at, target)) return "/: " + errorReason(errno);
        walkNext(names, target);
    }
    return at;
}

}  // namespace measure
