/*
 * Rebuilds a run's record from the JSON and the columns of an older history row, so that the
 * migration can encode it in the present form. The columns decide the outcome, the bytes and the
 * time of the copy; the JSON fills in the rest. Text that is no JSON object gives no record, but
 * below the top level the small readers turn a missing or mistyped member into null, zero, false,
 * empty text or none, so one bad member does not cost the run. Figures the JSON lacks, such as a
 * side's bytes or a phase's start, are worked out from those it has.
 */
#include "measure/history/earlier_record.h"

#include <chrono>
#include <cmath>

#include <nlohmann/json.hpp>

#include "measure/report/outcome_codes.h"
#include "measure/report/record_json.h"

namespace measure {
namespace {

using json = nlohmann::json;

// The value whose JSON name is `text`, among those from `first` to `last`.
template <typename Enum>
std::optional<Enum> named(const json& text, Enum first, Enum last) {
    // Tries each value in turn against describe's word for it, so the range must have no gaps that
    // describe cannot take. Older rows hold these words: one that describe no longer gives would
    // not be found, and the caller's fallback would stand in.
    if (!text.is_string()) return std::nullopt;
    for (int value = int(first); value <= int(last); ++value)
        if (text.get<std::string>() == describe(Enum(value))) return Enum(value);
    return std::nullopt;
}

// A member of an object, null where it has none (operator[] of a const object may not be asked
// for a missing one).
const json& field(const json& object, const char* name) {
    // Static, so that the reference handed out stays valid after the return. Being null, it can be
    // passed to field again, which lets callers look up nested members without checking each
    // level.
    static const json none;
    if (!object.is_object()) return none;
    const auto found = object.find(name);
    return found == object.end() ? none : *found;
}

// Zero stands for a missing, negative or mistyped number alike; callers that must tell these from
// a real zero test the member's type first.
double number(const json& value) {
    return value.is_number() && std::isfinite(value.get<double>()) && value.get<double>() >= 0 ? value.get<double>()
                                                                                               : 0;
}
// A negative number, or one written with a fraction such as 5.0, is not an unsigned integer to the
// parser and gives 0.
std::uint64_t whole(const json& value) { return value.is_number_unsigned() ? value.get<std::uint64_t>() : 0; }
bool flag(const json& value) { return value.is_boolean() && value.get<bool>(); }
std::string text(const json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }
// Keeps a member that is missing apart from one that is there but empty, which text cannot do.
std::optional<std::string> optionalText(const json& value) {
    return value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt;
}

std::chrono::nanoseconds nanoseconds(double seconds) { return std::chrono::nanoseconds(std::llround(seconds * 1e9)); }
// The time as the run's texts showed it: in whole milliseconds.
double shownFrom(double seconds) { return double(std::llround(seconds * 1000)) / 1000; }

void putFailure(const json& detail, CopyStep& step, int& error) {
    // Without a detail object both outputs keep what they held, so the caller's defaults stand for
    // no failure.
    if (!detail.is_object()) return;
    step = named(field(detail, "step"), CopyStep::None, CopyStep::Stopped).value_or(CopyStep::None);
    error = field(detail, "errno").is_number_integer() ? field(detail, "errno").get<int>() : 0;
}

// A side alone: complete where it has a rate, its bytes what that rate over its time moved.
Measurement sideOf(const json& side) {
    Measurement measured;
    if (!side.is_object()) return measured;
    const double seconds = number(field(side, "seconds")), rate = number(field(side, "bits_per_second"));
    // A rate of 0 still counts as complete: what matters is that a number is there, which number()
    // alone would not show.
    measured.copy.copied = field(side, "bits_per_second").is_number();
    // Bits over time, divided by 8: 800,000,000 bits per second for 2 seconds give 200,000,000
    // bytes. The result is as exact as the stored rate, not a count taken during the run.
    measured.copy.bytes = std::uint64_t(std::llround(rate * seconds / 8));
    measured.seconds = shownFrom(seconds);
    measured.elapsed = nanoseconds(seconds);
    putFailure(field(side, "error_detail"), measured.copy.failedStep, measured.copy.error);
    return measured;
}

// A share's facts, from the fields its drive's JSON holds where they are known.
std::optional<ShareFacts> shareFrom(const json& drive) {
    const json& server = field(drive, "server");
    // Either member is enough to mark a share; a drive with neither is not one.
    if (!server.is_string() && !field(drive, "protocol").is_string()) return std::nullopt;
    ShareFacts share;
    share.protocol = optionalText(field(drive, "protocol"));
    if (!server.is_string()) return share;  // written before the rest was said
    share.server = text(server);
    share.share = text(field(drive, "share"));
    share.cache = optionalText(field(drive, "cache"));
    share.sync = flag(field(drive, "sync"));
    // The type is tested before reading, so that a size nobody recorded stays unset instead of
    // becoming 0.
    if (field(drive, "rsize").is_number_unsigned()) share.rsize = whole(field(drive, "rsize"));
    if (field(drive, "wsize").is_number_unsigned()) share.wsize = whole(field(drive, "wsize"));
    // A single connection is left unset, as is a missing member, which whole reads as 0. The upper
    // bound keeps absurd values out and the cast to unsigned lossless.
    if (const std::uint64_t connections = whole(field(drive, "nconnect")); connections > 1 && connections <= 1024)
        share.nconnect = unsigned(connections);
    return share;
}

std::optional<DriveEnd> driveOf(const json& drives) {
    // A missing member arrives here as null, so an end whose drives were not recorded gives none
    // rather than an end with no disks.
    if (!drives.is_array() || drives.empty()) return std::nullopt;
    // The first entry decides for the whole list: with a "kind" it describes the end by itself,
    // without one every entry is read as a disk.
    const json& first = drives[0];
    if (first.contains("kind")) {  // an end without a disk: one entry that says what it is
        return DriveEnd{
            .kind = named(field(first, "kind"), EndKind::Memory, EndKind::Unknown).value_or(EndKind::Unknown),
            .fileSystem = text(field(first, "file_system")),
            .detail = text(field(first, "detail")),
            .share = shareFrom(first)};
    }
    DriveEnd end{.kind = EndKind::Disks};
    for (const json& disk : drives) {
        Disk read{.name = text(field(disk, "name")),
                  .vendor = optionalText(field(disk, "vendor")),
                  .model = optionalText(field(disk, "model")),
                  .fingerprint = text(field(disk, "fingerprint")),
                  .bus = named(field(disk, "bus"), Bus::Usb, Bus::Other).value_or(Bus::Other)};
        // Anything but a boolean leaves the field at Disk's own default, so an unknown is not
        // turned into a plain false.
        if (field(disk, "rotational").is_boolean()) read.rotational = flag(field(disk, "rotational"));
        if (field(disk, "removable").is_boolean()) read.removable = flag(field(disk, "removable"));
        if (field(disk, "capacity_bytes").is_number_unsigned())
            read.capacityBytes = whole(field(disk, "capacity_bytes"));
        // The link exists only where its rate is a number; the payload rate and the text then fall
        // back to 0 and empty text if missing.
        if (field(disk, "link_bits_per_second").is_number()) {
            read.link = Link{.bitsPerSecond = number(field(disk, "link_bits_per_second")),
                             .payloadBitsPerSecond = number(field(disk, "link_payload_bits_per_second")),
                             .text = text(field(disk, "link_text"))};
            if (field(disk, "link_max_bits_per_second").is_number())
                read.link->maxBitsPerSecond = number(field(disk, "link_max_bits_per_second"));
        }
        // The array test matters because looping over a lone JSON string would visit it once, as
        // if it were an element. The conditional makes a temporary copy, which the loop keeps
        // alive until it ends.
        for (const json& step : field(disk, "through").is_array() ? field(disk, "through") : json::array())
            read.through.push_back(text(step));
        end.disks.push_back(std::move(read));
    }
    return end;
}

// The phases as the JSON kept them, each from where the one before ended.
CourseAnalysis analysisOf(const json& stored) {
    CourseAnalysis analysis;
    double from = 0;
    for (const json& phase : field(stored, "phases").is_array() ? field(stored, "phases") : json::array()) {
        // The JSON holds lengths, not start times, so these are added up: phases of 2 and 3
        // seconds become 0 to 2 and 2 to 5. One with no readable length takes no time and does not
        // shift those after it.
        const double seconds = number(field(phase, "seconds"));
        analysis.phases.push_back({whole(field(phase, "from_bytes")), whole(field(phase, "to_bytes")), from,
                                   from + seconds, number(field(phase, "bits_per_second"))});
        from += seconds;
    }
    // Only the rates of these two seconds are filled in here; their other members keep their
    // defaults.
    analysis.slowest.bitsPerSecond = number(field(stored, "slowest_second_bps"));
    analysis.fastest.bitsPerSecond = number(field(stored, "fastest_second_bps"));
    for (const json& stall : field(stored, "stalls").is_array() ? field(stored, "stalls") : json::array())
        analysis.stalls.push_back({number(field(stall, "from_seconds")), number(field(stall, "to_seconds")),
                                   whole(field(stall, "at_bytes"))});
    return analysis;
}

}  // namespace

std::optional<RunRecord> earlierRecord(const EarlierRow& row, const std::string& kept) {
    // With exceptions turned off, malformed text parses to a discarded value, which the object
    // test below rejects; one broken row therefore does not end the migration.
    const json stored = json::parse(kept, nullptr, false);
    if (!stored.is_object()) return std::nullopt;
    RunRecord record;
    // The column's word is wrapped as JSON so that named can look it up. A word it does not know
    // becomes a failed copy, so the run is not taken for a finished one.
    record.outcome = named(json(row.outcome), Outcome::Copied, Outcome::Mismatch).value_or(Outcome::CopyFailed);
    record.sourceBytes = row.bytes;
    Measurement measured;
    measured.seconds = shownFrom(row.seconds);
    // The migration lets through times up to 1e9 seconds, which is 1e18 nanoseconds and fits in 64
    // bits.
    measured.elapsed = nanoseconds(row.seconds);
    measured.copy.bytes = row.bytes;
    // A mismatch is found after the copy has finished, and a zero time is still a finished copy,
    // so both count as copied.
    measured.copy.copied =
        record.outcome == Outcome::Copied || record.outcome == Outcome::Mismatch || record.outcome == Outcome::ZeroTime;
    if (row.copy) {
        measured.copy.device = row.copy->first;
        measured.copy.inode = row.copy->second;
    }
    const json& copy = field(stored, "copy");
    measured.copy.method =
        named(field(copy, "method"), CopyMethod::None, CopyMethod::ReadWrite).value_or(CopyMethod::None);
    measured.copy.windowed = flag(field(copy, "windowed"));
    // The member is tested first because operator[] on a const object must not be asked for a
    // missing one.
    if (copy.is_object() && copy.contains("stamp")) measured.copy.stamp = stampFromJson(copy["stamp"]);
    putFailure(field(stored, "error_detail"), record.failure.step, record.failure.error);
    // The failure is repeated in the copy's own result only when the copy is what failed; under
    // another outcome it stays with the record alone.
    if (record.outcome == Outcome::CopyFailed) {
        measured.copy.failedStep = record.failure.step;
        measured.copy.error = record.failure.error;
    }
    record.analysis = analysisOf(stored);
    // One side is enough. The other then comes from a null member and is left as a default
    // Measurement, marked not copied.
    if (field(stored, "read_alone").is_object() || field(stored, "write_alone").is_object())
        record.sides = SidesAlone{sideOf(field(stored, "read_alone")), sideOf(field(stored, "write_alone")),
                                  flag(field(stored, "sides_after_copy"))};
    // No fallback here: an unknown or missing word leaves the limiting side unsaid.
    record.limitedBy = named(field(stored, "limited_by"), LimitingSide::Source, LimitingSide::Contention);
    if (const json& verify = field(stored, "verify"); verify.is_object()) {
        ReadBack back;
        back.stopped = flag(field(verify, "stopped"));
        // A boolean "equal", whether true or false, is what shows that the comparison reached an
        // answer; without one, equal below is false but read says not to rely on it.
        back.read = field(verify, "equal").is_boolean();
        back.equal = flag(field(verify, "equal"));
        if (field(verify, "first_difference").is_number_unsigned())
            back.firstDifference = whole(field(verify, "first_difference"));
        back.seconds = number(field(verify, "seconds"));
        // Worked out from rate and time as in sideOf, so 0 where either is missing.
        back.bytes = std::uint64_t(std::llround(number(field(verify, "bits_per_second")) * back.seconds / 8));
        record.verified = back;
    }
    for (const json& note : field(stored, "notes").is_array() ? field(stored, "notes") : json::array()) {
        const std::string code = text(field(note, "code"));
        if (code == "same_file")
            record.sameFileNamedTwice = true;  // said after the results, not as a note
        else if (note.is_object())
            record.notes.push_back({code, text(field(note, "text"))});
    }
    record.discarded = flag(field(stored, "discarded"));
    // Without "file_systems" the inner lookup gives null and the outer one null again, which ends
    // as none.
    record.sourceFileSystem = optionalText(field(field(stored, "file_systems"), "source"));
    record.destinationFileSystem = optionalText(field(field(stored, "file_systems"), "destination"));
    record.sourceDrive = driveOf(field(field(stored, "drives"), "source"));
    record.destinationDrive = driveOf(field(field(stored, "drives"), "destination"));
    record.measurement = std::move(measured);
    return record;
}

// Parses the text again, apart from earlierRecord. Malformed text or a missing member gives empty
// strings, and the strings are copies, so they outlive the parsed JSON.
std::pair<std::string, std::string> earlierAbsolutePaths(const std::string& kept) {
    const json stored = json::parse(kept, nullptr, false);
    const json& paths = field(stored, "absolute_paths");
    return {text(field(paths, "source")), text(field(paths, "destination"))};
}

}  // namespace measure
