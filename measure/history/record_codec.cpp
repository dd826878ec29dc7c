/*
 * Turns a run's record into one line of JSON and back. encode builds the object with small writers
 * for its nested parts; decode checks the version and the parse, then has recordFrom rebuild the
 * run through matching readers, so a member's name, or its place in an array, must change on both
 * sides at once. A missing member reads as null, which the basic readers take as zero, empty, none
 * or an enum's first value, and that is how an older record can be read. A number out of its range
 * throws Damage, which decode turns into the failure it returns.
 */
#include "measure/history/record_codec.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "measure/report/record_metrics.h"
#include "measure/text/messages.h"

namespace measure {
namespace {

using json = nlohmann::json;

// Each enum's values in the order of their stable codes: a value's code is its place here, so
// that a reordered enum never changes what a stored run says. New values go at the end.
constexpr Outcome kOutcomes[] = {Outcome::Copied,   Outcome::SourceMissing, Outcome::SameFile,
                                 Outcome::Declined, Outcome::DeleteFailed,  Outcome::CopyFailed,
                                 Outcome::ZeroTime, Outcome::Stopped,       Outcome::Mismatch};
// The first value of a table is also what a missing code reads as (enumOf), so its place matters
// twice: a record without a step reads as None.
constexpr CopyStep kSteps[] = {CopyStep::None,
                               CopyStep::OpenSource,
                               CopyStep::SourceNotRegular,
                               CopyStep::Allocate,
                               CopyStep::CreateDestination,
                               CopyStep::Transfer,
                               CopyStep::SourceShrank,
                               CopyStep::Flush,
                               CopyStep::Name,
                               CopyStep::CloseDestination,
                               CopyStep::Stopped,
                               CopyStep::IntoSource,
                               CopyStep::ReadFolder,
                               CopyStep::Replace,
                               CopyStep::FreeSpace,
                               CopyStep::SourceLink,
                               CopyStep::DestinationLink};
constexpr CopyMethod kMethods[] = {CopyMethod::None, CopyMethod::Splice, CopyMethod::Sendfile, CopyMethod::ReadWrite};
constexpr LimitingSide kSides[] = {LimitingSide::Source, LimitingSide::Destination, LimitingSide::Contention};
constexpr EndKind kKinds[] = {EndKind::Disks,   EndKind::Memory,  EndKind::Fuse,
                              EndKind::Network, EndKind::Overlay, EndKind::Unknown};
constexpr FilesInFlight::Why kInFlightWhys[] = {FilesInFlight::Why::Default, FilesInFlight::Why::Asked,
                                                FilesInFlight::Why::Rotational};
constexpr Bus kBuses[] = {Bus::Usb,  Bus::Ata,          Bus::Nvme, Bus::Scsi, Bus::Mmc,  Bus::Virtio,
                          Bus::Loop, Bus::DeviceMapper, Bus::Md,   Bus::Zram, Bus::Other};

template <class Enum, std::size_t N>
int codeOf(const Enum (&values)[N], Enum value) {
    // A value left out of its table gets the table's length: a tenth outcome missing from
    // kOutcomes would be stored as 9, which enumOf refuses on reading. An enum that grows needs
    // its table to grow with it.
    return int(std::find(std::begin(values), std::end(values), value) - std::begin(values));
}

// A stored value that is not what encode wrote.
struct Damage : std::runtime_error {
    // Thrown by the readers from whatever depth they are at and caught in decode; `why` becomes
    // the failure its caller gets.
    explicit Damage(const char* why) : std::runtime_error(why) {}
};

// What a number of the record may reach: no figure is negative or beyond what a file may hold.
constexpr double kMostFigure = 4611686018427387904.0;  // 2^62

// ---- encoding

json optionalText(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }
// Seconds first, then the nanoseconds within that second: timeOf reads them by place.
json time(const FileTime& at) { return json::array({at.seconds, at.nanoseconds}); }

// A name inside a folder may be any bytes, and JSON holds text: one that is not UTF-8 is kept as
// its bytes in hexadecimal, so that it reads back byte for byte.
json pathOf(const std::string& path) {
    // Text becomes a JSON string and other bytes an object, and pathFrom tells the two apart by
    // that type alone: the bytes 61 ff are kept as "61ff" under "hex".
    if (isUtf8(path)) return path;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : path) hex += {kDigits[byte >> 4], kDigits[byte & 15]};
    return {{"hex", hex}};
}

// Null where there are no counts, but an object even where all of them are 0: countsFrom keeps the
// two apart.
json countsOf(const std::optional<TreeCounts>& tree) {
    if (!tree) return nullptr;
    return {{"files", tree->files},
            {"folders", tree->folders},
            {"links", tree->links},
            {"bytes", tree->bytes},
            {"skipped", tree->skipped},
            {"hard_linked", tree->hardLinked},
            {"mounts_skipped", tree->mountsSkipped}};
}

// Enums go in as codes, and the device and inode as 64-bit numbers, whatever widths the platform
// gives dev_t and ino_t. A fallback is a pair, the method it fell back from and the error, which
// copyFrom reads by place.
json copyOf(const CopyResult& copy) {
    json fallbacks = json::array();
    for (const Fallback& fallback : copy.fallbacks)
        fallbacks.push_back({codeOf(kMethods, fallback.from), fallback.error});
    json object = {{"copied", copy.copied},
                   {"method", codeOf(kMethods, copy.method)},
                   {"fallbacks", fallbacks},
                   {"windowed", copy.windowed},
                   {"windowing_refused", copy.windowingRefused},
                   {"unnamed", copy.unnamed},
                   {"temporary_name", copy.temporaryName},
                   {"step", codeOf(kSteps, copy.failedStep)},
                   {"errno", copy.error},
                   {"bytes", copy.bytes},
                   {"on_drive", copy.onDrive},
                   {"device", std::uint64_t(copy.device)},
                   {"inode", std::uint64_t(copy.inode)},
                   {"stamp", nullptr},
                   {"tree", countsOf(copy.tree)},
                   {"failed_path", pathOf(copy.failedPath)},
                   {"exchanged", copy.exchanged},
                   {"moved_aside", copy.movedAside},
                   {"old_left", pathOf(copy.oldLeft)}};
    // The object was built with a null stamp, so the member is there either way; within a stamp
    // only the birth may be null.
    if (copy.stamp)
        object["stamp"] = {{"birth", copy.stamp->birth ? time(*copy.stamp->birth) : json(nullptr)},
                           {"modified", time(copy.stamp->modified)}};
    return object;
}

// Serves the copy itself and both measurements in `sides`. The elapsed time is kept in whole
// nanoseconds beside the seconds, so that neither has to be worked out from the other on reading.
json measurementOf(const Measurement& measured) {
    return {{"copy", copyOf(measured.copy)}, {"seconds", measured.seconds}, {"elapsed_ns", measured.elapsed.count()}};
}

// Phases, spans and stalls are arrays without names, so their order here is the format
// analysisFrom reads. A phase is two byte positions, two times and a rate, but a stall puts its
// two times first and its byte position last.
json analysisOf(const CourseAnalysis& analysis) {
    json phases = json::array(), stalls = json::array();
    for (const Phase& phase : analysis.phases)
        phases.push_back({phase.fromBytes, phase.toBytes, phase.fromSeconds, phase.toSeconds, phase.bitsPerSecond});
    for (const Stall& stall : analysis.stalls) stalls.push_back({stall.fromSeconds, stall.toSeconds, stall.atBytes});
    return {{"phases", phases},
            {"slowest", {analysis.slowest.fromSeconds, analysis.slowest.bitsPerSecond}},
            {"fastest", {analysis.fastest.fromSeconds, analysis.fastest.bitsPerSecond}},
            {"stalls", stalls}};
}

// A fact that is not known is null, kept apart from false and from 0: `rotational` as null says
// nothing about the disk, while false says it does not spin.
json diskOf(const Disk& disk) {
    json object = {{"name", disk.name},
                   {"vendor", optionalText(disk.vendor)},
                   {"model", optionalText(disk.model)},
                   {"fingerprint", disk.fingerprint},
                   {"bus", codeOf(kBuses, disk.bus)},
                   {"rotational", disk.rotational ? json(*disk.rotational) : json(nullptr)},
                   {"removable", disk.removable ? json(*disk.removable) : json(nullptr)},
                   {"capacity", disk.capacityBytes ? json(*disk.capacityBytes) : json(nullptr)},
                   {"link", nullptr},
                   {"through", disk.through},
                   {"image", optionalText(disk.image)}};
    if (const std::optional<Link>& link = disk.link)
        object["link"] = {
            {"bits_per_second", link->bitsPerSecond},
            {"max_bits_per_second", link->maxBitsPerSecond ? json(*link->maxBitsPerSecond) : json(nullptr)},
            {"payload_bits_per_second", link->payloadBitsPerSecond},
            {"text", link->text},
            {"usb3_on_usb2", link->usb3DeviceOnUsb2},
            {"narrowed", link->narrowed}};
    return object;
}

json optionalCount(const std::optional<std::uint64_t>& value) { return value ? json(*value) : json(nullptr); }

// The protocol is not in this object: driveOf writes it beside it, and shareFrom puts the two
// together again.
json shareOf(const ShareFacts& share) {
    return {{"server", share.server},
            {"share", share.share},
            {"address", optionalText(share.address)},
            {"cache", optionalText(share.cache)},
            {"rsize", optionalCount(share.rsize)},
            {"wsize", optionalCount(share.wsize)},
            {"nconnect", share.nconnect ? json(*share.nconnect) : json(nullptr)},
            {"sync", share.sync}};
}

json driveOf(const std::optional<DriveEnd>& end) {
    if (!end) return nullptr;
    json disks = json::array();
    for (const Disk& disk : end->disks) disks.push_back(diskOf(disk));
    // The protocol where it always was; the rest of what is known of a share beside it.
    return {{"kind", codeOf(kKinds, end->kind)},
            {"disks", disks},
            {"file_system", end->fileSystem},
            {"detail", end->detail},
            {"protocol", end->share ? optionalText(end->share->protocol) : json(nullptr)},
            {"share", end->share ? shareOf(*end->share) : json(nullptr)}};
}

// Null is an answer here, that the run held no count. A record without the member at all is
// another case, for which inFlightFrom may work the count out.
json inFlightOf(const std::optional<FilesInFlight>& inFlight) {
    if (!inFlight) return nullptr;
    return {{"count", inFlight->count}, {"why", codeOf(kInFlightWhys, inFlight->why)}};
}

// ---- decoding: each member read as the type it must have

const json& member(const json& object, const char* name) {
    // One shared null stands for a member that is not there, also where `object` is no object, so
    // lookups can be chained: with "failure" missing, its "step" is still a null. What is found is
    // a reference into the parsed record, which decode holds until the run is built.
    static const json none;
    if (!object.is_object()) return none;
    const auto found = object.find(name);
    return found == object.end() ? none : *found;
}

// Text and flags are never damage by themselves: a value of another type reads as empty, none or
// false, unlike the numbers below, which throw.
std::string textOf(const json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }
std::optional<std::string> optionalTextOf(const json& value) {
    return value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt;
}
bool flagOf(const json& value) { return value.is_boolean() && value.get<bool>(); }
std::optional<bool> optionalFlagOf(const json& value) {
    return value.is_boolean() ? std::optional(value.get<bool>()) : std::nullopt;
}

// A figure: a number from 0 to 2^62. Missing is 0; anything else is damage.
double figure(const json& value) {
    // The library writes a NaN or an infinity as null, so such a figure comes back as 0 here, and
    // as none from optionalFigure.
    if (value.is_null()) return 0;
    if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0 ||
        value.get<double>() > kMostFigure)
        throw Damage(messages::damage::kRecordNumber);
    return value.get<double>();
}
std::optional<double> optionalFigure(const json& value) {
    return value.is_null() ? std::nullopt : std::optional(figure(value));
}
// The parser stores a whole number without a minus sign as unsigned, so -1 and 2.0 are both
// refused here.
std::uint64_t count(const json& value) {
    if (value.is_null()) return 0;
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > std::uint64_t(kMostFigure))
        throw Damage(messages::damage::kRecordNumber);
    return value.get<std::uint64_t>();
}
// Unlike count, this takes negative numbers: a file's time before 1970 has negative seconds.
std::int64_t signedCount(const json& value) {
    if (value.is_null()) return 0;
    if (!value.is_number_integer()) throw Damage(messages::damage::kRecordNumber);
    return value.get<std::int64_t>();
}
int errnoOf(const json& value) {
    const std::uint64_t error = count(value);
    // 4095 is the highest error number a Linux system call can return; the bound also keeps the
    // cast to int whole.
    if (error > 4095) throw Damage(messages::damage::kRecordNumber);
    return int(error);
}
template <class Enum, std::size_t N>
Enum enumOf(const Enum (&values)[N], const json& value) {
    // A code is a place in the table and must stay below N: of the four methods 2 is Sendfile, and
    // 4 is damage.
    if (value.is_null()) return values[0];
    const std::uint64_t code = count(value);
    if (code >= N) throw Damage(messages::damage::kRecordNumber);
    return values[code];
}
// Anything but an array reads as an empty one, so a loop over a missing member finds nothing to
// do.
const json& arrayOf(const json& value) {
    static const json none = json::array();
    return value.is_array() ? value : none;
}
// A place past the end gives null, so a short array reads as if filled up with zeros: the fallback
// [2] is Sendfile with error 0.
const json& at(const json& array, std::size_t index) {
    static const json none;
    return array.is_array() && index < array.size() ? array[index] : none;
}

