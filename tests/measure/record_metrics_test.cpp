// A run as Prometheus's text format: the escaping of label values, the rule for label names, the
// drive labels, the median run, and which gauges a run has.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "measure/report/record_metrics.h"

using namespace measure;

namespace {

// The samples of an exposition, "name{labels}" → value; the # lines checked on the way: every
// family has its HELP and its TYPE gauge before its first sample.
std::map<std::string, double> samplesOf(const std::string& text) {
    // Reads the text once, in order, so a header that comes after its first sample counts as
    // missing. The checks are EXPECTs: a bad line is reported with its text and reading goes on,
    // and the caller still gets a map.
    std::map<std::string, double> samples;
    // Header lines seen so far for each family: one for HELP and one for TYPE, so 2 when both are
    // there.
    std::map<std::string, int> described;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("# HELP ", 0) == 0) {
            // "# HELP " is 7 characters long, so the family's name runs from index 7 to the next
            // space; the help text after it is not looked at.
            ++described[line.substr(7, line.find(' ', 7) - 7)];
            continue;
        }
        if (line.rfind("# TYPE ", 0) == 0) {
            // The substring from the last space keeps that space, hence " gauge" with a leading
            // blank.
            EXPECT_EQ(line.substr(line.rfind(' ')), " gauge") << line;
            ++described[line.substr(7, line.find(' ', 7) - 7)];
            continue;
        }
        // Split at the last space, not the first, because a label value may hold spaces itself: in
        // x{source_drive="SanDisk Ultra"} 1 the first space is inside the quotes.
        const std::size_t space = line.rfind(' ');
        const std::string series = line.substr(0, space);
        // Without labels find gives npos and substr takes the whole series, so both forms lead to
        // the family's name. A family with no header gets a fresh 0 from operator[] and fails the
        // comparison instead of throwing.
        EXPECT_EQ(described[series.substr(0, series.find('{'))], 2) << line;
        samples[series] = std::stod(line.substr(space + 1));
    }
    return samples;
}

// Family names without their labels, each once. std::unique drops neighbours alone, which is
// enough here because the map's order puts the series of one family side by side. For series
// without labels the result is sorted too, and the tests that compare whole lists rely on that:
// they pass no labels.
std::vector<std::string> namesOf(const std::map<std::string, double>& samples) {
    std::vector<std::string> names;
    for (const auto& [series, value] : samples) names.push_back(series.substr(0, series.find('{')));
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// A copy that succeeded. The time is held twice, as seconds and as elapsed, and both are set from
// the one argument so that they agree; a test that writes to seconds alone leaves elapsed behind.
Measurement measured(std::uint64_t bytes, double seconds) {
    Measurement m;
    m.copy.copied = true;
    m.copy.bytes = bytes;
    m.seconds = seconds;
    // The cast is needed because a count of seconds in floating point does not convert to whole
    // nanoseconds by itself; it cuts off what is below one nanosecond.
    m.elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
    return m;
}

// 200 MB in 2 s: 100 MB/s, too short a course for phases.
RunRecord copiedRun() {
    // The figures are worked out from the record as it stands at the call. A test that then
    // changes the measurement or the analysis has to call figuresOf again, or the figures stay
    // those of 200 MB in 2 s.
    RunRecord run;
    run.measurement = measured(200'000'000, 2);
    run.figures = figuresOf(run);
    return run;
}

// A disk with neither vendor nor model, which leaves its fingerprint as the one thing a label can
// be made of.
Disk fingerprinted(const char* name, const char* fingerprint) {
    return {.name = name, .fingerprint = fingerprint, .bus = Bus::Virtio};
}

// A USB disk whose vendor, model and link can each be left out. Without a rate the disk has no
// link at all, which is not the same as a link at 0 bits per second.
Disk disk(const char* name, std::optional<std::string> vendor, std::optional<std::string> model,
          std::optional<double> linkBitsPerSecond = std::nullopt) {
    Disk d{.name = name, .vendor = std::move(vendor), .model = std::move(model), .bus = Bus::Usb};
    // The payload rate is set to 0.8 of the link's so that the two cannot be mistaken for each
    // other in a gauge: 480e6 bits/s is 6e7 bytes/s on the link but 4.8e7 of payload. The text is
    // the same whatever the rate.
    if (linkBitsPerSecond)
        d.link = Link{
            .bitsPerSecond = *linkBitsPerSecond, .payloadBitsPerSecond = *linkBitsPerSecond * 0.8, .text = "480 Mbps"};
    return d;
}

}  // namespace

