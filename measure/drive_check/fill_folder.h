#pragma once
// The hidden folder a whole-drive check fills: `.transfer-speed-whole-XXXXXXXX` in the folder
// named, made by this run (mode 0700), with a marker file that says it is this program's and is
// locked while the run lives. Only the files it made there are ever removed, and the folder
// itself once they are gone. A folder a killed run left is told by its marker (its text, owned
// by this user, not locked by a live run), never by its name alone.
#include <cstdint>
#include <string>
#include <sys/types.h>

#include "measure/copy/unique_fd.h"

namespace measure {

inline constexpr const char* kFillFolderPrefix = ".transfer-speed-whole-";
inline constexpr const char* kFillMarkerName = "transfer-speed-whole-drive";

class FillFolder {
public:
    // Made in the folder held by `parent`; an errno in error() where it could not be.
    explicit FillFolder(int parent);
    ~FillFolder() { remove(); }
    FillFolder(const FillFolder&) = delete;
    FillFolder& operator=(const FillFolder&) = delete;

    int error() const { return error_; }
    int fd() const { return fd_.get(); }
    const std::string& name() const { return name_; }
    // The fill's file number `number` (from 0), made new (O_EXCL, never through a link), for writing.
    int createFile(std::uint64_t number);
    // The same for reading, O_DIRECT where `direct`.
    int openFile(std::uint64_t number, bool direct) const;
    // Whether the folder's name in its parent is still this folder (a drive pulled out leaves a
    // plain folder at the mount point, where the name would be missing or another).
    bool stillThere() const;
    // Everything it made goes: the files, the marker, the folder. 0, or the first errno.
    int remove();

private:
    int parent_;
    UniqueFd fd_;
    UniqueFd marker_;
    std::string name_;
    std::uint64_t files_ = 0;  // files numbered below it may exist
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    int error_ = 0;
};

// Removes what killed runs left in the folder held by `parent`: hidden folders of this program's,
// on the folder's file system, whose marker no live run holds. How many were removed.
unsigned removeLeftFillFolders(int parent);

}  // namespace measure