std::optional<FileTime> timeOf(const json& value) {
    if (value.is_null()) return std::nullopt;
    const std::uint64_t nanoseconds = count(at(value, 1));
    // A time must have exactly its two parts, unlike the other arrays: [5] gets past the count
    // above, its missing part reading as 0, and is refused here for its size. The nanoseconds must
    // stay below a full second, which also lets them fit the 32-bit field.
    if (!value.is_array() || value.size() != 2 || nanoseconds >= 1'000'000'000)
        throw Damage(messages::damage::kRecordNumber);
    return FileTime{.seconds = signedCount(at(value, 0)), .nanoseconds = std::uint32_t(nanoseconds)};
}

// A name as pathOf keeps it; missing is none.
std::string pathFrom(const json& value) {
    if (!value.is_object()) return textOf(value);
    const std::string hex = textOf(member(value, "hex"));
    // Undoes pathOf's digits, the high one first: "61ff" gives the bytes 61 and ff. An odd length
    // leaves the last byte without its low digit, which is damage, and so is a capital letter,
    // which pathOf does not write.
    const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    std::string path;
    for (std::size_t at = 0; at < hex.size(); at += 2) {
        const int high = digit(hex[at]), low = at + 1 < hex.size() ? digit(hex[at + 1]) : -1;
        if (high < 0 || low < 0) throw Damage(messages::damage::kRecordName);
        path += char(high * 16 + low);
    }
    return path;
}

// Only an object makes a folder's counts; a count missing from it reads as 0.
std::optional<TreeCounts> countsFrom(const json& object) {
    if (!object.is_object()) return std::nullopt;
    return TreeCounts{.files = count(member(object, "files")),
                      .folders = count(member(object, "folders")),
                      .links = count(member(object, "links")),
                      .bytes = count(member(object, "bytes")),
                      .skipped = count(member(object, "skipped")),
                      .hardLinked = count(member(object, "hard_linked")),
                      .mountsSkipped = count(member(object, "mounts_skipped"))};
}

CopyResult copyFrom(const json& object) {
    CopyResult copy;
    copy.copied = flagOf(member(object, "copied"));
    copy.method = enumOf(kMethods, member(object, "method"));
    for (const json& fallback : arrayOf(member(object, "fallbacks")))
        copy.fallbacks.push_back({enumOf(kMethods, at(fallback, 0)), errnoOf(at(fallback, 1))});
    copy.windowed = flagOf(member(object, "windowed"));
    copy.windowingRefused = errnoOf(member(object, "windowing_refused"));
    copy.unnamed = flagOf(member(object, "unnamed"));
    copy.temporaryName = flagOf(member(object, "temporary_name"));
    copy.failedStep = enumOf(kSteps, member(object, "step"));
    copy.error = errnoOf(member(object, "errno"));
    copy.bytes = count(member(object, "bytes"));
    copy.onDrive = count(member(object, "on_drive"));
    copy.device = dev_t(count(member(object, "device")));
    copy.inode = ino_t(count(member(object, "inode")));
    if (const json& stamp = member(object, "stamp"); !stamp.is_null()) {
        const std::optional<FileTime> modified = timeOf(member(stamp, "modified"));
        // The birth may be unknown, but a stamp without its modified time is damage, not a stamp
        // at time 0.
        if (!modified) throw Damage(messages::damage::kRecordNumber);
        copy.stamp = CopyStamp{.birth = timeOf(member(stamp, "birth")), .modified = *modified};
    }
    // None of these in a record kept before folders were copied: a file's copy.
    copy.tree = countsFrom(member(object, "tree"));
    copy.failedPath = pathFrom(member(object, "failed_path"));
    copy.exchanged = flagOf(member(object, "exchanged"));
    copy.movedAside = flagOf(member(object, "moved_aside"));
    copy.oldLeft = pathFrom(member(object, "old_left"));
    return copy;
}

Measurement measurementFrom(const json& object) {
    Measurement measured;
    measured.copy = copyFrom(member(object, "copy"));
    measured.seconds = figure(member(object, "seconds"));
    // count's limit of 2^62 is what keeps this cast to a signed number from overflowing.
    measured.elapsed = std::chrono::nanoseconds(std::int64_t(count(member(object, "elapsed_ns"))));
    return measured;
}

// The start in seconds, then the rate, as analysisOf puts them; a missing pair is a span of zeros.
SecondSpan spanFrom(const json& pair) { return {figure(at(pair, 0)), figure(at(pair, 1))}; }

CourseAnalysis analysisFrom(const json& object) {
    CourseAnalysis analysis;
    // Byte positions go through count and times and rates through figure, so a position with a
    // fraction is damage while a time may have one.
    for (const json& phase : arrayOf(member(object, "phases")))
        analysis.phases.push_back({count(at(phase, 0)), count(at(phase, 1)), figure(at(phase, 2)), figure(at(phase, 3)),
                                   figure(at(phase, 4))});
    analysis.slowest = spanFrom(member(object, "slowest"));
    analysis.fastest = spanFrom(member(object, "fastest"));
    for (const json& stall : arrayOf(member(object, "stalls")))
        analysis.stalls.push_back({figure(at(stall, 0)), figure(at(stall, 1)), count(at(stall, 2))});
    return analysis;
}

Disk diskFrom(const json& object) {
    Disk disk{.name = textOf(member(object, "name")),
              .vendor = optionalTextOf(member(object, "vendor")),
              .model = optionalTextOf(member(object, "model")),
              .fingerprint = textOf(member(object, "fingerprint")),
              .bus = enumOf(kBuses, member(object, "bus")),
              .rotational = optionalFlagOf(member(object, "rotational")),
              .removable = optionalFlagOf(member(object, "removable"))};
    // Tested for null first, as count would turn a capacity that is not known into one of 0 bytes.
    if (const json& capacity = member(object, "capacity"); !capacity.is_null()) disk.capacityBytes = count(capacity);
    // Within a link a missing speed reads as 0, but a missing highest speed as none, since only
    // that one is optional.
    if (const json& link = member(object, "link"); link.is_object())
        disk.link = Link{.bitsPerSecond = figure(member(link, "bits_per_second")),
                         .maxBitsPerSecond = optionalFigure(member(link, "max_bits_per_second")),
                         .payloadBitsPerSecond = figure(member(link, "payload_bits_per_second")),
                         .text = textOf(member(link, "text")),
                         .usb3DeviceOnUsb2 = flagOf(member(link, "usb3_on_usb2")),
                         .narrowed = flagOf(member(link, "narrowed"))};
    for (const json& step : arrayOf(member(object, "through"))) disk.through.push_back(textOf(step));
    disk.image = optionalTextOf(member(object, "image"));  // none in a record kept before images were named
    return disk;
}

std::optional<std::uint64_t> optionalCountOf(const json& value) {
    return value.is_null() ? std::nullopt : std::optional(count(value));
}

// A share kept before its facts were: its protocol alone, where it had one.
std::optional<ShareFacts> shareFrom(const json& object, const json& protocol) {
    // Either member is enough for a share: the object without a protocol gives a share whose
    // protocol is not known, and the protocol without the object a share with its other facts left
    // unset.
    if (!object.is_object() && !protocol.is_string()) return std::nullopt;
    ShareFacts share;
    share.protocol = optionalTextOf(protocol);
    if (!object.is_object()) return share;
    share.server = textOf(member(object, "server"));
    share.share = textOf(member(object, "share"));
    share.address = optionalTextOf(member(object, "address"));
    share.cache = optionalTextOf(member(object, "cache"));
    share.rsize = optionalCountOf(member(object, "rsize"));
    share.wsize = optionalCountOf(member(object, "wsize"));
    share.sync = flagOf(member(object, "sync"));
    if (const std::optional<std::uint64_t> connections = optionalCountOf(member(object, "nconnect"))) {
        // Checked before the cast, so that a number too great for an unsigned is refused and not
        // cut to a smaller one.
        if (*connections > 1024) throw Damage(messages::damage::kRecordNumber);
        share.nconnect = unsigned(*connections);
    }
    return share;
}

// A missing or null end is none, while an object makes an end even where its members are missing;
// its kind is then the first in kKinds, Disks.
std::optional<DriveEnd> driveFrom(const json& object) {
    if (!object.is_object()) return std::nullopt;
    DriveEnd end{.kind = enumOf(kKinds, member(object, "kind")),
                 .fileSystem = textOf(member(object, "file_system")),
                 .detail = textOf(member(object, "detail")),
                 .share = shareFrom(member(object, "share"), member(object, "protocol"))};
    for (const json& disk : arrayOf(member(object, "disks"))) end.disks.push_back(diskFrom(disk));
    return end;
}

// A folder's run kept before the record said how its files went was copied as the program then
// copied every folder: several in flight, one at a time where a disk at either end spins.
std::optional<FilesInFlight> inFlightFrom(const json& stored, const RunRecord& run) {
    // member would give null in both cases, so contains is what tells a record kept before the
    // member existed from a run stored without a count. Of the older ones only a folder's run with
    // a measurement gets an answer, from the drives already read into `run`.
    if (!stored.contains("files_in_flight")) {
        if (!run.sourceTree || !run.measurement) return std::nullopt;
        return filesInFlightFor(false, run.sourceDrive ? &*run.sourceDrive : nullptr,
                                run.destinationDrive ? &*run.destinationDrive : nullptr);
    }
    const json& object = member(stored, "files_in_flight");
    if (object.is_null()) return std::nullopt;
    // A value of another type has no "count" and reads as 0 here, so it fails the lower bound
    // below as well.
    const std::uint64_t files = count(member(object, "count"));
    if (!object.is_object() || files < 1 || files > 1024) throw Damage(messages::damage::kRecordNumber);
    return FilesInFlight{.count = unsigned(files), .why = enumOf(kInFlightWhys, member(object, "why"))};
}

// The members are read independently of each other but for one: the files in flight are worked out
// from the tree, the measurement and both drives, so they must come last.
RunRecord recordFrom(const json& stored) {
    RunRecord run;
    run.outcome = enumOf(kOutcomes, member(stored, "outcome"));
    run.failure = {enumOf(kSteps, member(member(stored, "failure"), "step")),
                   errnoOf(member(member(stored, "failure"), "errno")),
                   pathFrom(member(member(stored, "failure"), "path"))};
    run.sourceBytes = count(member(stored, "source_bytes"));
    run.sourceTree = countsFrom(member(stored, "source_tree"));  // none of a file, and of a run kept before folders
    // Like the sides and the read-back below, set only from an object: the null that encode writes
    // for a run without one leaves the optional empty.
    if (const json& measured = member(stored, "measurement"); measured.is_object())
        run.measurement = measurementFrom(measured);
    run.analysis = analysisFrom(member(stored, "analysis"));
    if (const json& sides = member(stored, "sides"); sides.is_object())
        run.sides = SidesAlone{measurementFrom(member(sides, "reading")), measurementFrom(member(sides, "writing")),
                               flagOf(member(sides, "after_copy"))};
    // enumOf takes null for the first value, which would name the source as the limit of a run
    // that has none stored; hence the test before it.
    if (const json& side = member(stored, "limited_by"); !side.is_null()) run.limitedBy = enumOf(kSides, side);
    if (const json& verified = member(stored, "verified"); verified.is_object()) {
        ReadBack back{.read = flagOf(member(verified, "read")),
                      .error = errnoOf(member(verified, "errno")),
                      .stopped = flagOf(member(verified, "stopped")),
                      .equal = flagOf(member(verified, "equal"))};
        // A first difference at 0 is the very first byte, so it must stay apart from null, which
        // is no position at all.
        if (const json& difference = member(verified, "first_difference"); !difference.is_null())
            back.firstDifference = count(difference);
        back.firstDifferentPath = pathFrom(member(verified, "first_different_path"));
        back.bytes = count(member(verified, "bytes"));
        back.seconds = figure(member(verified, "seconds"));
        run.verified = back;
    }
    // A note is a pair of code and text; an entry that is no array is passed over, not taken for
    // damage.
    for (const json& note : arrayOf(member(stored, "notes")))
        if (note.is_array()) run.notes.push_back({textOf(at(note, 0)), textOf(at(note, 1))});
    run.sameFileNamedTwice = flagOf(member(stored, "same_file_named_twice"));
    run.sourceFileSystem = optionalTextOf(member(stored, "source_file_system"));
    run.destinationFileSystem = optionalTextOf(member(stored, "destination_file_system"));
    run.sourceDrive = driveFrom(member(stored, "source_drive"));
    run.destinationDrive = driveFrom(member(stored, "destination_drive"));
    run.discarded = flagOf(member(stored, "discarded"));
    run.filesInFlight = inFlightFrom(stored, run);
    return run;
}

}  // namespace