// Backslash, double quote and line feed are the three characters escaped; a tab and characters
// beyond ASCII pass through unchanged.
TEST(RecordMetrics, LabelValuesEscapeOnlyWhatTheFormatAsksAndKeepUtf8) {
    const struct {
        const char* value;
        const char* escaped;
    } cases[] = {
        {"plain", "plain"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"C:\\temp\\", "C:\\\\temp\\\\"},
        {"two\nlines", "two\\nlines"},
        {"\\n", "\\\\n"},  // a backslash before an n is two characters, not a line feed
        {"転送先 ü €", "転送先 ü €"},
        {"tab\tstays", "tab\tstays"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(escapedLabelValue(c.value), c.escaped) << c.value;
    EXPECT_TRUE(isUtf8("転送先 ü €"));
    // The bytes 0xff and 0xfe occur nowhere in UTF-8, whatever stands around them.
    EXPECT_FALSE(isUtf8("\xff\xfe"));
    EXPECT_FALSE(isUtf8("\xe3\x81"));  // cut short
}

// The taken names are those that would collide: Prometheus puts job and instance on what it
// scrapes, runLabels gives the two drives and the file system, and the link gauge adds end. Two
// leading underscores are reported as Internal although the characters are well formed; a single
// one is accepted.
TEST(RecordMetrics, LabelNamesFollowPrometheusAndLeaveTheProgramsOwnAlone) {
    const struct {
        const char* name;
        LabelNameProblem problem;
    } cases[] = {
        {"site", LabelNameProblem::None},
        {"Site_2", LabelNameProblem::None},
        {"_private", LabelNameProblem::None},
        {"a", LabelNameProblem::None},
        {"", LabelNameProblem::Malformed},
        {"2nd", LabelNameProblem::Malformed},
        {"rack-1", LabelNameProblem::Malformed},
        {"rack.1", LabelNameProblem::Malformed},
        {"räck", LabelNameProblem::Malformed},
        {"with space", LabelNameProblem::Malformed},
        {"__name__", LabelNameProblem::Internal},
        {"__x", LabelNameProblem::Internal},
        {"job", LabelNameProblem::Taken},
        {"instance", LabelNameProblem::Taken},
        {"end", LabelNameProblem::Taken},
        {"source_drive", LabelNameProblem::Taken},
        {"destination_drive", LabelNameProblem::Taken},
        {"destination_fs", LabelNameProblem::Taken},
        {"Job", LabelNameProblem::None},  // names are case-sensitive
    };
    for (const auto& c : cases) EXPECT_EQ(labelNameProblem(c.name), c.problem) << '"' << c.name << '"';
}

// What stays when the stick moves to another port: vendor and model, never the link or the name.
TEST(RecordMetrics, DriveLabelsNameTheDriveNotWhereItIsPlugged) {
    // The cases go down the choices for a disk: vendor and model, the model alone where it already
    // begins with the vendor, whichever of the two is known, then "disk" and the fingerprint, and
    // last an empty label. Several disks are joined with " + ". A share is labelled by its detail,
    // not by the server and share parsed from it, and a byte that is not UTF-8 becomes U+FFFD (ef
    // bf bd).
    const struct {
        const char* what;
        std::optional<DriveEnd> end;
        const char* label;
    } cases[] = {
        {"not looked at", std::nullopt, ""},
        {"a disk", DriveEnd{.kind = EndKind::Disks, .disks = {disk("sdb", "SanDisk", "Ultra", 480e6)}},
         "SanDisk Ultra"},
        {"a model that names its maker",
         DriveEnd{.kind = EndKind::Disks, .disks = {disk("sdb", "Samsung", "Samsung SSD 870")}}, "Samsung SSD 870"},
        {"a disk known by its name alone", DriveEnd{.kind = EndKind::Disks, .disks = {disk("vdb", {}, {})}}, ""},
        {"a disk that names neither maker nor model",
         DriveEnd{.kind = EndKind::Disks, .disks = {fingerprinted("vda", "54a7d0b1312a8e2d")}},
         "disk 54a7d0b1312a8e2d"},
        {"two disks", DriveEnd{.kind = EndKind::Disks, .disks = {disk("sda", {}, "WDC WD40"), disk("sdb", "ATA", {})}},
         "WDC WD40 + ATA"},
        {"memory", DriveEnd{.kind = EndKind::Memory, .fileSystem = "tmpfs"}, "memory"},
        {"a FUSE program", DriveEnd{.kind = EndKind::Fuse, .fileSystem = "fuse.bindfs", .detail = "bindfs"}, "bindfs"},
        // Its source as the mount table gives it, whatever the drive line makes of it: a fleet's
        // series are matched by it.
        {"a share",
         DriveEnd{.kind = EndKind::Network,
                  .fileSystem = "nfs4",
                  .detail = "nas:/export",
                  .share =
                      ShareFacts{
                          .server = "nas", .share = "/export", .protocol = "NFS 4.2", .rsize = 1048576, .nconnect = 4}},
         "nas:/export"},
        {"an sshfs share",
         DriveEnd{.kind = EndKind::Network,
                  .fileSystem = "fuse.sshfs",
                  .detail = "me@nas:/srv",
                  .share = ShareFacts{.server = "nas", .share = "/srv"}},
         "me@nas:/srv"},
        {"a share named in other bytes", DriveEnd{.kind = EndKind::Network, .detail = "nas:/\xff"},
         "nas:/\xef\xbf\xbd"},
        {"nothing found", DriveEnd{.kind = EndKind::Unknown, .fileSystem = "ext4"}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(driveLabel(c.end), c.label) << c.what;

    // The source drive is left unset on purpose: its label must still be there, with an empty
    // value, so that the set of label names does not vary with what was found.
    RunRecord run;
    run.destinationDrive = DriveEnd{.kind = EndKind::Memory, .fileSystem = "tmpfs"};
    run.destinationFileSystem = "tmpfs (the program's own name)";  // the mount's type goes first
    const std::vector<MetricLabel> labels = runLabels(run);
    // An ASSERT, since the lines below index the three labels and would read past the end of a
    // shorter list.
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].name + "=" + labels[0].value, "source_drive=");
    EXPECT_EQ(labels[1].name + "=" + labels[1].value, "destination_drive=memory");
    EXPECT_EQ(labels[2].name + "=" + labels[2].value, "destination_fs=tmpfs");
}

// A run that has no record (nullptr) and one whose copy failed must give the same text, to the
// byte. Comparing the whole text also fixes the order of the families and of the labels, the
// escaped quotes in the site, the empty value kept as "", and a timestamp written out in full with
// its fraction rather than with an exponent.
TEST(RecordMetrics, AFailedRunHasOnlyItsSuccessAndTimeUnderItsLabels) {
    RunRecord failed;
    failed.outcome = Outcome::CopyFailed;
    failed.failure = {CopyStep::Transfer, 5};
    failed.measurement = Measurement{};  // reached the copy, which moved nothing
    const std::vector<MetricLabel> labels{{"source_drive", ""}, {"site", "lab \"A\""}};
    // The element type is spelled out because a bare list of nullptr and &failed has no common
    // type to deduce.
    for (const RunRecord* run : std::vector<const RunRecord*>{nullptr, &failed}) {
        EXPECT_EQ(metricsText({.figures = run, .success = false, .endedAtSeconds = 1734768000.5}, labels),
                  "# HELP transfer_speed_success 1 where the file was copied and measured (and read back equal where "
                  "checked), else 0.\n"
                  "# TYPE transfer_speed_success gauge\n"
                  "transfer_speed_success{source_drive=\"\",site=\"lab \\\"A\\\"\"} 0\n"
                  "# HELP transfer_speed_last_run_timestamp_seconds Unix time at which the run ended.\n"
                  "# TYPE transfer_speed_last_run_timestamp_seconds gauge\n"
                  "transfer_speed_last_run_timestamp_seconds{source_drive=\"\",site=\"lab \\\"A\\\"\"} 1734768000.5\n");
    }
    // A copy too fast for the clock still says what it moved.
    RunRecord tooFast = copiedRun();
    // With 0 seconds there is no rate to give, so the rate, sustained, duration and stall gauges
    // are all missing, while the bytes copied remain.
    tooFast.outcome = Outcome::ZeroTime;
    tooFast.measurement->seconds = 0;
    // Worked out again after the time was cleared; otherwise the record would keep the figures of
    // the 2 s copy it was made from.
    tooFast.figures = figuresOf(tooFast);
    EXPECT_EQ(namesOf(samplesOf(metricsText({.figures = &tooFast}, {}))),
              (std::vector<std::string>{"transfer_speed_copied_bytes", "transfer_speed_last_run_timestamp_seconds",
                                        "transfer_speed_success"}));
}

TEST(RecordMetrics, TheCopysFiguresInBytesAndSeconds) {
    // One phase: the sustained rate is the copy's own; too short to have a slowest second.
    const RunRecord shortCopy = copiedRun();
    auto samples = samplesOf(metricsText({.figures = &shortCopy, .success = true, .endedAtSeconds = 5}, {}));
    // The whole map is compared, so an extra gauge fails as well as a missing one. 2e8 bytes in 2
    // s make 1e8 bytes/s, and a copy without stalls reports 0 stalled seconds instead of leaving
    // the gauge out.
    EXPECT_EQ(samples, (std::map<std::string, double>{{"transfer_speed_bytes_per_second", 1e8},
                                                      {"transfer_speed_duration_seconds", 2},
                                                      {"transfer_speed_copied_bytes", 2e8},
                                                      {"transfer_speed_sustained_bytes_per_second", 1e8},
                                                      {"transfer_speed_stall_seconds", 0},
                                                      {"transfer_speed_success", 1},
                                                      {"transfer_speed_last_run_timestamp_seconds", 5}}));

    // Two phases, the later the slower, and two stalls.
    RunRecord changing = copiedRun();
    // 1e9 bytes in 10 s keep the overall rate at 1e8 bytes/s, which differs from the rate of
    // either phase below.
    changing.measurement = measured(1'000'000'000, 10);
    // The phases are in bits and the gauges in bytes: 4e8 / 8 = 5e7 bytes/s is the sustained rate
    // expected, against 1.5e8 for the first phase. The slowest second is 8e6 / 8 = 1e6.
    changing.analysis.phases = {{.bitsPerSecond = 1.2e9}, {.bitsPerSecond = 4e8}};
    changing.analysis.slowest = {.fromSeconds = 6, .bitsPerSecond = 8e6};
    // The stalls last 1.5 s and 1 s, and the gauge holds their sum, 2.5.
    changing.analysis.stalls = {{.fromSeconds = 6, .toSeconds = 7.5}, {.fromSeconds = 8, .toSeconds = 9}};
    changing.figures = figuresOf(changing);
    samples = samplesOf(metricsText({.figures = &changing, .success = true}, {{"site", "lab"}}));
    EXPECT_EQ(samples["transfer_speed_bytes_per_second{site=\"lab\"}"], 1e8);
    EXPECT_EQ(samples["transfer_speed_sustained_bytes_per_second{site=\"lab\"}"], 5e7);
    EXPECT_EQ(samples["transfer_speed_slowest_second_bytes_per_second{site=\"lab\"}"], 1e6);
    EXPECT_EQ(samples["transfer_speed_stall_seconds{site=\"lab\"}"], 2.5);
    // Asked with count, because operator[] would insert the missing series and return 0, which
    // looks like a sample of that value.
    EXPECT_EQ(samples.count("transfer_speed_runs{site=\"lab\"}"), 0u);
    // Repeated runs say how many.
    samples = samplesOf(metricsText({.figures = &changing, .success = true, .runs = 3}, {}));
    EXPECT_EQ(samples["transfer_speed_runs"], 3);
}

TEST(RecordMetrics, EachSideAloneTheReadBackAndTheLinksOnlyWhereTheRunHasThem) {
    // Kept in alphabetical order, since it is compared directly with what namesOf returns; a new
    // name has to go in at its sorted place.
    const std::vector<std::string> always{
        "transfer_speed_bytes_per_second",           "transfer_speed_copied_bytes",  "transfer_speed_duration_seconds",
        "transfer_speed_last_run_timestamp_seconds", "transfer_speed_stall_seconds", "transfer_speed_success",
        "transfer_speed_sustained_bytes_per_second"};
    // Takes its list by value and sorts the union, so callers may name the extra gauges in any
    // order.
    const auto with = [&](std::vector<std::string> more) {
        more.insert(more.end(), always.begin(), always.end());
        std::sort(more.begin(), more.end());
        return more;
    };
    const RunRecord plain = copiedRun();
    EXPECT_EQ(namesOf(samplesOf(metricsText({.figures = &plain}, {}))), always);

    RunRecord split = copiedRun();
    // The same bytes in 1 s and in 4 s give 2e8 and 5e7 bytes/s, so swapping the two sides would
    // show.
    split.sides = SidesAlone{.reading = measured(200'000'000, 1), .writing = measured(200'000'000, 4)};
    auto samples = samplesOf(metricsText({.figures = &split}, {}));
    EXPECT_EQ(namesOf(samples),
              with({"transfer_speed_read_alone_bytes_per_second", "transfer_speed_write_alone_bytes_per_second"}));
    EXPECT_EQ(samples["transfer_speed_read_alone_bytes_per_second"], 2e8);
    EXPECT_EQ(samples["transfer_speed_write_alone_bytes_per_second"], 5e7);
    split.sides->writing.copy.copied = false;  // writing alone failed: reading alone still stands
    EXPECT_EQ(namesOf(samplesOf(metricsText({.figures = &split}, {}))),
              with({"transfer_speed_read_alone_bytes_per_second"}));

    // Once the copy has been read back the gauge is there either way, and its value tells equal
    // from different.
    for (const bool equal : {true, false}) {
        RunRecord verified = copiedRun();
        verified.verified = ReadBack{};
        verified.verified->read = true;
        verified.verified->equal = equal;
        samples = samplesOf(metricsText({.figures = &verified}, {}));
        EXPECT_EQ(namesOf(samples), with({"transfer_speed_verify_equal"}));
        EXPECT_EQ(samples["transfer_speed_verify_equal"], equal ? 1 : 0);
    }
    // A read-back that was stopped has no verdict, so the gauge is left out: a 0 would say that
    // the copy differs.
    RunRecord stopped = copiedRun();
    stopped.verified = ReadBack{};
    stopped.verified->stopped = true;  // neither equal nor different
    EXPECT_EQ(namesOf(samplesOf(metricsText({.figures = &stopped}, {}))), always);

    // A link on one end, none known on the other; of two disks, the slower link.
    RunRecord linked = copiedRun();
    linked.sourceDrive = DriveEnd{.kind = EndKind::Disks, .disks = {disk("sdb", "SanDisk", "Ultra", 480e6)}};
    linked.destinationDrive = DriveEnd{.kind = EndKind::Disks, .disks = {disk("vda", {}, {})}};
    samples = samplesOf(metricsText({.figures = &linked}, {{"site", "x"}}));
    // 480e6 / 8 = 6e7, the link's own rate and not its payload's. The end label stands before the
    // run's labels in the series, and the text of the key has to match that order.
    EXPECT_EQ(samples["transfer_speed_link_bytes_per_second{end=\"source\",site=\"x\"}"], 6e7);
    EXPECT_EQ(samples.count("transfer_speed_link_bytes_per_second{end=\"destination\",site=\"x\"}"), 0u);
    // The slower of the two counts: 1.5e9 / 8 = 1.875e8 bytes/s, where the faster disk would give
    // 7.5e8.
    linked.destinationDrive =
        DriveEnd{.kind = EndKind::Disks, .disks = {disk("sda", {}, "A", 6e9), disk("sdc", {}, "B", 1.5e9)}};
    samples = samplesOf(metricsText({.figures = &linked}, {}));
    EXPECT_EQ(samples["transfer_speed_link_bytes_per_second{end=\"destination\"}"], 1.875e8);
}

TEST(RecordMetrics, TheMedianRunIsOneOfTheRunsTheSlowerMiddleOfAnEvenCount) {
    // Runs of equal size that differ in time alone, so a longer time means a lower rate.
    const auto runsAt = [](std::vector<double> seconds) {
        std::vector<RunRecord> runs;
        for (const double s : seconds) {
            RunRecord run;
            run.measurement = measured(100'000'000, s);
            run.figures = figuresOf(run);
            runs.push_back(run);
        }
        return runs;
    };
    EXPECT_EQ(medianRun({}), nullptr);
    const std::vector<RunRecord> three = runsAt({1, 4, 2});
    // The result points into the vector passed in, which is why the runs are held in a named
    // variable, and its index refers to the order they were made in: sorted, the times are 1, 2
    // and 4, and the 2 s run stands at index 2.
    EXPECT_EQ(medianRun(three), &three[2]);
    const std::vector<RunRecord> four = runsAt({1, 4, 2, 3});
    EXPECT_EQ(medianRun(four), &four[3]);  // 3 s is slower than the other middle run's 2 s
    const std::vector<RunRecord> one = runsAt({5});
    EXPECT_EQ(medianRun(one), &one[0]);
}
