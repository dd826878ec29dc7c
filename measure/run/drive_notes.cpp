/*
 * Gathers the remarks on how a run's drives are connected, in a fixed order: the source's links,
 * the destination's, the shares' notes, and last whether a link held the copy back. The first
 * three are given for any outcome; the last needs a completed copy's speed.
 */
#include "measure/run/drive_notes.h"

#include <optional>
#include <string>

#include "measure/run/share_notes.h"
#include "measure/text/messages.h"

namespace measure {
namespace {

// The slowest link of an end's disks: the copy cannot go faster than it.
const Link* slowestLink(const DriveEnd& end) {
    // The pointer leads into the end's own disks, so it is good only while the record stays
    // unchanged. A payload of 0 counts as unknown.
    const Link* slowest = nullptr;
    for (const Disk& disk : end.disks)
        if (disk.link && disk.link->payloadBitsPerSecond > 0 &&
            (!slowest || disk.link->payloadBitsPerSecond < slowest->payloadBitsPerSecond))
            slowest = &*disk.link;
    return slowest;
}

void noteEnd(std::vector<RunNote>& notes, const std::optional<DriveEnd>& end, const char* which) {
    if (!end) return;
    // Notes are per disk: two narrowed disks give two notes, and a link with both flags gives one
    // of each kind.
    for (const Disk& disk : end->disks) {
        if (!disk.link) continue;
        if (disk.link->usb3DeviceOnUsb2)
            notes.push_back({"usb2_link", std::string(messages::kUsb2LinkStart) + which + messages::kUsb2LinkEnd});
        if (disk.link->narrowed)
            notes.push_back({"narrowed_link", std::string(messages::kNarrowedLinkStart) + which +
                                                  messages::kNarrowedLinkMiddle + disk.link->text +
                                                  messages::kNarrowedLinkEnd});
    }
}

}  // namespace

std::vector<RunNote> driveNotes(const RunRecord& record) {
    std::vector<RunNote> notes;
    noteEnd(notes, record.sourceDrive, messages::kSourceEnd);
    noteEnd(notes, record.destinationDrive, messages::kDestinationEnd);
    for (RunNote& note : shareNotes(record)) notes.push_back(std::move(note));
    // A copy that did not complete has no whole-run speed to hold against a link.
    if (record.outcome != Outcome::Copied) return notes;
    const Link* source = record.sourceDrive ? slowestLink(*record.sourceDrive) : nullptr;
    const Link* destination = record.destinationDrive ? slowestLink(*record.destinationDrive) : nullptr;
    // On a tie the destination is named. If only one end has a known link, that one is chosen; if
    // neither has, `slower` is null and no note follows.
    const bool sourceSlower =
        source && (!destination || source->payloadBitsPerSecond < destination->payloadBitsPerSecond);
    const Link* slower = sourceSlower ? source : destination;
    // Compared with the payload rate, what the link can carry of data, and not with its nominal
    // speed, which a copy could not reach.
    if (slower && record.elapsedBitsPerSecond() >= kLinkLimitShare * slower->payloadBitsPerSecond)
        notes.push_back({"link_limits", std::string(messages::kLinkLimitsStart) +
                                            (sourceSlower ? messages::kSourceEnd : messages::kDestinationEnd) +
                                            messages::kLinkLimitsMiddle + slower->text + messages::kLinkLimitsEnd});
    return notes;
}

}  // namespace measure