// The same number that encode stores under "outcome", for use without the rest of the record.
int outcomeCode(Outcome outcome) { return codeOf(kOutcomes, outcome); }

// Parts a run may lack start as null and are replaced further down where it has them, so that a
// record written here has the same top-level members whatever the run held.
std::string encode(const RunRecord& run) {
    json notes = json::array();
    for (const RunNote& note : run.notes) notes.push_back({note.code, note.text});
    json stored = {{"outcome", outcomeCode(run.outcome)},
                   {"failure",
                    {{"step", codeOf(kSteps, run.failure.step)},
                     {"errno", run.failure.error},
                     {"path", pathOf(run.failure.path)}}},
                   {"source_bytes", run.sourceBytes},
                   {"source_tree", countsOf(run.sourceTree)},
                   {"measurement", nullptr},
                   {"analysis", analysisOf(run.analysis)},
                   {"sides", nullptr},
                   {"limited_by", run.limitedBy ? json(codeOf(kSides, *run.limitedBy)) : json(nullptr)},
                   {"verified", nullptr},
                   {"notes", notes},
                   {"same_file_named_twice", run.sameFileNamedTwice},
                   {"source_file_system", optionalText(run.sourceFileSystem)},
                   {"destination_file_system", optionalText(run.destinationFileSystem)},
                   {"source_drive", driveOf(run.sourceDrive)},
                   {"destination_drive", driveOf(run.destinationDrive)},
                   {"discarded", run.discarded},
                   {"files_in_flight", inFlightOf(run.filesInFlight)}};
    if (run.measurement) stored["measurement"] = measurementOf(*run.measurement);
    if (run.sides)
        stored["sides"] = {{"reading", measurementOf(run.sides->reading)},
                           {"writing", measurementOf(run.sides->writing)},
                           {"after_copy", run.sides->afterCopy}};
    if (const std::optional<ReadBack>& back = run.verified)
        stored["verified"] = {
            {"read", back->read},
            {"errno", back->error},
            {"stopped", back->stopped},
            {"equal", back->equal},
            {"first_difference", back->firstDifference ? json(*back->firstDifference) : json(nullptr)},
            {"first_different_path", pathOf(back->firstDifferentPath)},
            {"bytes", back->bytes},
            {"seconds", back->seconds}};
    // On one line, with text as UTF-8 and not as escapes. A text member with bytes that are not
    // UTF-8 would make dump throw; with `replace` it gets U+FFFD in their place. Names that went
    // through pathOf lose nothing by this, as such bytes are hexadecimal by now.
    return stored.dump(-1, ' ', false, json::error_handler_t::replace);
}

Result<RunRecord> decode(const std::string& stored, int version) {
    // A version above the program's own is refused unread, while a lower one goes through the same
    // readers as the newest, which fill in what it lacks.
    if (version < 1 || version > kRecordCodecVersion) return std::string(messages::damage::kRecordVersion);
    // With exceptions off, broken JSON comes back as a discarded value, which is no object and so
    // fails the next test, as does sound JSON such as [1].
    const json parsed = json::parse(stored, nullptr, false);
    if (!parsed.is_object()) return std::string(messages::damage::kRecord);
    // Damage is a std::exception too, so its handler must stand first, or its own message would
    // give way to the general one.
    try {
        return recordFrom(parsed);
    } catch (const Damage& damage) {
        return std::string(damage.what());
    } catch (const std::exception&) {  // a member of a type no check above foresaw
        return std::string(messages::damage::kRecordNumber);
    }
}

}  // namespace measure
