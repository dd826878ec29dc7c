#include "measure/history/stored_record.h"

#include <chrono>
#include <cmath>

#include <nlohmann/json.hpp>

namespace measure {
namespace {

using json = nlohmann::json;

// The value whose JSON name is `text`, among those from `first` to `last`.
template <typename Enum>
std::optional<Enum> named(const json& text, Enum first, Enum last) {
    if (!text.is_string()) return std::nullopt;
    for (int value = int(first); value <= int(last); ++value)
        if (text.get<std::string>() == describe(Enum(value))) return Enum(value);
    return std::nullopt;
}

// A member of an object, null where it has none (operator[] of a const object may not be asked
// for a missing one).
const json& field(const json& object, const char* name) {
    static const json none;
    const auto found = object.find(name);
    return found == object.end() ? none : *found;
}

double number(const json& value) { return value.is_number() ? value.get<double>() : 0; }

// Each member read only as the type it must have: a record changed by hand never throws here.
bool flag(const json& value) { return value.is_boolean() && value.get<bool>(); }
std::string text(const json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

std::chrono::nanoseconds nanoseconds(double seconds) {
    return std::chrono::nanoseconds(std::llround(seconds * 1e9));
}

void putFailure(const json& detail, CopyStep& step, int& error) {
    if (!detail.is_object()) return;
    step = named(detail.value("step", json()), CopyStep::None, CopyStep::Stopped).value_or(CopyStep::None);
    error = field(detail, "errno").is_number_integer() ? field(detail, "errno").get<int>() : 0;
}

// A side alone: complete where it has a rate, its bytes what that rate over its time moved.
Measurement sideOf(const json& side) {
    Measurement measured;
    if (!side.is_object()) return measured;
    const double seconds = number(field(side, "seconds")), rate = number(field(side, "bits_per_second"));
    measured.copy.copied = field(side, "bits_per_second").is_number();
    measured.copy.bytes = std::uint64_t(std::llround(rate * seconds / 8));
    measured.seconds = seconds;
    measured.elapsed = nanoseconds(seconds);
    putFailure(field(side, "error_detail"), measured.copy.failedStep, measured.copy.error);
    return measured;
}

// The drive line's text as it was stored: an end of no known kind says its file system's text.
std::optional<DriveEnd> driveOf(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return DriveEnd{.kind = EndKind::Unknown, .fileSystem = text};
}

}  // namespace

RunRecord storedRecord(const StoredRun& run) {
    RunRecord record;
    record.outcome = Outcome::Copied;
    record.sourceBytes = run.bytes;
    for (int value = int(Outcome::Copied); value <= int(Outcome::Mismatch); ++value)
        if (run.outcome == describe(Outcome(value))) record.outcome = Outcome(value);
    Measurement measured;
    measured.seconds = run.seconds;
    measured.elapsed = nanoseconds(run.seconds);
    measured.copy.bytes = run.bytes;
    measured.copy.copied = record.outcome == Outcome::Copied || record.outcome == Outcome::Mismatch ||
                           record.outcome == Outcome::ZeroTime;
    measured.course = run.course;
    if (run.copy) {  // the copy it left, to be found again
        measured.copy.device = run.copy->device;
        measured.copy.inode = run.copy->inode;
    }
    record.analysis = analyseCourse(run.course);
    record.sourceDrive = driveOf(run.sourceDrive);
    record.destinationDrive = driveOf(run.destinationDrive);

    const json stored = json::parse(run.record, nullptr, false);
    if (stored.is_object()) {
        putFailure(field(stored, "error_detail"), record.failure.step, record.failure.error);
        if (record.outcome == Outcome::CopyFailed) {
            measured.copy.failedStep = record.failure.step;
            measured.copy.error = record.failure.error;
        }
        if (field(stored, "read_alone").is_object() || field(stored, "write_alone").is_object())
            record.sides = SidesAlone{sideOf(field(stored, "read_alone")), sideOf(field(stored, "write_alone")),
                                      flag(field(stored, "sides_after_copy"))};
        record.limitedBy = named(field(stored, "limited_by"), LimitingSide::Source, LimitingSide::Contention);
        if (const json& verify = field(stored, "verify"); verify.is_object()) {
            ReadBack back;
            back.stopped = flag(field(verify, "stopped"));
            back.read = field(verify, "equal").is_boolean();
            back.equal = flag(field(verify, "equal"));
            if (field(verify, "first_difference").is_number_unsigned()) back.firstDifference = field(verify, "first_difference").get<std::uint64_t>();
            back.seconds = number(field(verify, "seconds"));
            back.bytes = std::uint64_t(std::llround(number(field(verify, "bits_per_second")) * back.seconds / 8));
            record.verified = back;
        }
        const json& notes = field(stored, "notes");
        for (const json& note : notes.is_array() ? notes : json::array()) {
            if (!note.is_object()) continue;
            const std::string code = text(field(note, "code"));
            if (code == "same_file") record.sameFileNamedTwice = true;  // said after the results, not as a note
            else record.notes.push_back({code, text(field(note, "text"))});
        }
        record.discarded = flag(field(stored, "discarded"));
        const json& systems = field(stored, "file_systems");
        if (systems.is_object()) {
            if (field(systems, "source").is_string()) record.sourceFileSystem = field(systems, "source").get<std::string>();
            if (field(systems, "destination").is_string())
                record.destinationFileSystem = field(systems, "destination").get<std::string>();
        }
    }
    record.measurement = std::move(measured);
    return record;
}

}  // namespace measure
