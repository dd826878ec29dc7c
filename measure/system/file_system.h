#pragma once
// The file and clock operations the measurement logic needs. PosixFileSystem and SteadyClock are
// the real ones; tests substitute their own to force failures that real files cannot show.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "measure/copy/copy_control.h"
#include "measure/copy/destination.h"
#include "measure/copy/discarded_copy.h"
#include "measure/copy/file_copy.h"
#include "measure/copy/incompressible_data.h"
#include "measure/copy/source.h"
#include "measure/copy/tree_copy.h"
#include "measure/drive/drive_end.h"
#include "measure/system/drive_space.h"

namespace measure {

struct SizeLookup {
    enum class Outcome { Found, NotFound, SizeUnavailable };
    Outcome outcome = Outcome::NotFound;
    std::uint64_t bytes = 0;
    bool folder = false;  // a folder (or a link to one): copied as a tree, its size counted by a walk
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The entry named by the path itself (a link as itself), with the size of what it leads to.
    virtual SizeLookup lookUpSize(const std::string& path) = 0;
    // What the source's path leads to, its links followed only as Source follows them
    // (measure/copy/source.h): a regular file, or a folder (copied as a tree), can be copied.
    virtual SourceLookup lookUpSource(const std::string& path) = 0;
    // Opens the source for reading, to be held for the run.
    virtual Source openSource(const std::string& path) = 0;
    // The held source and the destination's name lead to one existing file (same device and inode).
    virtual bool isSameFile(const Source& source, const Destination& destination) = 0;
    // What is at the destination's name now, never looking through a link there.
    virtual DestinationEntry lookUpDestination(const Destination& destination) = 0;
    // Removes the file or link at the destination's name; true when nothing is in the way any more.
    virtual bool deleteDestination(const Destination& destination) = 0;
    // Writes back and forgets the file's cached pages, so that the next read comes from its drive.
    virtual void dropCachedPages(const Source& source) = 0;
    // Copies the held source to the destination's free name, flushed to its drive; a failed or
    // stopped copy leaves nothing behind.
    virtual CopyResult copyFile(const Source& source, const Destination& destination, const CopyControl& control) = 0;
    // The same copy that never gets the destination's name, whatever is there: once complete,
    // held open in `kept` until that lets it go (measure/copy/file_copy.h, copyDiscarded).
    virtual CopyResult copyDiscarded(const Source& source, const Destination& destination, const CopyControl& control,
                                     std::shared_ptr<const DiscardedCopy>& kept) = 0;
    // Each side of the copy alone (measure/copy/side_alone.h): the held source read into nowhere, and
    // as many bytes of the data written into the destination's folder into a file that is let go.
    virtual CopyResult readAlone(const Source& source, const CopyControl& control) = 0;
    virtual CopyResult writeAlone(const Destination& destination, std::uint64_t bytes, IncompressibleData& data,
                                  const CopyControl& control) = 0;
    // A folder as the source (measure/copy/tree_copy.h): what it holds, its files' cached pages
    // dropped, and its copy; the real engine unless a test stands in.
    virtual TreeCount countFolder(const Source& top, const std::stop_token& stop) { return countTree(top, stop); }
    virtual void dropTreeCache(const Source& top) { measure::dropTreeCache(top); }
    virtual CopyResult copyTree(const Source& top, const Destination& destination, const CopyControl& control,
                                const TreeOptions& options) {
        return measure::copyTree(top, destination, control, options);
    }
    // The old tree a folder's copy replaced, removed once the copy's clock has stopped.
    virtual void removeReplaced(const Destination& destination, CopyResult& result) {
        measure::removeReplaced(destination, result);
    }
    virtual CopyResult copyTreeDiscarded(const Source& top, const Destination& destination,
                                         std::shared_ptr<const DiscardedTree>& kept, const CopyControl& control,
                                         const TreeOptions& options) {
        return measure::copyTreeDiscarded(top, destination, kept, control, options);
    }
    virtual CopyResult readTreeAlone(const Source& top, const CopyControl& control, const TreeOptions& options) {
        return measure::readTreeAlone(top, control, options);
    }
    virtual CopyResult writeTreeAlone(const Source& top, const Destination& destination, IncompressibleData& data,
                                      const CopyControl& control, const TreeOptions& options) {
        return measure::writeTreeAlone(top, destination, data, control, options);
    }
    virtual bool liesInside(const Destination& destination, const Source& top) {
        return measure::liesInside(destination, top);
    }
    // Writes out what waits to be written on the destination's file system (syncfs), before a
    // folder's copy, whose one flush at its end should write little but the copy.
    virtual void settle(const Destination& destination);
    // What the destination's file system grants this user; nothing where it cannot be asked.
    virtual std::optional<SpaceOnDrive> spaceAt(const Destination& destination);
    // The drive behind a held file or folder (measure/drive/drive_end.h): never inside the clock.
    virtual DriveEnd lookUpDrive(int fd) = 0;
};

// A clock that only runs forward; only differences between its readings count. A step's two
// readings give both its time at full resolution and the time the results show.
class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual TimePoint now() = 0;
};

// The seconds between two readings as the results show them: each reading in whole milliseconds
// first, then the difference, so that a step shorter than that can measure as no time at all.
inline double shownSeconds(Clock::TimePoint from, Clock::TimePoint to) {
    using std::chrono::milliseconds;
    const auto whole = std::chrono::floor<milliseconds>(to.time_since_epoch()) -
                       std::chrono::floor<milliseconds>(from.time_since_epoch());
    return whole.count() > 0 ? double(whole.count()) / 1000 : 0;
}

}  // namespace measure
