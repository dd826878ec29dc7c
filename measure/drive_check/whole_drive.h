#pragma once
// The whole-drive check: new files filled into a hidden folder of its own (fill_folder.h) on the
// named folder's file system, up to the space the file system grants (f_bavail, never until it
// runs out) or a size asked for, each sector marked (sector_check.h); then every sector read back
// from the drive and judged (sector_verdict.h). The fill is handed to the drive in pieces sized by
// time, each waited for, so that its course is the drive's own and a stop is seen between two
// pieces even on a slow stick. Everything it wrote is removed at its end, whatever that end is.
//
// It is made first (the folder opened, leftovers of killed runs removed, the hidden folder made
// and its file system judged), so that a front end can ask before anything is written; then run.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "measure/copy/path_walk.h"
#include "measure/copy/unique_fd.h"
#include "measure/course/course_point.h"
#include "measure/drive_check/fill_folder.h"
#include "measure/drive_check/sector_verdict.h"

namespace measure {

// Each of the fill's files holds at most this much.
inline constexpr std::uint64_t kFillFileBytes = 1ull << 30;

struct WholeDriveRequest {
    std::string folder;
    std::optional<std::uint64_t> size;  // bytes to fill; none for all the space granted
    // What the check may not fill: the file systems that hold these ("/", "/home", the history,
    // the program), unless `size` leaves room on them.
    std::vector<std::string> protectedPaths;
};

enum class WholeDriveRefusal {
    None,
    CannotOpen,      // the folder could not be opened (error)
    CannotMake,      // the hidden folder could not be made in it (error)
    Protected,       // a file system of protectedPaths, without a size that leaves room
    LargerThanFree,  // the size asked for is more than the file system grants
    NothingToFill,   // no space at all
};

enum class FillEnd {
    Whole,   // all that was planned
    Full,    // the file system said it was full before that
    Failed,  // a write, a flush or a new file failed (fillError)
    Gone,    // the hidden folder is no longer where it was made, or now on a protected file system
    Stopped,
};

// Where the read-back reaches.
enum class ReadReach {
    Drive,
    FuseServer,   // FUSE: its server may answer from a cache of its own
    ShareServer,  // NFS, SMB: the server's cache, not its drive
};

struct WholeDriveResult {
    std::uint64_t claimedBytes = 0;    // the file system's size
    std::uint64_t availableBytes = 0;  // what it granted before the fill
    std::uint64_t plannedBytes = 0;
    std::uint64_t writtenBytes = 0;  // on the drive, flushed
    std::uint64_t readBytes = 0;
    FillEnd fillEnd = FillEnd::Whole;
    int fillError = 0;
    std::vector<CoursePoint> writeCourse;  // over the bytes written, flushes included
    std::vector<CoursePoint> readCourse;
    SectorVerdict verdict;
    bool readStopped = false;
    bool direct = false;  // read with O_DIRECT
    int directError = 0;  // why not, where it was refused
    ReadReach reach = ReadReach::Drive;
    int readError = 0;    // the first read that failed; its sectors count as corrupted
    int removeError = 0;  // what could not be removed of the fill
    bool stopped() const { return fillEnd == FillEnd::Stopped || readStopped; }
};

struct WholeDriveControl {
    const std::atomic<bool>* stop = nullptr;
    // After every piece, on the check's thread: whether it is filling (else reading), the bytes
    // done and those planned.
    std::function<void(bool filling, std::uint64_t done, std::uint64_t total)> progress;
};

class WholeDriveCheck {
public:
    explicit WholeDriveCheck(const WholeDriveRequest& request);
    WholeDriveCheck(const WholeDriveCheck&) = delete;
    WholeDriveCheck& operator=(const WholeDriveCheck&) = delete;
    ~WholeDriveCheck();

    WholeDriveRefusal refusal() const { return refusal_; }
    int error() const { return error_; }
    // Of CannotOpen: where the walk to the folder stopped and why, where it did.
    const std::optional<WalkRefusal>& walkRefusal() const { return walkRefusal_; }
    const std::string& protectedPath() const { return protectedPath_; }  // the one it refused
    // On a protected file system: the largest size that leaves the room it must keep there.
    std::uint64_t largestAllowed() const { return largestAllowed_; }
    std::uint64_t claimedBytes() const { return claimed_; }
    std::uint64_t availableBytes() const { return available_; }
    std::uint64_t plannedBytes() const { return planned_; }
    unsigned leftoversRemoved() const { return leftovers_; }

    // Once, where there is no refusal: fills, reads back, removes.
    WholeDriveResult run(const WholeDriveControl& control);
    // Removes what was made, without running (a "no" to the question).
    void abandon();

private:
    std::optional<std::string> onProtected() const;
    // The hidden folder is still where it was made, the named folder still on its file system,
    // and neither now on a protected one.
    bool stillInPlace() const;
    void fill(WholeDriveResult& result, const WholeDriveControl& control);
    void readBack(WholeDriveResult& result, const WholeDriveControl& control);

    WholeDriveRequest request_;
    UniqueFd folder_;
    dev_t folderDevice_ = 0;
    std::unique_ptr<FillFolder> fill_;
    WholeDriveRefusal refusal_ = WholeDriveRefusal::None;
    int error_ = 0;
    std::optional<WalkRefusal> walkRefusal_;
    std::string protectedPath_;
    bool onProtected_ = false;
    std::uint64_t largestAllowed_ = 0;
    std::uint64_t claimed_ = 0, available_ = 0, planned_ = 0;
    unsigned leftovers_ = 0;
    std::uint64_t key_ = 0;
    std::vector<std::uint64_t> fileBytes_;  // what each file of the fill holds, flushed
};

// The room the check keeps free on a protected file system of `size` bytes.
std::uint64_t roomKeptOnProtected(std::uint64_t size);

}  // namespace measure
