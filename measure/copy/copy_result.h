#pragma once
// What one copy did: how it moved the data, every method or help it had to do without, and
// where it stopped if it did.
#include <cerrno>
#include <cstdint>
#include <new>
#include <optional>
#include <vector>

#include <sys/types.h>

#include <string>

#include "measure/copy/copy_stamp.h"
#include "measure/copy/tree_counts.h"

namespace measure {

enum class CopyMethod {
    None,       // no data moved yet
    Splice,     // splice(2) through the copy's own pipe: the kernel moves the data, 1 MiB a call
    Sendfile,   // sendfile(2), where splice is refused or no pipe can be had
    ReadWrite,  // a read/write loop through a buffer, where sendfile is refused too
};

enum class CopyStep {
    None,
    OpenSource,
    SourceNotRegular,   // a FIFO, socket, device or directory would block or never end
    Allocate,           // no memory for the read/write buffer
    CreateDestination,  // includes: something is already at the name
    Transfer,
    SourceShrank,  // the source ended before the size it had when opened
    Flush,         // write-back or fdatasync: late write errors (disk full, I/O) show up here
    Name,          // giving the finished copy its name; something appeared there meanwhile
    CloseDestination,
    Stopped,  // asked to stop; the partial copy is gone
    // Of a tree: the destination is the source folder or lies inside it; nothing is made.
    IntoSource,
    // Of a tree: a source folder could not be listed, or an entry in it read as what it is.
    ReadFolder,
    // Of a tree: the finished tree could not take the place of what the user agreed to replace.
    Replace,
    // The destination's file system cannot hold the copy; nothing is made.
    FreeSpace,
    // A link on the source's or the destination's path (or at its name) that another user could
    // have put there or replaced: not followed, and nothing is opened or made.
    SourceLink,
    DestinationLink,
};

// A method the copy gave up for the next one, and why.
struct Fallback {
    CopyMethod from = CopyMethod::None;
    int error = 0;  // what the refused call said; 0 where it answered 0 bytes for a file with data
    friend bool operator==(const Fallback&, const Fallback&) = default;
};

// An old tree a folder's copy took the place of, by identity, under a hidden name in the
// destination's folder.
struct OldTree {
    std::string hiddenName;
    dev_t device = 0;
    ino_t inode = 0;
};

struct CopyResult {
    bool copied = false;
    CopyMethod method = CopyMethod::None;  // the method that moved the data
    std::vector<Fallback> fallbacks{};     // in the order they happened
    bool windowed = false;                 // handed to the drive window by window (sync_file_range)
    int windowingRefused = 0;              // errno of the refused sync_file_range, where it was
    bool unnamed = false;                  // made as an unnamed file (O_TMPFILE) and named when done
    bool temporaryName = false;            // made under a hidden temporary name and renamed when done
    CopyStep failedStep = CopyStep::None;
    int error = 0;              // errno of the failed step, 0 where there is none
    std::uint64_t bytes = 0;    // bytes written to the destination
    std::uint64_t onDrive = 0;  // of those, the bytes whose write-back has finished
    dev_t device = 0;           // the file the copy made (while it exists)
    ino_t inode = 0;
    // Taken from the finished copy's handle, its times final, before it is named: what tells it
    // from a later file at the same device and inode. None where the file system would not say.
    std::optional<CopyStamp> stamp{};
    // Of a folder's copy: what it made (the files, folders and links copied, those skipped).
    std::optional<TreeCounts> tree{};
    // Of a folder's copy, as it read each file: the bytes of holes in its files, and the files that
    // changed while they were copied (each copied as it was when opened).
    std::uint64_t holeBytes = 0;
    std::uint64_t changedFiles = 0;
    // Of a folder's copy that failed: the entry it failed at, relative to the top folder.
    std::string failedPath{};
    // Of a folder's copy that replaced an old tree: how, the old tree under its hidden name until
    // it is removed (removeReplaced, once the clock has stopped: the new tree is whole and named
    // by then), and where any of it that could not be removed was left (a hidden name in the
    // destination's folder).
    bool exchanged = false;   // renameat2 RENAME_EXCHANGE, then the old tree removed
    bool movedAside = false;  // the old tree moved to a hidden name first (no exchange there)
    std::optional<OldTree> oldTree{};
    std::string oldLeft{};

    // Records the step the copy ended at and its errno; the result, for a function that ends too.
    CopyResult& endAt(CopyStep step, int errorNumber) {
        failedStep = step;
        error = errorNumber;
        return *this;
    }
};

// Runs a step that moves data so that nothing thrown leaves it: whatever the step had made is
// already gone when a failure arrives here, and it ends as the step's own failure.
template <class Step>
CopyResult withoutThrowing(Step step) noexcept {
    try {
        return step();
    } catch (const std::bad_alloc&) {
        return CopyResult{}.endAt(CopyStep::Allocate, ENOMEM);
    } catch (...) {
        return CopyResult{}.endAt(CopyStep::Transfer, EIO);
    }
}

const char* describe(CopyMethod method);
// A short code for scripts: "open_source", "flush", "name", ...
const char* describe(CopyStep step);

}  // namespace measure
