/*
 * Chooses where the history database lives and checks that place before it is opened.
 * defaultHistoryPath only builds a path, from the environment or the password database;
 * prepareHistoryFile makes the missing folders, holds the last one open, and examines or creates
 * the file relative to that descriptor. A returned text is the reason for refusing and nothing
 * means ready, so a text from makeFolders is handed straight on.
 */
#include "measure/history/history_file.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "measure/copy/failure_detail.h"
#include "measure/copy/unique_fd.h"
#include "measure/text/messages.h"

namespace measure {
namespace {

constexpr const char* kFileName = "history.sqlite3";

// A relative or empty value counts as unset, so that the path does not depend on the directory the
// program was started in.
std::optional<std::string> absolute(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value || value[0] != '/') return std::nullopt;
    return std::string(value);
}

// Empty when neither HOME nor the effective user's password entry gives a folder, which
// defaultHistoryPath turns into no path at all.
std::string homeFolder() {
    if (const auto home = absolute("HOME")) return *home;
    const passwd* entry = ::getpwuid(::geteuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

bool ours(const struct stat& status) { return status.st_uid == ::geteuid(); }

// Makes each missing folder of `folder` 0700, only inside folders of this user's.
std::optional<std::string> makeFolders(const std::filesystem::path& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0) {
        if (!S_ISDIR(status.st_mode)) return folder.string() + messages::kHistoryNotAFolder;
        if (!ours(status)) return folder.string() + messages::kHistoryOthersFolder;
        return std::nullopt;
    }
    // Only a missing folder is made; other failures are reported. The root is its own parent, so
    // the comparison ends the recursion.
    if (errno != ENOENT || folder == folder.parent_path()) return folder.string() + ": " + systemMessage(errno);
    // Parents come first: with only /home/u present, /home/u/.local is made before
    // /home/u/.local/state. The climb ends at the nearest existing folder, whose owner decides
    // whether anything is made below it.
    if (const auto refused = makeFolders(folder.parent_path())) return refused;
    // EEXIST means another process made the folder since the stat above, which serves as well.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return folder.string() + ": " + systemMessage(errno);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> defaultHistoryPath() {
    if (const char* states = std::getenv("STATE_DIRECTORY"); states && states[0] == '/') {
        // The variable may list several folders separated by colons, and the first is taken:
        // "/var/lib/a:/var/lib/b" gives "/var/lib/a".
        const std::string first(states, std::string(states).find(':') == std::string::npos
                                            ? std::string(states).size()
                                            : std::string(states).find(':'));
        return first + "/" + kFileName;
    }
    if (const auto state = absolute("XDG_STATE_HOME")) return *state + "/transfer-speed/" + kFileName;
    const std::string home = homeFolder();
    if (home.empty()) return std::nullopt;
    return home + "/.local/state/transfer-speed/" + kFileName;
}

std::optional<std::string> prepareHistoryFile(const std::string& path) {
    const std::filesystem::path file(path);
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    if (const auto refused = makeFolders(folder)) return refused;
    // The checks and the creation below go through this descriptor, so they concern one and the
    // same folder even if its path is renamed meanwhile. O_PATH is enough for fstat and the *at
    // calls.
    const UniqueFd held(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (!held || ::fstat(held.get(), &status) != 0) return folder.string() + ": " + systemMessage(errno);
    if (!ours(status)) return folder.string() + messages::kHistoryOthersFolder;
    // SQLite makes its journal and WAL beside the file, by name: in a folder others can write
    // (/tmp, a share), one of them could be planted there first, as a link.
    if (status.st_mode & (S_IWGRP | S_IWOTH)) return folder.string() + messages::kHistoryOpenFolder;
    const std::string name = file.filename().string();
    if (::fstatat(held.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(status.st_mode)) return path + messages::kHistoryIsALink;
        if (!S_ISREG(status.st_mode)) return path + messages::kHistoryNotAFile;
        if (!ours(status)) return path + messages::kHistoryOthersFile;
        return std::nullopt;
    }
    if (errno != ENOENT) return path + ": " + systemMessage(errno);
    // O_EXCL makes the creation fail if anything, even a link, has taken the name since the look
    // above.
    const UniqueFd made(::openat(held.get(), name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!made && errno != EEXIST) return path + ": " + systemMessage(errno);
    return std::nullopt;
}

}  // namespace measure
