/*
 * Turns a run's record into ordered JSON: recordJson is the top of the tree and fills its object
 * from the smaller builders for the copy, course, sides, read-back, failure, counts and drives.
 * Keys come out in the order they are inserted, so moving a statement moves its key in the output.
 * A missing value is mostly written as null under its usual key; a few details, such as a share's
 * mount options or a path's hexadecimal twin, are left out instead. Nothing is shared between
 * calls, and stampFromJson alone goes the other way, checking each type before it reads a value.
 */
#include "measure/report/record_json.h"

#include <cstdio>

#include "measure/copy/failure_detail.h"
#include "measure/report/outcome_codes.h"
#include "measure/report/record_metrics.h"
#include "measure/report/record_texts.h"
#include "measure/text/error_reason.h"
#include "measure/text/messages.h"

namespace measure {
namespace {

using json = nlohmann::ordered_json;

template <typename Value>
json optional(const std::optional<Value>& value) {
    // Both branches are spelled as json because the conditional needs one common type. The
    // parentheses matter: with braces the library may wrap the value in a one-element array.
    return value ? json(*value) : json(nullptr);
}

// A side alone: its figures, or what stopped it.
json sideJson(const Measurement& side) {
    // The rate decides whether the side counts as measured: without one both the seconds and the
    // rate are null, so an elapsed time is never written without its rate. The failure is written
    // independently of it.
    const auto rate = aloneBitsPerSecond(side);
    return {{"seconds", rate ? json(std::chrono::duration<double>(side.elapsed).count()) : json(nullptr)},
            {"bits_per_second", rate ? json(*rate) : json(nullptr)},
            {"error_detail", failureJson(side.copy.failedStep, side.copy.error)}};
}

// Where the course stood still, largest first; for a copy of any length.
json stallsJson(const CourseAnalysis& analysis) {
    // Declared as an array so that a course without stalls gives [] and not null.
    json stalls = json::array();
    for (const Stall& stall : analysis.stalls)
        stalls.push_back(
            {{"from_seconds", stall.fromSeconds}, {"to_seconds", stall.toSeconds}, {"at_bytes", stall.atBytes}});
    return stalls;
}

json optionalNumber(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }

std::string hex(const std::string& bytes) {
    std::string out;
    // Two digits and the terminating zero that snprintf writes.
    char pair[3];
    // Read as unsigned char, because a signed one is promoted to a negative int: byte e3 would
    // print as ffffffe3 and be cut to "ff" by the buffer.
    for (const unsigned char byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        out += pair;
    }
    return out;
}

// A path, or null where there is none.
void putOptionalPath(json& object, const std::string& key, const std::string& path) {
    // An empty string stands for no path. Null is then the only thing written, with no hexadecimal
    // key beside it.
    if (path.empty())
        object[key] = nullptr;
    else
        putPath(object, key, path);
}

json diskJson(const Disk& disk) {
    const auto text = [](const std::optional<std::string>& value) { return value ? json(*value) : json(nullptr); };
    const auto flag = [](const std::optional<bool>& value) { return value ? json(*value) : json(nullptr); };
    json through = json::array();
    for (const std::string& step : disk.through) through.push_back(step);
    // Borrowed from `disk`, so no copy is made. Without a link all four link fields are null
    // together; with one, the maximum alone may still be null.
    const Link* link = disk.link ? &*disk.link : nullptr;
    json object = {{"name", disk.name},
                   {"vendor", text(disk.vendor)},
                   {"model", text(disk.model)},
                   {"fingerprint", disk.fingerprint.empty() ? json(nullptr) : json(disk.fingerprint)},
                   {"bus", describe(disk.bus)},
                   {"rotational", flag(disk.rotational)},
                   {"removable", flag(disk.removable)},
                   {"capacity_bytes", disk.capacityBytes ? json(*disk.capacityBytes) : json(nullptr)},
                   {"link_bits_per_second", link ? json(link->bitsPerSecond) : json(nullptr)},
                   {"link_max_bits_per_second", link ? optionalNumber(link->maxBitsPerSecond) : json(nullptr)},
                   {"link_payload_bits_per_second", link ? json(link->payloadBitsPerSecond) : json(nullptr)},
                   {"link_text", link ? json(link->text) : json(nullptr)},
                   {"through", through}};
    // Added after the braces because it can write two keys, "image" and "image_hex".
    putOptionalPath(object, "image", disk.image.value_or(""));
    return object;
}

}  // namespace

json driveJson(const std::optional<DriveEnd>& end) {
    // Null is kept apart from the empty array that an end of kind Disks gives when it lists no
    // disks.
    if (!end) return nullptr;
    json drives = json::array();
    if (end->kind == EndKind::Disks) {
        for (const Disk& disk : end->disks) drives.push_back(diskJson(disk));
        return drives;
    }
    // Null when the end has no share; every later use tests it first.
    const ShareFacts* share = end->share ? &*end->share : nullptr;
    json drive = {{"kind", describe(end->kind)}, {"file_system", end->fileSystem}, {"detail", nullptr}};
    putOptionalPath(drive, "detail", end->detail);  // a share's source, with its path
    drive["protocol"] = share && share->protocol ? json(*share->protocol) : json(nullptr);
    drive["text"] = driveText(*end);
    // What the share's mount says, only where it says it. Its address is for the notes.
    if (share && !share->server.empty()) {
        // From here on the keys are optional: a mount option the share does not state leaves no
        // key at all, unlike the nulls above.
        drive["server"] = share->server;
        putPath(drive, "share", share->share);
        if (share->cache) drive["cache"] = *share->cache;
        if (share->rsize) drive["rsize"] = *share->rsize;
        if (share->wsize) drive["wsize"] = *share->wsize;
        if (share->nconnect) drive["nconnect"] = *share->nconnect;
        // The mount's flags are a server's: a FUSE program's say nothing of it.
        if (isNetworkFileSystem(end->fileSystem)) drive["sync"] = share->sync;
    }
    // The single object is wrapped in an array, so a reader can loop over the result whether the
    // end is made of disks or not.
    drives.push_back(drive);
    return drives;
}

json copyJson(const CopyResult& copy) {
    json fallbacks = json::array();
    for (const Fallback& fallback : copy.fallbacks)
        fallbacks.push_back({{"from", describe(fallback.from)}, {"errno", fallback.error}});
    // The nested choices have a priority: unnamed wins over a temporary name, and exchanged over
    // moved aside. A refused-windowing errno of 0 means no refusal and becomes null.
    return {{"method", describe(copy.method)},
            {"fallbacks", fallbacks},
            {"windowed", copy.windowed},
            {"windowing_refused_errno", copy.windowingRefused ? json(copy.windowingRefused) : json(nullptr)},
            // Where it was made before it got its name: unnamed (O_TMPFILE), or under a hidden name.
            {"made", copy.unnamed         ? json("unnamed")
                     : copy.temporaryName ? json("hidden_name")
                                          : json(nullptr)},
            // How a folder's copy took the place of the tree the user agreed to replace.
            {"replaced", copy.exchanged    ? json("exchanged")
                         : copy.movedAside ? json("moved_aside")
                                           : json(nullptr)}};
}

json copyJson(const RunRecord& record) {
    if (!record.measurement) return nullptr;
    // Starts from the overload for the copy alone and adds the folder's keys to its object.
    json copy = copyJson(record.measurement->copy);
    const std::optional<FilesInFlight>& inFlight = record.filesInFlight;
    copy["files_in_flight"] = inFlight ? json(inFlight->count) : json(nullptr);
    // Set to null before the early return and the switch, so that both keys exist for a file's run
    // too.
    copy["files_in_flight_reason"] = nullptr;
    if (!inFlight) return copy;
    switch (inFlight->why) {
    case FilesInFlight::Why::Default: copy["files_in_flight_reason"] = "default"; break;
    case FilesInFlight::Why::Asked: copy["files_in_flight_reason"] = "asked"; break;
    case FilesInFlight::Why::Rotational: copy["files_in_flight_reason"] = "rotational"; break;
    }
    return copy;
}

json stampJson(const CopyStamp& stamp) {
    // Seconds and nanoseconds stay two integers because one floating-point number would lose
    // digits: a present-day time in nanoseconds needs about 61 bits and a double holds 53.
    const auto time = [](const FileTime& at) { return json::array({at.seconds, at.nanoseconds}); };
    return {{"birth", stamp.birth ? time(*stamp.birth) : json(nullptr)}, {"modified", time(stamp.modified)}};
}

std::optional<CopyStamp> stampFromJson(const nlohmann::json& stamp) {
    const auto time = [](const nlohmann::json& at) -> std::optional<FileTime> {
        // The order protects the later steps: array and size before indexing, types before get.
        // Seconds may be negative, for times before 1970. Nanoseconds must lie below one second,
        // so 999999999 passes and 1000000000 is refused; that bound also makes the narrowing to 32
        // bits lossless.
        if (!at.is_array() || at.size() != 2 || !at[0].is_number_integer() || !at[1].is_number_unsigned() ||
            at[1].get<std::uint64_t>() >= 1'000'000'000)
            return std::nullopt;
        return FileTime{.seconds = at[0].get<std::int64_t>(), .nanoseconds = at[1].get<std::uint32_t>()};
    };
    // Both keys must be known to exist before the lookups below, since indexing a const object
    // with a missing key is undefined in this library.
    if (!stamp.is_object() || !stamp.contains("birth") || !stamp.contains("modified")) return std::nullopt;
    const std::optional<FileTime> modified = time(stamp["modified"]), birth = time(stamp["birth"]);
    // A null birth is accepted as a file system that gave none, but a malformed one refuses the
    // whole stamp, even with a good modified time.
    if (!modified || (!birth && !stamp["birth"].is_null())) return std::nullopt;
    return CopyStamp{.birth = birth, .modified = *modified};
}

json verifyJson(const std::optional<ReadBack>& verified) {
    if (!verified) return nullptr;
    const ReadBack& back = *verified;
    // A stopped check has settled nothing, so "equal" is null there and not false.
    json object = {{"equal", back.stopped ? json(nullptr) : json(back.equal)},
                   {"stopped", back.stopped},
                   {"first_difference", back.firstDifference ? json(*back.firstDifference) : json(nullptr)}};
    putOptionalPath(object, "first_different_path", back.firstDifferentPath);
    object["seconds"] = back.seconds;
    object["bits_per_second"] = back.bitsPerSecond();
    return object;
}

json errnoNameJson(int error) {
    // Zero is settled here and never looked up as an error number.
    const std::optional<std::string> name = error ? errnoName(error) : std::nullopt;
    return name ? json(*name) : json(nullptr);
}

json failureJson(const CopyStep step, int error, const std::string& path) {
    // The step decides, not the errno: a step that failed with errno 0 still gives an object, with
    // its message and name null.
    if (step == CopyStep::None) return nullptr;
    json object = {{"step", describe(step)},
                   {"errno", error},
                   {"message", error ? json(systemMessage(error)) : json(nullptr)},
                   {"errno_name", errnoNameJson(error)}};
    putOptionalPath(object, "path", path);
    return object;
}

void putPath(json& object, const std::string& key, const std::string& path) {
    // The bytes are stored unchanged. The library looks at UTF-8 when the JSON is dumped, and its
    // default handler throws on invalid bytes, so the dump has to ask for replacement.
    object[key] = path;
    // The bytes 61 ff, for example, are not valid UTF-8 and add "61ff" under the second key.
    if (!isUtf8(path)) object[key + "_hex"] = hex(path);
}

json failedRunJson(const RunRecord& record) {
    // Decides whether the run belongs here at all, and supplies the bytes that arrived. The rate
    // below is likewise the reached one, where recordJson writes shownBitsPerSecond.
    const std::optional<PartWay> ended = partWay(record);
    if (!ended) return nullptr;
    const ResultTexts texts = lineTexts(record);
    const RunFigures& figures = record.figures;
    return {{"outcome", describe(record.outcome)},
            {"bytes", ended->bytes},
            {"seconds", figures.seconds},
            {"shown_seconds", figures.shownSeconds},
            {"shown_bits_per_second", optional(figures.reachedShownBitsPerSecond)},
            {"time_text", optional(texts.time)},
            {"rate_text", optional(texts.rate)}};
}

json failureJson(const Failure& failure) {
    // With no failed step this is null. Indexing a null value turns it into an object, so a
    // shortage would then stand in it alone.
    json object = failureJson(failure.step, failure.error, failure.path);
    // A copy refused for its room: what it needs and what the file system grants, in bytes or entries.
    if (const std::optional<SpaceShortage>& space = failure.space) {
        const char* unit = space->of == SpaceShortage::Of::Entries ? "entries" : "bytes";
        object["space"] = {{"unit", unit}, {"needed", space->needed}, {"available", space->available}};
    }
    return object;
}

// A folder's counts and what they give, beside the bytes; null for a file.
void putTree(json& object, const RunFigures& figures) {
    const std::optional<TreeCounts>& tree = figures.tree;
    // Takes a pointer to the member, so one test for a missing tree serves all the counts and a
    // file's run gets null for each.
    const auto count = [&tree](std::uint64_t TreeCounts::*member) {
        return tree ? json((*tree).*member) : json(nullptr);
    };
    object["files"] = count(&TreeCounts::files);
    object["folders"] = count(&TreeCounts::folders);
    object["links"] = count(&TreeCounts::links);
    object["skipped"] = count(&TreeCounts::skipped);
    object["hard_linked"] = count(&TreeCounts::hardLinked);
    object["mounts_not_entered"] = count(&TreeCounts::mountsSkipped);
    // These two come from the figures and can be null for a folder as well.
    object["files_per_second"] = optional(figures.filesPerSecond);
    object["per_file_seconds"] = optional(figures.perFileSeconds);
}

void putSides(json& object, const std::optional<SidesAlone>& sides, const std::optional<LimitingSide>& limitedBy) {
    object["read_alone"] = sides ? sideJson(sides->reading) : json(nullptr);
    object["write_alone"] = sides ? sideJson(sides->writing) : json(nullptr);
    // Depends on its own argument, not on the sides being present.
    object["limited_by"] = limitedBy ? json(describe(*limitedBy)) : json(nullptr);
    // Written only when true; a reader must take its absence as false.
    if (sides && sides->afterCopy) object["sides_after_copy"] = true;
}

json noteJson(const RunNote& note) { return {{"code", note.code}, {"text", note.text}}; }

json recordJson(const RunRecord& record) {
    // Something for the reference to bind to when the run has no measurement. As a named object of
    // the same type as the other branch, it keeps the conditional from copying the whole course.
    const std::vector<CoursePoint> none;
    const std::vector<CoursePoint>& course = record.measurement ? record.measurement->course : none;
    json samples = json::array(), phases = json::array();
    // Each point becomes a pair in an array: 4096 bytes at 1.5 seconds gives [1.5, 4096].
    for (const CoursePoint& point : course) samples.push_back({point.seconds, point.bytes});
    // A phase's "seconds" is its length, not its position: one from 2.0 to 5.5 gives 3.5.
    for (const Phase& phase : record.analysis.phases)
        phases.push_back({{"from_bytes", phase.fromBytes},
                          {"to_bytes", phase.toBytes},
                          {"seconds", phase.toSeconds - phase.fromSeconds},
                          {"bits_per_second", phase.bitsPerSecond}});
    const ResultTexts texts = lineTexts(record);
    const RunFigures& figures = record.figures;
    // A missing exact rate is written as 0, while the shown rate beside it is null when missing.
    json object = {{"seconds", figures.seconds},
                   {"bits_per_second", figures.bitsPerSecond.value_or(0)},
                   {"shown_seconds", figures.shownSeconds},
                   {"shown_bits_per_second", optional(figures.shownBitsPerSecond)},
                   {"time_text", optional(texts.time)},
                   {"rate_text", optional(texts.rate)},
                   {"copy", copyJson(record)},
                   {"samples", samples},
                   {"phases", phases},
                   {"slowest_second_bps", optional(figures.slowestSecondBitsPerSecond)},
                   {"fastest_second_bps", optional(figures.fastestSecondBitsPerSecond)},
                   {"stalls", stallsJson(record.analysis)},
                   {"verify", verifyJson(record.verified)}};
    putSides(object, record.sides, record.limitedBy);
    object["outcome"] = describe(record.outcome);
    // Null for a run without a measurement, so that it is not mistaken for a copy of 0 bytes.
    object["bytes"] = record.measurement ? json(record.bytes()) : json(nullptr);
    object["discarded"] = record.discarded;
    object["error_detail"] = failureJson(record.failure);
    putTree(object, figures);
    json notes = json::array();
    // This note is derived from the record and not stored in its list, so it is added here, ahead
    // of the stored ones.
    if (noteAfter(record)) notes.push_back({{"code", "same_file"}, {"text", messages::kSameFile}});
    for (const RunNote& note : record.notes) notes.push_back(noteJson(note));
    object["notes"] = notes;
    object["file_systems"] = {{"source", optional(record.sourceFileSystem)},
                              {"destination", optional(record.destinationFileSystem)}};
    // Each end is null, an array of disks or an array of one object, independently of the other.
    object["drives"] = {{"source", driveJson(record.sourceDrive)}, {"destination", driveJson(record.destinationDrive)}};
    return object;
}

}  // namespace measure
