/*
 * Writes one run's record out as Prometheus text. metricsText picks the gauges the record has a
 * figure for, turns bits into bytes, and hands them to an Exposition, which renders the common
 * labels once and appends header and sample lines to a single string. runLabels supplies the run's
 * own labels from driveLabel and the file system's name, with invalid bytes already replaced.
 * Label names are written as given, so a name from elsewhere has to pass labelNameProblem before
 * it gets here, and a value has to pass isUtf8.
 */
#include "measure/report/record_metrics.h"

#include <algorithm>
#include <array>
#include <charconv>

#include <nlohmann/json.hpp>

namespace measure {
namespace {

using json = nlohmann::json;

// The gauges by name, with the # HELP line each has: the format's own descriptions, as fixed as
// the JSON's keys.
struct Gauge {
    const char* name;
    const char* help;
};
constexpr Gauge kRate{"transfer_speed_bytes_per_second", "Bytes per second of the copy, over its whole time."};
constexpr Gauge kDuration{"transfer_speed_duration_seconds", "Seconds the copy took."};
constexpr Gauge kCopied{"transfer_speed_copied_bytes", "Bytes the copy moved."};
constexpr Gauge kSustained{"transfer_speed_sustained_bytes_per_second",
                           "Bytes per second of the copy's last phase, or of the whole copy where it had one."};
constexpr Gauge kSlowest{"transfer_speed_slowest_second_bytes_per_second",
                         "Bytes per second over the copy's slowest second."};
constexpr Gauge kFiles{"transfer_speed_files", "Files a folder's copy made."};
constexpr Gauge kFilesRate{"transfer_speed_files_per_second",
                           "Files per second of a folder's copy, over its whole time."};
constexpr Gauge kStalls{"transfer_speed_stall_seconds", "Seconds in which the copy stood still, in all."};
constexpr Gauge kReadAlone{"transfer_speed_read_alone_bytes_per_second",
                           "Bytes per second of reading the source alone, before the copy."};
constexpr Gauge kWriteAlone{"transfer_speed_write_alone_bytes_per_second",
                            "Bytes per second of writing into the destination's folder alone, before the copy."};
constexpr Gauge kVerify{"transfer_speed_verify_equal", "1 where the copy read back equal to the source, 0 where not."};
constexpr Gauge kLink{"transfer_speed_link_bytes_per_second",
                      "Bytes per second of the link the end's drive is connected by, as negotiated."};
constexpr Gauge kSuccess{"transfer_speed_success",
                         "1 where the file was copied and measured (and read back equal where checked), else 0."};
constexpr Gauge kTimestamp{"transfer_speed_last_run_timestamp_seconds", "Unix time at which the run ended."};
constexpr Gauge kRuns{"transfer_speed_runs", "How many runs were measured; the figures are the median run's."};

// Names a caller's label may not have, since a series must not carry the same label twice. A label
// added to runLabels, or to a sample's `extra`, has to be added here too.
constexpr std::array<const char*, 6> kTakenNames{"job",          "instance",          "end",
                                                 "source_drive", "destination_drive", "destination_fs"};

// The shortest form that reads back as the same double; never in the locale's own digits.
std::string number(double value) {
    // The shortest form of a double takes at most 24 characters, so 32 always suffice and the
    // error code need not be looked at. The form may have an exponent: 125000000 becomes 1.25e+08,
    // which Prometheus reads as the same number.
    std::array<char, 32> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    return std::string(digits.data(), end);
}

// Plain ASCII ranges, not isalpha, whose answer depends on the locale and which is undefined for a
// negative char. A byte of a multi-byte UTF-8 character falls outside each range.
bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

// Invalid bytes as U+FFFD: a drive's names come from sysfs and the mount table, in any bytes.
std::string utf8(const std::string& text) {
    if (isUtf8(text)) return text;
    // Dumping with `replace` puts U+FFFD where the bytes are invalid; parsing the result takes off
    // the quotes and escapes that the dump added.
    return json::parse(json(text).dump(-1, ' ', false, json::error_handler_t::replace)).get<std::string>();
}

// With vendor "Maker", the models "X1" and "Maker X1" both give "Maker X1". An empty vendor counts
// as a prefix of every model, so the model then stands alone, without a leading space.
std::string diskLabel(const Disk& disk) {
    if (disk.vendor && disk.model)
        // Many models begin with their maker's name already.
        return disk.model->rfind(*disk.vendor, 0) == 0 ? *disk.model : *disk.vendor + " " + *disk.model;
    if (disk.model || disk.vendor) return disk.model ? *disk.model : *disk.vendor;
    // A disk that says neither (a virtual one): its fingerprint, which stays with the disk too.
    return disk.fingerprint.empty() ? std::string() : "disk " + disk.fingerprint;
}

// The slowest link under the end: the one a copy through it cannot outrun.
std::optional<double> linkBitsPerSecond(const std::optional<DriveEnd>& end) {
    // A speed of 0 counts as unknown and is skipped, or it would win as the slowest. Disks linked
    // at 10 and 5 Gbps give 5 Gbps; an end without a known link speed gives nothing, and so no
    // series.
    std::optional<double> slowest;
    if (!end) return slowest;
    for (const Disk& disk : end->disks)
        if (disk.link && disk.link->bitsPerSecond > 0 && (!slowest || disk.link->bitsPerSecond < *slowest))
            slowest = disk.link->bitsPerSecond;
    return slowest;
}

// Collects the text in the order of the calls. The format wants a metric's HELP and TYPE once,
// with its samples directly after them: gauge() does that for a single series, while several
// series need one family() followed by their sample() calls, with no other gauge between.
class Exposition {
public:
    explicit Exposition(const std::vector<MetricLabel>& labels) {
        // Joined once here and reused for each sample, so the order given is the order in every
        // series. Only the values are escaped; the names go in unchanged.
        for (const MetricLabel& label : labels)
            labels_ += (labels_.empty() ? "" : ",") + label.name + "=\"" + escapedLabelValue(label.value) + '"';
    }

