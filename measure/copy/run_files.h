#pragma once
// The files a run reads and writes besides its outputs, kept from being written over by them
// and from each other: the source and the destination, and the history of runs (SQLite's file
// and the side files it makes beside it). Each as the file that is there now and as its name in
// its folder, which a file not made yet will take.
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "measure/copy/destination.h"

namespace measure {

// A file as its device and inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The file at `name` in `folder` (fstatat's flags), where there is one.
std::optional<FileIdentity> identityAt(int folder, const char* name, int flags);

// A name in a folder, the folder as its device and inode.
struct FolderName {
    FileIdentity folder;
    std::string name;
    friend bool operator==(const FolderName&, const FolderName&) = default;
};

// Files that may not be written over: those there now (under every name, and where a link at a
// name leads), and the names they have or will have.
struct KeptFiles {
    std::vector<FileIdentity> files;
    std::vector<FolderName> names;

    // `name` in the folder held by `folder` (an open handle): its name, the file it is, or the
    // file a link there leads to.
    bool holds(int folder, const std::string& name) const;
    // A file or a name of the one is also the other's.
    bool meets(const KeptFiles& other) const;
};

struct RunFiles {
    KeptFiles ends;     // the source, an existing destination, and the destination's name
    KeptFiles history;  // the history's file and its -wal, -shm and -journal; none without a history

    // The history would write into the source or the destination.
    bool historyIsPartOfTheRun() const { return history.meets(ends); }
};

// The history at `historyPath` and its side files, as they are there now and by their names.
KeptFiles historyFilesOf(const std::string& historyPath);

// The run's files as the paths name them now: the source (links followed), the destination and,
// where runs are kept, the history at `historyPath`.
RunFiles runFilesOf(const std::string& sourcePath, const Destination& destination,
                    const std::optional<std::string>& historyPath = std::nullopt);

}  // namespace measure
