#pragma once
// The source file, opened once before anything at the destination is touched and held for the
// whole run (for every run of a repeated measurement): what is copied, measured and counted is
// always this one file, whatever is renamed, truncated or swapped at its path meanwhile, and its
// data survives the delete of a destination that turns out to be the same file under another
// name (a FUSE or network mount of the same folder).
//
// Its path is walked one name at a time (measure/copy/path_walk.h): a link at its name or on the
// way to it is followed only where root or this user owns it and no one else could have put it
// there or put another in its place; any other is refused before anything is opened. A '/' after
// the name asks for a folder, as the kernel's walk would, but never makes a link there followed.
#include <cstdint>
#include <string>

#include <sys/types.h>

#include "measure/copy/unique_fd.h"

namespace measure {

// What a source's path leads to, reached as Source reaches it, with nothing opened: a regular
// file or a folder can be copied; a link that another user could have put on the way is named.
struct SourceLookup {
    bool copyable = false;
    std::string refusedLink{};  // the link's path, where the walk refused one
};
SourceLookup lookUpSource(const std::string& path);

class Source {
public:
    // Opens without waiting: a FIFO at the path must not wait for a writer.
    explicit Source(const std::string& path);
    // Holds a descriptor opened elsewhere (taken over; -1 for none, with `error`).
    Source(std::string path, int fd, int error);
    Source(Source&& other) noexcept = default;
    Source& operator=(Source&&) = delete;
    Source(const Source&) = delete;

    const std::string& path() const { return path_; }
    int fd() const { return fd_.get(); }      // -1 when it could not be opened
    int openError() const { return error_; }  // errno of why not
    // The link refused on the way, where that is why nothing was opened; empty otherwise.
    const std::string& refusedLink() const { return refusedLink_; }
    bool regular() const;        // a regular file, which the copy can read to its end
    bool folder() const;         // a folder, copied as a tree
    std::uint64_t size() const;  // its size now; 0 when it cannot be told
    dev_t device() const;
    ino_t inode() const;

    // Asks the file's own file system (not a cached answer) whether the file still has a name:
    // true when its last link is gone, as after the delete of what was the same file.
    bool lostItsLastName() const;

private:
    std::string path_;
    UniqueFd fd_;
    int error_ = 0;
    std::string refusedLink_;
};

}  // namespace measure
