/*
 * Carries out later work on a copy that a run left behind. keptCopyOf notes the copy's identity,
 * openKeptCopy finds its ends again, and only when the state is There may verifyKeptCopy or
 * measureSidesAfterCopy use those ends, since they dereference them or pass them on unchecked.
 * Both return a record of their own findings, which joinAfterCopy merges into the run's record.
 */
#include "measure/run/after_copy.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

#include "measure/text/messages.h"

namespace measure {

std::optional<KeptCopy> keptCopyOf(const RunRecord& record, const TransferPaths& paths) {
    if (!record.measurement) return std::nullopt;
    const CopyResult& copy = record.measurement->copy;
    // An inode of 0 stands for an unknown copy, which could not be told from another file at the
    // same name.
    if (!copy.copied || copy.inode == 0) return std::nullopt;
    return KeptCopy{.paths = paths,
                    .bytes = copy.bytes,
                    .device = copy.device,
                    .inode = copy.inode,
                    .copyElapsed = record.measurement->elapsed};
}

KeptCopyEnds openKeptCopy(const KeptCopy& copy, FileSystem& files, const TransferEnds& held) {
    // Starts from the ends the run still holds and opens only those that are missing. On
    // SourceGone no ends are returned, not even held ones.
    KeptCopyEnds found{.ends = held};
    if (!found.ends.source) {
        if (!files.isCopyableSource(copy.paths.source)) return {.state = KeptCopyState::SourceGone};
        // The path is checked before opening and the opened file again after it, since the path
        // may have come to name something else in between.
        Source opened = files.openSource(copy.paths.source);
        if (opened.fd() < 0 || !opened.regular()) return {.state = KeptCopyState::SourceGone};
        found.ends.source = std::make_shared<const Source>(std::move(opened));
    }
    if (!found.ends.destination) found.ends.destination = std::make_shared<const Destination>(copy.paths.destination);
    const Destination& destination = *found.ends.destination;
    struct stat status {};
    if (destination.folder() < 0 ||
        ::fstatat(destination.folder(), destination.name().c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        found.state = KeptCopyState::CopyGone;
        return found;
    }
    // Both numbers are needed, because an inode number is unique only within its device.
    const bool same = S_ISREG(status.st_mode) && status.st_dev == copy.device && status.st_ino == copy.inode;
    found.state = same ? KeptCopyState::There : KeptCopyState::Replaced;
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

RunRecord verifyKeptCopy(const KeptCopy& copy, const TransferEnds& ends, MeasureRunner& runner) {
    RunRecord found{.ends = ends};
    ReadBack back;
    // The result leaves the job through `back`, captured by reference; the returned Measurement
    // only tells the runner whether the read-back was stopped.
    runner.run(
        [&](const CopyControl& control) {
            back = readBack(*ends.source, *ends.destination, copy.device, copy.inode, copy.bytes, control);
            Measurement step;
            if (back.stopped) step.copy.failedStep = CopyStep::Stopped;
            return step;
        },
        RunStep::Verify);
    // A stop is looked at first, because a partial read proves nothing about equality. A copy that
    // could not be read leaves the outcome alone, with the reason in `verified`.
    if (back.stopped) found.outcome = Outcome::Stopped;
    else if (back.read && !back.equal) found.outcome = Outcome::Mismatch;
    found.verified = back;
    return found;
}

RunRecord measureSidesAfterCopy(FileSystem& files, Clock& clock, const KeptCopy& copy, const TransferEnds& ends,
                                MeasureRunner& runner) {
    RunRecord found{.ends = ends};
    // Nothing comes back when either side was stopped, so a single finished side is not reported.
    std::optional<SidesAlone> sides = measureEachSideAlone(files, clock, ends, runner);
    if (!sides) {
        found.outcome = Outcome::Stopped;
        return found;
    }
    sides->afterCopy = true;
    Measurement copied;  // the copy as its run timed it, for the verdict
    copied.copy.copied = true;
    copied.copy.bytes = copy.bytes;
    // The verdict needs the original copy's size and time; no new copy is made here.
    copied.elapsed = copy.copyElapsed;
    found.limitedBy = limitingSide(copied, *sides);
    found.sides = std::move(sides);
    return found;
}

// Only findings that are present are taken over, so a stopped side measurement leaves earlier
// sides and their verdict in place. The action's own Stopped outcome is not carried into the
// run's.
void joinAfterCopy(RunRecord& into, const RunRecord& after) {
    if (after.verified) {
        into.verified = after.verified;
        // A copy that reads back different is kept as what the check found.
        if (!after.verified->stopped && after.verified->read && !after.verified->equal && into.outcome == Outcome::Copied)
            into.outcome = Outcome::Mismatch;
    }
    if (after.sides) {
        into.sides = after.sides;
        into.limitedBy = after.limitedBy;
    }
}

}  // namespace measure
