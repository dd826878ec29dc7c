#include "measure/run/after_copy.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "measure/copy/tree_copy.h"
#include "measure/copy/unique_fd.h"
#include "measure/text/messages.h"

namespace measure {
namespace {

constexpr unsigned kIdentity = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_BTIME;
// A network file system answers from the server, not from what it cached of the file.
constexpr int kFresh = AT_STATX_FORCE_SYNC;

// Whether the file statx describes is still the copy: the same device and inode, which a new file
// may get again, and what it cannot share with the copy.
// A folder's copy is its top folder, whose size is not its files'.
bool isTheCopy(const struct statx& status, const KeptCopy& copy) {
    const bool kind = copy.tree ? S_ISDIR(status.stx_mode) : S_ISREG(status.stx_mode) && status.stx_size == copy.bytes;
    return kind && makedev(status.stx_dev_major, status.stx_dev_minor) == copy.device && status.stx_ino == copy.inode &&
           (!copy.stamp || sameFile(*copy.stamp, stampOf(status)));
}

}  // namespace

std::optional<KeptCopy> keptCopyOf(const RunRecord& record, const TransferPaths& paths) {
    if (!record.measurement) return std::nullopt;
    const CopyResult& copy = record.measurement->copy;
    if (!copy.copied || copy.inode == 0) return std::nullopt;
    return KeptCopy{.paths = copiedPaths(paths, record.ends),
                    .bytes = copy.bytes,
                    .device = copy.device,
                    .inode = copy.inode,
                    .stamp = copy.stamp,
                    .copyElapsed = record.measurement->elapsed,
                    .tree = record.ofTree(),
                    .filesInFlight = record.filesInFlight};
}

KeptCopyEnds openKeptCopy(const KeptCopy& copy, FileSystem& files, const TransferEnds& held) {
    KeptCopyEnds found{.ends = held};
    if (!found.ends.source) {
        if (!files.lookUpSource(copy.paths.source).copyable) return {.state = KeptCopyState::SourceGone};
        Source opened = files.openSource(copy.paths.source);
        if (opened.fd() < 0 || !(copy.tree ? opened.folder() : opened.regular()))
            return {.state = KeptCopyState::SourceGone};
        found.ends.source = std::make_shared<const Source>(std::move(opened));
    }
    if (!found.ends.destination) found.ends.destination = std::make_shared<const Destination>(copy.paths.destination);
    const Destination& destination = *found.ends.destination;
    struct statx status {};
    if (destination.folder() < 0 || ::statx(destination.folder(), destination.name().c_str(),
                                            AT_SYMLINK_NOFOLLOW | kFresh, kIdentity, &status) != 0) {
        found.state = KeptCopyState::CopyGone;
        return found;
    }
    found.state = isTheCopy(status, copy) ? KeptCopyState::There : KeptCopyState::Replaced;
    return found;
}

const char* keptCopyRefusal(KeptCopyState state) {
    switch (state) {
    case KeptCopyState::There: return "";
    case KeptCopyState::SourceGone: return messages::kKeptCopySourceGone;
    case KeptCopyState::CopyGone: return messages::kKeptCopyGone;
    case KeptCopyState::Replaced: return messages::kKeptCopyReplaced;
    }
    return "";
}

namespace {

// The copy opened at its name and known on that very handle, so that nothing swapped in after it
// was looked at is read.
ReadBack readBackIfTheCopy(const KeptCopy& copy, const TransferEnds& ends, const CopyControl& control) {
    const Destination& destination = *ends.destination;
    if (copy.tree) return readTreeBack(*ends.source, destination, copy.device, copy.inode, control);
    const UniqueFd opened(::openat(destination.folder(), destination.name().c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct statx status {};
    if (!opened) return ReadBack{.error = errno};
    if (::statx(opened.get(), "", AT_EMPTY_PATH | kFresh, kIdentity, &status) != 0) return ReadBack{.error = errno};
    if (!isTheCopy(status, copy)) return ReadBack{.error = ESTALE};
    return readBack(*ends.source, opened, copy.device, copy.inode, copy.bytes, control);
}

}  // namespace

RunRecord verifyKeptCopy(const KeptCopy& copy, const TransferEnds& ends, MeasureRunner& runner) {
    RunRecord found{.ends = ends};
    ReadBack back;
    runner.run(
        [&](const CopyControl& control) {
            back = readBackIfTheCopy(copy, ends, control);
            Measurement step;
            if (back.stopped) step.copy.failedStep = CopyStep::Stopped;
            return step;
        },
        RunStep::Verify);
    if (back.stopped)
        found.outcome = Outcome::Stopped;
    else if (back.read && !back.equal)
        found.outcome = Outcome::Mismatch;
    found.verified = back;
    return found;
}

RunRecord measureSidesAfterCopy(FileSystem& files, Clock& clock, const KeptCopy& copy, const TransferEnds& ends,
                                MeasureRunner& runner) {
    RunRecord found{.ends = ends};
    std::optional<SidesAlone> sides = measureEachSideAlone(files, clock, ends, runner, copy.filesInFlight);
    if (!sides) {
        found.outcome = Outcome::Stopped;
        return found;
    }
    sides->afterCopy = true;
    Measurement copied;  // the copy as its run timed it, for the verdict
    copied.copy.copied = true;
    copied.copy.bytes = copy.bytes;
    copied.elapsed = copy.copyElapsed;
    found.limitedBy = limitingSide(copied, *sides);
    found.sides = std::move(sides);
    return found;
}

void joinAfterCopy(RunRecord& into, const RunRecord& after) {
    if (after.verified) {
        into.verified = after.verified;
        // A copy that reads back different is kept as what the check found.
        if (!after.verified->stopped && after.verified->read && !after.verified->equal &&
            into.outcome == Outcome::Copied)
            into.outcome = Outcome::Mismatch;
    }
    if (after.sides) {
        into.sides = after.sides;
        into.limitedBy = after.limitedBy;
    }
}

}  // namespace measure
