/*
 * Tells files apart by device and inode, so that two paths to the same file are recognised however
 * they are spelt. The files and names to be spared are gathered into lists first; a name is then
 * looked up afresh and compared with them, or two lists are compared. The lists are a snapshot:
 * they don't follow later changes in the folders.
 */
#include "measure/copy/run_files.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

namespace measure {
namespace {

template <class T>
bool among(const T& one, const std::vector<T>& all) {
    return std::find(all.begin(), all.end(), one) != all.end();
}

// The name in the folder and what is there now, the name itself and where a link there leads.
void keep(KeptFiles& kept, const Destination& where, const std::string& name) {
    if (where.folder() < 0) return;
    // An empty name with AT_EMPTY_PATH asks about the folder's descriptor itself. The name is kept
    // even where no file has it yet.
    if (const auto folder = identityAt(where.folder(), "", AT_EMPTY_PATH)) kept.names.push_back({*folder, name});
    for (const int flags : {AT_SYMLINK_NOFOLLOW, 0})
        if (const auto existing = identityAt(where.folder(), name.c_str(), flags)) kept.files.push_back(*existing);
}

// SQLite's files beside the history: the write-ahead log and its index, and the rollback journal.
constexpr const char* kHistorySideFiles[] = {"", "-wal", "-shm", "-journal"};

}  // namespace

std::optional<FileIdentity> identityAt(int folder, const char* name, int flags) {
    struct stat status {};
    if (::fstatat(folder, name, &status, flags) != 0) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

bool KeptFiles::holds(int folder, const std::string& name) const {
    if (folder < 0) return false;
    if (const auto held = identityAt(folder, "", AT_EMPTY_PATH); held && among(FolderName{*held, name}, names))
        return true;
    // A hard link in another folder matches no kept name, but its inode is found here.
    for (const int flags : {AT_SYMLINK_NOFOLLOW, 0})
        if (const auto identity = identityAt(folder, name.c_str(), flags); identity && among(*identity, files))
            return true;
    return false;
}

bool KeptFiles::meets(const KeptFiles& other) const {
    return std::any_of(files.begin(), files.end(),
                       [&](const FileIdentity& file) { return among(file, other.files); }) ||
           std::any_of(names.begin(), names.end(), [&](const FolderName& name) { return among(name, other.names); });
}

RunFiles runFilesOf(const std::string& sourcePath, const Destination& destination,
                    const std::optional<std::string>& historyPath) {
    RunFiles run;
    // Flags of 0 follow links, and a source that isn't there adds nothing.
    if (const auto source = identityAt(AT_FDCWD, sourcePath.c_str(), 0)) run.ends.files.push_back(*source);
    keep(run.ends, destination, destination.name());
    if (historyPath) run.history = historyFilesOf(*historyPath);
    return run;
}

KeptFiles historyFilesOf(const std::string& historyPath) {
    KeptFiles kept;
    const Destination history(historyPath);
    // The empty suffix comes first and stands for the database itself: "runs.db" gives runs.db,
    // runs.db-wal, runs.db-shm and runs.db-journal.
    for (const char* side : kHistorySideFiles) keep(kept, history, history.name() + side);
    return kept;
}

}  // namespace measure