    void gauge(const Gauge& gauge, double value) {
        family(gauge);
        sample(gauge, "", value);
    }
    void family(const Gauge& gauge) {
        // The help goes in unescaped, so a Gauge's help text must hold no backslash or line feed.
        text_ += std::string("# HELP ") + gauge.name + ' ' + gauge.help + "\n# TYPE " + gauge.name + " gauge\n";
    }
    // One series of the family: `extra` is its own label before the common ones, or empty.
    void sample(const Gauge& gauge, const std::string& extra, double value) {
        // With the common label a="1", the extra end="source" gives {end="source",a="1"}. Without
        // either, the braces are left out as well.
        std::string labels = extra;
        if (!labels_.empty()) labels += (labels.empty() ? "" : ",") + labels_;
        text_ += gauge.name;
        if (!labels.empty()) text_ += '{' + labels + '}';
        text_ += ' ' + number(value) + '\n';
    }
    // Callable only on an expiring object, because it moves the text out: nothing may be added
    // afterwards.
    std::string text() && { return std::move(text_); }

private:
    std::string labels_;
    std::string text_;
};

}  // namespace

// The first problem found is the one reported: "9a" is Malformed, "__x" Internal, "job" Taken.
// Case counts, so "Job" passes.
LabelNameProblem labelNameProblem(std::string_view name) {
    // The test for empty comes first because front() on an empty view is undefined.
    if (name.empty() || !isNameStart(name.front()) || !std::all_of(name.begin(), name.end(), isNameChar))
        return LabelNameProblem::Malformed;
    if (name.substr(0, 2) == "__") return LabelNameProblem::Internal;
    if (std::find(kTakenNames.begin(), kTakenNames.end(), name) != kTakenNames.end()) return LabelNameProblem::Taken;
    return LabelNameProblem::None;
}

// One pass over the input, so a backslash added as an escape is not escaped again: a"b becomes
// a\"b. Going byte by byte is sound in UTF-8, where no byte of a multi-byte character equals one
// of these three.
std::string escapedLabelValue(std::string_view value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '"')
            escaped += "\\\"";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

bool isUtf8(std::string_view text) {
    // The dump is run only for its exception: by default nlohmann's serializer is strict and
    // throws a type_error at invalid UTF-8.
    try {
        (void)json(std::string(text)).dump();
        return true;
    } catch (const json::type_error&) {
        return false;
    }
}

std::string driveLabel(const std::optional<DriveEnd>& end) {
    if (!end) return {};
    switch (end->kind) {
    case EndKind::Disks: {
        std::string label;
        // A disk without any name is passed over together with its separator, so disks A, unnamed
        // and B give "A + B".
        for (const Disk& disk : end->disks) {
            const std::string named = diskLabel(disk);
            if (!named.empty()) label += (label.empty() ? "" : " + ") + named;
        }
        return utf8(label);
    }
    case EndKind::Memory: return "memory";
    case EndKind::Fuse:
    case EndKind::Network: return utf8(end->detail);
    // These give the same empty label as an end that was not looked up.
    case EndKind::Overlay:
    case EndKind::Unknown: break;
    }
    return {};
}

// The three labels are present even when their value is empty, which Prometheus treats like a
// missing label.
std::vector<MetricLabel> runLabels(const RunRecord& run) {
    return {{"source_drive", driveLabel(run.sourceDrive)},
            {"destination_drive", driveLabel(run.destinationDrive)},
            // The mount's own type ("ext4") where the drive was looked up; else what the
            // program tells from the file system itself ("ext2/3/4").
            {"destination_fs", utf8(run.destinationDrive && !run.destinationDrive->fileSystem.empty()
                                        ? run.destinationDrive->fileSystem
                                        : run.destinationFileSystem.value_or(""))}};
}

std::string metricsText(const RunMetrics& metrics, const std::vector<MetricLabel>& labels) {
    Exposition out(labels);
    const RunRecord* run = metrics.figures;
    // True only with a run and a measurement, so the branches below may use `figures` without
    // testing it for null.
    const bool copied = run && run->measurement && run->measurement->copy.copied;
    // A copy too fast for the clock has its bytes and no rate. The gauges are the JSON's figures
    // over 8: at the clock's full resolution.
    const RunFigures* figures = run ? &run->figures : nullptr;
    if (copied && figures->shownBitsPerSecond && figures->bitsPerSecond) {
        // For example, 1,000,000,000 bits per second is written as 125,000,000 bytes per second.
        out.gauge(kRate, *figures->bitsPerSecond / 8);
        out.gauge(kDuration, figures->seconds);
        out.gauge(kCopied, double(figures->bytes));
        // Dereferenced without a test: sustainedBitsPerSecond() has to hold a value whenever
        // bitsPerSecond does.
        out.gauge(kSustained, *figures->sustainedBitsPerSecond() / 8);
        // Only a course long enough for phases has its seconds looked at.
        if (figures->slowestSecondBitsPerSecond) out.gauge(kSlowest, *figures->slowestSecondBitsPerSecond / 8);
        out.gauge(kStalls, figures->stalledSeconds);
        if (figures->tree) out.gauge(kFiles, double(figures->tree->files));
        if (figures->filesPerSecond) out.gauge(kFilesRate, *figures->filesPerSecond);
    } else if (copied) {
        out.gauge(kCopied, double(figures->bytes));
    }
    // Outside the branches above on purpose: the sides were measured apart from the copy, so their
    // rates stand even where the copy failed.
    if (run && run->sides) {
        if (const auto reading = aloneBitsPerSecond(run->sides->reading)) out.gauge(kReadAlone, *reading / 8);
        if (const auto writing = aloneBitsPerSecond(run->sides->writing)) out.gauge(kWriteAlone, *writing / 8);
    }
    // A check that was stopped has no verdict, and a 0 would read as a mismatch, so it gives no
    // gauge.
    if (run && run->verified && !run->verified->stopped) out.gauge(kVerify, run->verified->equal ? 1 : 0);
    if (run) {
        const std::optional<double> source = linkBitsPerSecond(run->sourceDrive),
                                    destination = linkBitsPerSecond(run->destinationDrive);
        // The header is written once for up to two series, and only if at least one follows. The
        // `end` label is what keeps the two apart.
        if (source || destination) out.family(kLink);
        if (source) out.sample(kLink, "end=\"source\"", *source / 8);
        if (destination) out.sample(kLink, "end=\"destination\"", *destination / 8);
    }
    // Written even when `figures` is null, so a run that failed early still shows up as a 0 with
    // its time.
    out.gauge(kSuccess, metrics.success ? 1 : 0);
    out.gauge(kTimestamp, metrics.endedAtSeconds);
    if (metrics.runs) out.gauge(kRuns, double(*metrics.runs));
    return std::move(out).text();
}

}  // namespace measure
