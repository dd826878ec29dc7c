#include "measure/copy/destination.h"

#include <cerrno>
#include <optional>
#include <utility>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "measure/copy/path_walk.h"

namespace measure {

// True for the empty string too: the search finds no other character and gives npos.
bool namesNothing(const std::string& path) { return path.find_first_not_of(" \t") == std::string::npos; }

Destination::Destination(const std::string& path) : path_(path) { nameInParent(path); }

namespace {

constexpr TrustedLinks kTrusted = TrustedLinks::AlsoInStickyFolders;

std::string parentOf(const std::string& path, std::size_t slash) {
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// What a typed path reached: the folder it names, or why not.
struct Typed {
    UniqueFd folder{};
    std::optional<WalkRefusal> refused{};
    bool atTheName = false;  // the link refused is the typed name itself
};

Typed notReached(WalkRefusal refused, bool atTheName = false) {
    return {.folder = UniqueFd(), .refused = std::move(refused), .atTheName = atTheName};
}

WalkRefusal failedAt(std::string path, int error) {
    return {.why = WalkRefusal::Why::System, .path = std::move(path), .error = error};
}

// The folder `path` names, where it names one. The folders on the way are walked as every
// destination's are; its own name is followed as a link only where no one but root and this user
// could have put that link there or swap it (a link of theirs in a folder of theirs that others
// cannot write, or one whose sticky bit keeps others from it, as /tmp's): a neighbour's link to a
// folder of their choosing is the copy's name itself, refused as a folder at the name is.
Typed typedFolder(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == "/") return {.folder = UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC))};
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto walked = walkToFolder(parentOf(path, slash), MissingFolders::Refuse, kTrusted);
    if (auto* refused = std::get_if<WalkRefusal>(&walked)) return notReached(std::move(*refused));
    const WalkedFolder& held = std::get<WalkedFolder>(walked);
    const std::string here = held.path == "/" ? "/" + name : held.path + "/" + name;
    struct stat entry {
    }, folder{};
    if (::fstatat(held.handle.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return notReached(failedAt(here, errno));
    if (!S_ISLNK(entry.st_mode)) {
        UniqueFd opened(::openat(held.handle.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!opened) return notReached(failedAt(here, errno));
        return {.folder = std::move(opened)};
    }
    if (::fstat(held.handle.get(), &folder) != 0) return notReached(failedAt(held.path, errno));
    // Where it leads is walked by the same rule, which takes this link first: one refused there
    // is the name itself, any other one on the way.
    auto target = walkToFolder(here, MissingFolders::Refuse, kTrusted);
    if (auto* refused = std::get_if<WalkRefusal>(&target)) {
        const bool atTheName = !linkTrusted(entry, folder, kTrusted);
        return notReached(std::move(*refused), atTheName);
    }
    return {.folder = std::move(std::get<WalkedFolder>(target).handle)};
}

}  // namespace

Destination::Destination(const std::string& path, const std::string& sourcePath) : path_(path) {
    if (namesNothing(path)) {
        nameInParent(path);
        return;
    }
    Typed typed = typedFolder(path);
    if (typed.folder) {
        name_ = lastName(sourcePath);
        if (name_.empty()) {  // the source names no file either: nothing to call the copy
            error_ = EISDIR;
            return;
        }
        path_ = path.back() == '/' ? path + name_ : path + '/' + name_;
        folder_ = std::move(typed.folder);
        return;
    }
    // A '/' after the name asks for the folder: a link refused there is one on the way.
    const bool folderAsked = path.back() == '/';
    if (typed.refused && refusedALink(*typed.refused) && (folderAsked || !typed.atTheName)) {
        refuse(typed.refused->path);
        return;
    }
    if (folderAsked && typed.refused) {  // no folder there ("missing/"): said as the walk found it
        error_ = typed.refused->why == WalkRefusal::Why::System ? typed.refused->error : ENOTDIR;
        return;
    }
    nameInParent(path);
}

std::string Destination::lastName(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();  // "src/" is src's copy
    return path.substr(path.rfind('/') + 1);
}

void Destination::refuse(std::string link) {
    refusedLink_ = std::move(link);
    error_ = EPERM;
}

void Destination::nameInParent(const std::string& path) {
    if (namesNothing(path)) {
        error_ = ENOENT;
        return;
    }
    const std::size_t slash = path.rfind('/');
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name_.empty()) {  // "folder/": no file named
        error_ = EISDIR;
        return;
    }
    auto walked = walkToFolder(parentOf(path, slash), MissingFolders::Refuse, kTrusted);
    if (auto* refused = std::get_if<WalkRefusal>(&walked)) {
        if (refusedALink(*refused)) {
            refuse(refused->path);
            return;
        }
        error_ = refused->why == WalkRefusal::Why::System ? refused->error : ENOTDIR;
        return;
    }
    folder_ = std::move(std::get<WalkedFolder>(walked).handle);
}

DestinationEntry Destination::entry() const {
    if (!folder_) return DestinationEntry::Unreachable;
    struct stat status {};
    if (::fstatat(folder_.get(), name_.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? DestinationEntry::Nothing : DestinationEntry::Unreachable;
    if (S_ISREG(status.st_mode)) return DestinationEntry::File;
    if (S_ISDIR(status.st_mode)) return DestinationEntry::Folder;
    if (S_ISLNK(status.st_mode)) {
        struct stat target {};
        // Flags of 0 follow the link; for a dangling one the call fails, which leaves it a Link.
        const bool toFolder = ::fstatat(folder_.get(), name_.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode);
        return toFolder ? DestinationEntry::Folder : DestinationEntry::Link;
    }
    return DestinationEntry::Special;
}

bool Destination::remove() const {
    switch (entry()) {
    case DestinationEntry::Nothing: return true;
    case DestinationEntry::File:
    case DestinationEntry::Link:
        // Someone may have taken the name away meanwhile: then nothing is in the way.
        return ::unlinkat(folder_.get(), name_.c_str(), 0) == 0 || errno == ENOENT;
    default: return false;
    }
}

bool removeNameIfItIs(int folder, const std::string& name, dev_t device, ino_t inode) {
    struct stat status {};
    if (folder < 0 || name.empty() || ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (status.st_dev != device || status.st_ino != inode) return false;
    return ::unlinkat(folder, name.c_str(), 0) == 0;
}

bool Destination::removeNameIfItIs(const std::string& name, dev_t device, ino_t inode) const {
    // Qualified because this member hides the free function of the same name.
    return measure::removeNameIfItIs(folder_.get(), name, device, inode);
}

}  // namespace measure
