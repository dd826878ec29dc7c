/*
 * Decides where the history file lives and vets that place before SQLite gets its path. Both entry
 * points go through `found`, which walks to the folder, checks its owner and mode, then checks the
 * file and its side files through the folder's handle. The outcome is either a HistoryFile holding
 * that handle or a text saying why the place is refused. Preparing also creates an absent file and
 * remembers its device and inode, so that the destructor can take it away again if it is still
 * empty.
 */
#include "measure/history/history_file.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "measure/copy/failure_detail.h"
#include "measure/copy/path_walk.h"
#include "measure/text/error_reason.h"
#include "measure/text/messages.h"

namespace measure {
namespace {

constexpr const char* kFileName = "history.sqlite3";
constexpr const char* kUnderHome = "/.local/state/transfer-speed/";
// SQLite opens these beside the file by name, and blocks in open() on a FIFO among them.
constexpr const char* kSideFiles[] = {"-journal", "-wal", "-shm"};

// An unset, empty or relative value counts as no value, so the history never lands relative to the
// working folder by way of the environment.
std::optional<std::string> absolute(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value || value[0] != '/') return std::nullopt;
    return std::string(value);
}

std::string homeFolder() {
    if (const auto home = absolute("HOME")) return *home;
    const passwd* entry = ::getpwuid(::geteuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

bool ours(const struct stat& status) { return status.st_uid == ::geteuid(); }

// A system user's home (/nonexistent) is not there: its history has no place but --history-file.
std::optional<std::string> missingHome(const std::string& path) {
    const std::string home = homeFolder();
    // Only the default place under the home is judged here; a path from another source goes on to
    // the folder walk.
    if (home.empty() || path != home + kUnderHome + kFileName) return std::nullopt;
    struct stat status {};
    // A home that is a plain file counts as missing too. Any other failure, such as EACCES, is not
    // proof of absence and is left to the walk.
    if (::stat(home.c_str(), &status) == 0 ? S_ISDIR(status.st_mode) : errno != ENOENT && errno != ENOTDIR)
        return std::nullopt;
    return home + messages::kHistoryHomeMissing;
}

// What stands at `name` in `folder`, where it is not a file: nothing where it is one or missing.
std::optional<std::string> notAFile(int folder, const std::string& name, const std::string& path) {
    struct stat status {};
    // Not following links makes the link itself show up, even one that points to a good file.
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? std::nullopt : std::optional(path + ": " + errorReason(errno));
    if (S_ISLNK(status.st_mode)) return path + messages::kHistoryIsALink;
    if (!S_ISREG(status.st_mode)) return path + messages::kHistoryNotAFile;
    if (!ours(status)) return path + messages::kHistoryOthersFile;
    return std::nullopt;
}

std::variant<HistoryFile, std::string> found(const std::string& path, MissingFolders missing) {
    const std::filesystem::path given(path);
    const std::string name = given.filename().string();
    // A path ending in a slash, such as "/a/b/", has an empty file name.
    if (name.empty() || name == "." || name == "..") return path + messages::kHistoryNotAFile;
    auto walked = walkToFolder(given.has_parent_path() ? given.parent_path().string() : ".", missing);
    if (auto* refused = std::get_if<WalkRefusal>(&walked)) return refusalText(*refused);
    WalkedFolder& folder = std::get<WalkedFolder>(walked);
    struct stat status {};
    // Asked of the open handle, not the path, so the answer is about the very folder used below.
    if (::fstat(folder.handle.get(), &status) != 0) return folder.path + ": " + errorReason(errno);
    if (!ours(status)) return folder.path + messages::kHistoryOthersFolder;
    // SQLite makes its journal and WAL beside the file, by name: in a folder others can write
    // (/tmp, a share), one of them could be planted there first, as a link.
    if (status.st_mode & (S_IWGRP | S_IWOTH)) return folder.path + messages::kHistoryOpenFolder;
    const std::string named = (folder.path == "/" ? "" : folder.path) + "/" + name;
    if (auto refused = notAFile(folder.handle.get(), name, named)) return std::move(*refused);
    for (const std::string side : kSideFiles)
        if (auto refused = notAFile(folder.handle.get(), name + side, named + side)) return std::move(*refused);
    return HistoryFile(std::move(folder.handle), named, name);
}

}  // namespace

HistoryFile::HistoryFile(UniqueFd folder, std::string path, std::string name)
    : folder_(std::move(folder)), name_(std::move(name)), path_(std::move(path)) {}

// A moved-from optional stays engaged, so `made_` is emptied explicitly; otherwise the source's
// destructor could delete the file the new object still stands for.
HistoryFile::HistoryFile(HistoryFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      path_(std::move(other.path_)),
      made_(std::exchange(other.made_, std::nullopt)) {}

HistoryFile::~HistoryFile() {
    if (!made_) return;
    struct stat status {};
    // The folder is this user's and no one else's to write: what is at the name now was made here.
    if (::fstatat(folder_.get(), name_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
        status.st_dev == made_->device && status.st_ino == made_->inode && status.st_size == 0)
        ::unlinkat(folder_.get(), name_.c_str(), 0);
}

// A missing WAL counts as empty; one that can't be examined or isn't a regular file does not.
bool HistoryFile::walEmpty() const {
    struct stat status {};
    const std::string wal = name_ + "-wal";
    if (::fstatat(folder_.get(), wal.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    return S_ISREG(status.st_mode) && status.st_size == 0;
}

std::optional<std::string> defaultHistoryPath() {
    if (const char* states = std::getenv("STATE_DIRECTORY"); states && states[0] == '/') {
        // The variable may list several folders: "/var/lib/a:/var/lib/b" gives
        // "/var/lib/a/history.sqlite3".
        const std::string first(states, std::string(states).find(':') == std::string::npos
                                            ? std::string(states).size()
                                            : std::string(states).find(':'));
        return first + "/" + kFileName;
    }
    if (const auto state = absolute("XDG_STATE_HOME")) return *state + "/transfer-speed/" + kFileName;
    const std::string home = homeFolder();
    if (home.empty()) return std::nullopt;
    return home + kUnderHome + kFileName;
}

std::variant<HistoryFile, std::string> prepareHistoryFile(const std::string& path) {
    if (auto noHome = missingHome(path)) return std::move(*noHome);
    auto prepared = found(path, MissingFolders::Make);
    auto* file = std::get_if<HistoryFile>(&prepared);
    if (!file) return prepared;
    // O_EXCL tells a file made here from one already there: EEXIST leaves `made_` unset, so an
    // existing file is never removed, even an empty one.
    const UniqueFd made(
        ::openat(file->folder_.get(), file->name_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat status {};
    if (made && ::fstat(made.get(), &status) == 0)
        file->made_ = HistoryFile::Made{status.st_dev, status.st_ino};
    else if (!made && errno != EEXIST)
        return file->path() + ": " + errorReason(errno);
    return prepared;
}

// Creates no file, and an absent one is no refusal: the result may name a file that doesn't exist.
std::variant<HistoryFile, std::string> findHistoryFile(const std::string& path) {
    return found(path, MissingFolders::Refuse);
}

}  // namespace measure
