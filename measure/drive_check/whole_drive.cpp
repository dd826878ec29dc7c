/*
 * Fills a file system with marked sectors and reads them back, in three stages. The constructor
 * opens the folder, makes the hidden one and settles the planned size or a refusal; run() then
 * calls fill() and, unless that was stopped or lost its place, readBack(). The two passes are tied
 * together by fileBytes_, the flushed size of each file by number, and by key_, from which the
 * expected sectors are computed again. Positions run on across the files, so both passes add up
 * the same sizes in the same order.
 */
#include "measure/drive_check/whole_drive.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "measure/course/course_recorder.h"
#include "measure/drive_check/file_landing.h"
#include "measure/drive_check/piece_pace.h"

namespace measure {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long kFuseMagic = 0x65735546, kNfsMagic = 0x6969, kSmb2Magic = long(0xFE534D42),
               kCifsMagic = long(0xFF534D42);

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

bool stopAsked(const WholeDriveControl& control) { return control.stop && control.stop->load(); }

// A buffer aligned for O_DIRECT, freed with its owner.
struct AlignedBuffer {
    explicit AlignedBuffer(std::size_t bytes) {
        void* at = nullptr;
        // A failed allocation leaves data null, which both users test before they touch the
        // buffer.
        if (::posix_memalign(&at, PiecePace::kAlign, bytes) == 0) data = static_cast<unsigned char*>(at);
    }
    ~AlignedBuffer() { std::free(data); }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    unsigned char* data = nullptr;
};

// The file system of `fd` is the one of `path`: the same device, or the same file system id.
bool sameFileSystem(const struct stat& st, const struct statvfs& vfs, const std::string& path) {
    struct stat other {};
    struct statvfs otherVfs {};
    if (::stat(path.c_str(), &other) != 0) return false;
    if (other.st_dev == st.st_dev) return true;
    // An id of 0 says nothing about the file system, so two that both report 0 are not taken for
    // the same one.
    return ::statvfs(path.c_str(), &otherVfs) == 0 && vfs.f_fsid != 0 && otherVfs.f_fsid == vfs.f_fsid;
}

}  // namespace

// A tenth of the size, but at least 1 GiB: 500 GiB keeps 50 GiB, while anything below 10 GiB keeps
// 1 GiB.
std::uint64_t roomKeptOnProtected(std::uint64_t size) { return std::max<std::uint64_t>(size / 10, 1ull << 30); }

WholeDriveCheck::WholeDriveCheck(const WholeDriveRequest& request) : request_(request), key_(newFillKey()) {
    // Walked as a copy's destination is: a link on the way that someone else could have put there
    // is not followed, so that nothing planted moves where the fill is written.
    auto walked = walkToFolder(request.folder, MissingFolders::Refuse, TrustedLinks::AlsoInStickyFolders);
    if (const WalkRefusal* refused = std::get_if<WalkRefusal>(&walked)) {
        walkRefusal_ = *refused;
        error_ = refused->error;
        refusal_ = WholeDriveRefusal::CannotOpen;
        return;
    }
    // Opened through the handle the walk ended at, not by the path again, so it is the folder that
    // was walked to.
    folder_.reset(::openat(std::get<WalkedFolder>(walked).handle.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder_) {
        error_ = errno;
        refusal_ = WholeDriveRefusal::CannotOpen;
        return;
    }
    struct stat named {};
    // The device is remembered here for stillInPlace(), which compares it with what the path names
    // later.
    if (::fstat(folder_.get(), &named) == 0) folderDevice_ = named.st_dev;
    // Leftovers go before the free space is measured below, so that room they give back can count
    // for this fill.
    leftovers_ = removeLeftFillFolders(folder_.get());
    fill_ = std::make_unique<FillFolder>(folder_.get());
    if (fill_->error()) {
        error_ = fill_->error();
        refusal_ = WholeDriveRefusal::CannotMake;
        return;
    }
    struct statvfs vfs {};
    if (::fstatvfs(fill_->fd(), &vfs) != 0) {
        error_ = errno;
        refusal_ = WholeDriveRefusal::CannotMake;
        abandon();
        return;
    }
    claimed_ = std::uint64_t(vfs.f_blocks) * vfs.f_frsize;
    // What the hidden folder itself and the marker took is granted to the fill no more.
    available_ = std::uint64_t(vfs.f_bavail) * vfs.f_frsize;
    const std::uint64_t kept = roomKeptOnProtected(claimed_);
    // With 100 GiB in all and 30 GiB available, 10 GiB is kept and 20 GiB allowed. The comparison
    // comes first because the unsigned subtraction would wrap around where less is available than
    // must be kept.
    largestAllowed_ = available_ > kept ? (available_ - kept) / PiecePace::kAlign * PiecePace::kAlign : 0;
    if (const auto path = onProtected()) {
        onProtected_ = true;
        protectedPath_ = *path;
        // On a protected file system a size must be named, even where there is plenty of room; one
        // equal to largestAllowed_ still passes.
        if (!request.size || *request.size > largestAllowed_) {
            refusal_ = WholeDriveRefusal::Protected;
            abandon();
            return;
        }
    }
    if (request.size && *request.size > available_) {
        refusal_ = WholeDriveRefusal::LargerThanFree;
        abandon();
        return;
    }
    // Rounded down to whole 4096-byte blocks, which also makes it whole sectors: a size of 10000
    // plans 8192, and one below 4096 plans 0 and is refused as nothing to fill.
    planned_ = request.size.value_or(available_) / PiecePace::kAlign * PiecePace::kAlign;
    if (planned_ == 0) {
        refusal_ = WholeDriveRefusal::NothingToFill;
        abandon();
    }
}

WholeDriveCheck::~WholeDriveCheck() = default;

void WholeDriveCheck::abandon() {
    // There is no hidden folder yet where the constructor stopped at opening the named one.
    if (fill_) fill_->remove();
}

// Judged by the hidden folder the check made, not by the named path, which may be a link or a
// mount point left empty.
std::optional<std::string> WholeDriveCheck::onProtected() const {
    struct stat st {};
    struct statvfs vfs {};
    // A file system that cannot be examined counts as protected, with the named folder standing in
    // for the protected path.
    if (::fstat(fill_->fd(), &st) != 0 || ::fstatvfs(fill_->fd(), &vfs) != 0) return std::string(request_.folder);
    for (const std::string& path : request_.protectedPaths)
        if (sameFileSystem(st, vfs, path)) return path;
    return std::nullopt;
}

// A drive pulled out leaves its mount point a folder of the file system below it: the path then
// names another device, and what the fill would go on to write belongs elsewhere.
bool WholeDriveCheck::stillInPlace() const {
    struct stat named {};
    if (::stat(request_.folder.c_str(), &named) != 0 || named.st_dev != folderDevice_) return false;
    // Where the constructor accepted a protected file system because the size leaves room, it is
    // not asked about again; the answer would end every such fill as Gone.
    return fill_->stillThere() && (onProtected_ || !onProtected());
}

WholeDriveResult WholeDriveCheck::run(const WholeDriveControl& control) {
    WholeDriveResult result;
    result.claimedBytes = claimed_;
    result.availableBytes = available_;
    result.plannedBytes = planned_;
    // A refused check returns its sizes and touches nothing: fill_ may be null here.
    if (refusal_ != WholeDriveRefusal::None) return result;
    struct statfs kind {};
    if (::fstatfs(fill_->fd(), &kind) == 0) {
        if (kind.f_type == kFuseMagic) result.reach = ReadReach::FuseServer;
        if (kind.f_type == kNfsMagic || kind.f_type == kSmb2Magic || kind.f_type == kCifsMagic)
            result.reach = ReadReach::ShareServer;
    }
    fill(result, control);
    // A full drive or a failed write still gets its read-back, over the part that was flushed.
    if (result.fillEnd != FillEnd::Stopped && result.fillEnd != FillEnd::Gone) readBack(result, control);
    fileBytes_.clear();
    result.removeError = fill_->remove();
    return result;
}

void WholeDriveCheck::fill(WholeDriveResult& result, const WholeDriveControl& control) {
    CourseRecorder course;
    PiecePace pace;
    AlignedBuffer buffer(PiecePace::kLargestPiece);
    if (!buffer.data) {
        result.fillEnd = FillEnd::Failed;
        result.fillError = ENOMEM;
        return;
    }
    std::uint64_t onDrive = 0;
    course.record(0, planned_, Clock::now());
    // fillEnd doubles as the loop's condition: once it is anything but Whole, no further file is
    // begun.
    for (std::uint64_t number = 0; onDrive < planned_ && result.fillEnd == FillEnd::Whole; ++number) {
        if (stopAsked(control)) {
            result.fillEnd = FillEnd::Stopped;
            break;
        }
        // Checked again before every file, and every half second within one.
        Clock::time_point looked = Clock::now();
        if (!stillInPlace()) {
            result.fillEnd = FillEnd::Gone;
            break;
        }
        const UniqueFd file(fill_->createFile(number));
        if (!file) {
            result.fillEnd = errno == ENOSPC ? FillEnd::Full : FillEnd::Failed;
            result.fillError = errno;
            break;
        }
        // A plan of 2.5 GiB makes files of 1, 1 and 0.5 GiB. The next start depends on what was
        // flushed, not on the file's number.
        const std::uint64_t start = onDrive, bytes = std::min(kFillFileBytes, planned_ - onDrive);
        std::uint64_t written = 0;
        // Declared after the file, so it is destroyed before the descriptor is closed.
        FileLanding landing(file.get(), start, planned_, pace, course);
        const auto giveUp = [&] { return stopAsked(control); };
        while (written < bytes && result.fillEnd == FillEnd::Whole) {
            if (stopAsked(control)) {
                result.fillEnd = FillEnd::Stopped;
                break;
            }
            if (Clock::now() - looked > std::chrono::milliseconds(500)) {
                looked = Clock::now();
                if (!stillInPlace()) {
                    result.fillEnd = FillEnd::Gone;
                    break;
                }
            }
            const std::size_t piece = std::size_t(std::min<std::uint64_t>(landing.piece(), bytes - written));
            // Positions count from the start of the fill, not of the file: a second file starting
            // at 1 GiB begins with position 2097152.
            fillSectors(buffer.data, piece / kSectorBytes, (start + written) / kSectorBytes, key_);
            std::size_t put = 0;
            while (put < piece) {
                // A short write goes on from where it ended, at an explicit offset, so the pattern
                // in the buffer and its place in the file stay in step.
                const ssize_t n = ::pwrite(file.get(), buffer.data + put, piece - put, off_t(written + put));
                if (n > 0) {
                    put += std::size_t(n);
                } else if (n < 0 && errno == EINTR) {
                    continue;
                } else {
                    result.fillEnd = n < 0 && errno != ENOSPC ? FillEnd::Failed : FillEnd::Full;
                    // A write that returns 0 sets no errno, so it is recorded as a full drive.
                    result.fillError = n < 0 ? errno : ENOSPC;
                    break;
                }
            }
            // A sector cut off by a failing write is left out of the count: 1300 bytes put count
            // as 1024, and the read-back does not judge the rest.
            const std::uint64_t whole = put / kSectorBytes * kSectorBytes;
            if (whole > 0) landing.handOver(written, whole);
            written += whole;
            landing.waitForRoom(giveUp);
            // Progress shows what has landed, not what was written, so it may trail the writes.
            if (control.progress) control.progress(true, start + landing.landed(), planned_);
            if (landing.failed()) break;  // said below, with what landed before it
        }
        // After a stop, only the wait under way is waited for: the files go anyway. A full drive
        // or a failed write keeps what was written before it, for the read-back.
        const bool abandoned = result.fillEnd == FillEnd::Stopped || result.fillEnd == FillEnd::Gone;
        const int landingError = landing.finish(abandoned);
        // The file under way is not added to fileBytes_ or to writtenBytes, which then covers the
        // files finished before it.
        if (abandoned) break;
        std::uint64_t flushed = landing.landed();
        // The first cause is kept: a landing error does not replace a full drive or a failed write
        // already noted.
        if (landingError != 0 && result.fillEnd == FillEnd::Whole) {
            result.fillEnd = FillEnd::Failed;
            result.fillError = landingError;
        }
        if (::fdatasync(file.get()) != 0 && result.fillEnd == FillEnd::Whole) {
            result.fillEnd = errno == ENOSPC ? FillEnd::Full : FillEnd::Failed;
            result.fillError = errno;
            flushed = 0;  // nothing of it is known to be there
        }
        course.record(start + flushed, planned_, Clock::now());
        ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_DONTNEED);
        // Added even when 0, because the index in this list is the number by which readBack()
        // opens the file.
        fileBytes_.push_back(flushed);
        onDrive = start + flushed;
    }
    result.writtenBytes = onDrive;
    result.writeCourse = course.course();
}

void WholeDriveCheck::readBack(WholeDriveResult& result, const WholeDriveControl& control) {
    CourseRecorder course;
    PiecePace pace;
    // As large as the largest window, since a read asks for up to pace.window() bytes, not for a
    // piece.
    AlignedBuffer buffer(PiecePace::kLargestWindow);
    if (!buffer.data) {
        result.readError = ENOMEM;
        return;
    }
    const std::uint64_t total = result.writtenBytes, sectorsInFill = total / kSectorBytes;
    bool direct = true;
    std::uint64_t done = 0, start = 0;
    course.record(0, total, Clock::now());
    for (std::uint64_t number = 0; number < fileBytes_.size() && !result.readStopped; ++number) {
        const std::uint64_t bytes = fileBytes_[number];
        UniqueFd file(fill_->openFile(number, direct));
        // EINVAL is how a file system refuses O_DIRECT at open. The switch to ordinary reads then
        // holds for the remaining files too.
        if (!file && direct && errno == EINVAL) {
            result.directError = EINVAL;
            direct = false;
            file.reset(fill_->openFile(number, false));
        }
        if (!file) {
            if (!result.readError) result.readError = errno;
            // The whole file counts as corrupted, and start still moves past it; otherwise every
            // later file would be checked against the wrong positions.
            result.verdict.add(start / kSectorBytes, SectorKind::Corrupted, bytes / kSectorBytes);
            start += bytes;
            continue;
        }
        // Pages of the file left in memory would be read instead of the drive.
        if (!direct) ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_DONTNEED);
        std::uint64_t offset = 0;
        Clock::time_point last = Clock::now();
        while (offset < bytes) {
            if (stopAsked(control)) {
                result.readStopped = true;
                break;
            }
            const std::size_t piece = std::size_t(std::min<std::uint64_t>(pace.window(), bytes - offset));
            // O_DIRECT wants whole blocks, so the last read of a file may ask past what is judged:
            // with 5120 bytes left it asks for 8192 and uses at most 5120. The rounded length
            // still fits the buffer, as the largest window is itself a multiple of 4096.
            const std::size_t asked = (piece + PiecePace::kAlign - 1) / PiecePace::kAlign * PiecePace::kAlign;
            const ssize_t n = ::pread(file.get(), buffer.data, asked, off_t(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EINVAL && direct) {  // took O_DIRECT at open, refuses it at the read
                result.directError = EINVAL;
                direct = false;
                file.reset(fill_->openFile(number, false));
                if (file) {
                    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_DONTNEED);
                    // The same offset is read again through the new descriptor; nothing has been
                    // counted for it yet.
                    continue;
                }
            }
            // Cut to whole sectors, so a partly read one is not judged but read again by the next
            // round, which starts at its first byte.
            std::uint64_t got =
                n > 0 ? std::min<std::uint64_t>(std::uint64_t(n), piece) / kSectorBytes * kSectorBytes : 0;
            const std::uint64_t first = (start + offset) / kSectorBytes;
            for (std::uint64_t s = 0; s < got / kSectorBytes; ++s)
                result.verdict.add(first + s,
                                   checkSector(buffer.data + s * kSectorBytes, first + s, key_, sectorsInFill));
            if (got == 0) {
                // Unreadable here, or the file ends early: what it should hold is lost.
                if (n < 0 && !result.readError) result.readError = errno;
                // A read error costs this piece and the next one is tried, while an early end
                // costs the rest of the file. Either way the offset moves on, so the loop cannot
                // hang on a bad place.
                const std::uint64_t lost = n < 0 ? piece : bytes - offset;
                result.verdict.add(first, SectorKind::Corrupted, lost / kSectorBytes);
                got = lost;
            }
            offset += got;
            done += got;
            const Clock::time_point now = Clock::now();
            // The time includes checking the sectors, and lost pieces count as well: a read that
            // fails slowly lowers the rate, so the next pieces are smaller and another error there
            // costs fewer sectors.
            pace.observe(got, secondsBetween(last, now));
            last = now;
            course.record(done, total, now);
            if (control.progress) control.progress(false, done, total);
        }
        start += bytes;
    }
    // One refusal is enough to make this false, even if earlier files were read with O_DIRECT.
    result.direct = direct && result.directError == 0;
    result.readBytes = done;
    result.readCourse = course.course();
}

}  // namespace measure
