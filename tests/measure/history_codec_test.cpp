// Each kind of run kept in a real history and read back: what the codec gives back prints the
// same lines and the same JSON as the run did, and the next copy is compared with the rate the
// first one printed.
#include <gtest/gtest.h>

#include "measure/course/phases.h"
#include "measure/history/comparison.h"
#include "measure/history/history.h"
#include "measure/history/record_codec.h"
#include "measure/history/run_history.h"
#include "measure/history/stored_record.h"
#include "measure/report/record_json.h"
#include "measure/report/record_lines.h"
#include "measure/run/run_figures.h"
#include "measure/text/amount_text.h"
#include "support/temp_dir.h"

using namespace measure;
using namespace testsupport;

namespace {

// 1,048,576 bytes. The courses below move in whole steps of it, so their byte counts stay round.
constexpr std::uint64_t kMib = 1 << 20;

// The destination copy() gives a run unless a case replaces it. Its link, the devices it is
// reached through and its image are filled in as well, so a run that uses it takes these nested
// parts through the codec too.
DriveEnd stick() {
    Disk disk{.name = "sdc",
              .vendor = "Acme",
              .model = "Stick 3",
              .fingerprint = "c0ffee",
              .bus = Bus::Usb,
              .rotational = false,
              .removable = true,
              .capacityBytes = 64'000'000'000};
    disk.link = Link{.bitsPerSecond = 480e6,
                     .maxBitsPerSecond = 5e9,
                     .payloadBitsPerSecond = 384e6,
                     .text = "480 Mbps",
                     .usb3DeviceOnUsb2 = true,
                     .narrowed = true};
    disk.through = {"sdc1", "dm-0 (secret)"};
    disk.image = "/var/tmp/fs.img";  // named in the lines, so kept with the drive
    return {.kind = EndKind::Disks, .disks = {disk}, .fileSystem = "ext4"};
}
// The source copy() gives a run. It names few fields and has no link, so beside stick() each
// default run holds one sparse and one full drive.
DriveEnd ssd() {
    return {.kind = EndKind::Disks,
            .disks = {{.name = "nvme0n1", .fingerprint = "5ad", .bus = Bus::Nvme}},
            .fileSystem = "xfs"};
}

// A copy of `bytes` whose course runs at `rate` bytes a second, then at a quarter of it for the
// second half of its time: points a quarter second apart, each exact in the stored 32-bit form.
RunRecord copy(std::uint64_t bytes, double seconds, std::int64_t elapsedNs) {
    // A case starts from this finished copy and changes only what makes it different, so whatever
    // a case leaves alone is still that of a successful copy from ssd() to stick().
    RunRecord run{.outcome = Outcome::Copied, .sourceBytes = bytes, .sourceDrive = ssd(), .destinationDrive = stick()};
    // The two times are given apart because they may differ: seconds is the shown time and elapsed
    // the clock's full resolution, such as 8 s and 8.0004 s in the first case.
    run.measurement = Measurement{.seconds = seconds, .elapsed = std::chrono::nanoseconds(elapsedNs)};
    CopyResult& copied = run.measurement->copy;
    copied = {.copied = true,
              .method = CopyMethod::Sendfile,
              .fallbacks = {{CopyMethod::Splice, 22}},
              .windowed = true,
              .bytes = bytes,
              .onDrive = bytes,
              .device = 2049,
              .inode = 77,
              .stamp = CopyStamp{.birth = FileTime{1767000000, 5}, .modified = FileTime{1767000004, 999999999}}};
    // Four steps a second and a point at both ends: 8 s gives 32 steps and 33 points. seconds must
    // be at least 0.25, or there are no steps and the share below divides zero by zero.
    const int points = int(seconds * 4);
    for (int point = 0; point <= points; ++point) {
        const double share = double(point) / points;
        // The first half of the time brings 0.8 of the bytes (0.5 * 1.6) and the second half the
        // other 0.2 (0.5 * 0.4), so the course ends at exactly 1 and shows two rates, one four
        // times the other.
        const double done = share <= 0.5 ? share * 1.6 : 0.8 + (share - 0.5) * 0.4;
        // Cut down to a whole MiB: for 64 MiB in 8 s, point 1 has done 0.05, which is 3.2 MiB and
        // is kept as 3; the halfway point has 51.2 and is kept as 51.
        run.measurement->course.push_back({point * 0.25, std::uint64_t(done * double(bytes / kMib)) * kMib});
    }
    // Worked out from the finished course, so it has to come after the loop. A case that edits the
    // course afterwards must analyse it again, as "stalls" does.
    run.analysis = analyseCourse(run.measurement->course);
    // Held by the run itself, apart from the names within the drives. The destination's differs
    // from its drive's "ext4", so reading one back in place of the other would change the value.
    run.sourceFileSystem = "xfs";
    run.destinationFileSystem = "ext2/3/4";
    return run;
}

// One side measured alone, with no course or analysis. The integer division cuts the clock to
// whole milliseconds before it becomes seconds: 1'250'000'000 ns is 1250 ms, then 1.25 s.
Measurement side(std::uint64_t bytes, std::int64_t elapsedNs) {
    Measurement alone{.seconds = double(elapsedNs / 1'000'000) / 1000, .elapsed = std::chrono::nanoseconds(elapsedNs)};
    alone.copy = {.copied = true, .method = CopyMethod::ReadWrite, .bytes = bytes};
    return alone;
}

// Throws instead of asserting, since gtest's ASSERT macros cannot be used in a function that
// returns a value. The exception fails the calling test with the history's own message.
History opened(const std::string& path) {
    Result<History> history = History::open(path);
    if (!history) throw std::runtime_error(history.error());
    return std::move(*history);
}

}  // namespace

// Each run goes through record(), find() and storedRecord(), and is then compared by what the
// reports print of it. The cases share one history file, so each later one is also read from among
// the rows of those before it.
TEST(HistoryCodec, EachKindOfRunReadBackPrintsTheSameLinesAndJson) {
    const struct Case {
        const char* kind;
        RunRecord run;
    } cases[] = {
        {"copied, two phases", copy(64 * kMib, 8, 8'000'400'000)},
        {"failed while moving data",
         [] {
             RunRecord run = copy(64 * kMib, 2, 2'000'100'000);
             run.outcome = Outcome::CopyFailed;
             // The step and the error number stand both here and in the copy's result below, and
             // the two are kept in agreement.
             run.failure = {CopyStep::Flush, 28};
             // Replaces the whole result, so the stamp, the fallback, the device and the inode
             // from copy() fall back to their defaults. The course and its analysis stay those of
             // the full 64 MiB.
             run.measurement->copy = {
                 .method = CopyMethod::Splice, .failedStep = CopyStep::Flush, .error = 28, .bytes = 40 * kMib};
             return run;
         }()},
        {"stopped",
         [] {
             RunRecord run = copy(64 * kMib, 1, 1'000'900'000);
             run.outcome = Outcome::Stopped;
             // No method is named here, so a result without one is read back too.
             run.measurement->copy = {.failedStep = CopyStep::Stopped, .bytes = 3 * kMib};
             return run;
         }()},
        {"--split",
         [] {
             RunRecord run = copy(64 * kMib, 4, 4'000'000'001);
             run.sides = SidesAlone{side(64 * kMib, 1'250'000'000), side(64 * kMib, 3'900'000'000), false};
             // Set by hand to agree with the sides above: the destination alone took 3.9 s, the
             // source alone 1.25 s.
             run.limitedBy = LimitingSide::Destination;
             return run;
         }()},
        {"--split, a side that failed, measured after the copy",
         [] {
             RunRecord run = copy(64 * kMib, 4, 4'000'000'001);
             // Only the step and the error are set, so this side has neither bytes nor a course.
             // limitedBy is left unset as well, unlike in the case before.
             Measurement failed;
             failed.copy = {.failedStep = CopyStep::CreateDestination, .error = 13};
             run.sides = SidesAlone{side(64 * kMib, 1'250'000'000), failed, true};
             return run;
         }()},
        {"--verify, equal",
         [] {
             RunRecord run = copy(64 * kMib, 4, 4'000'000'001);
             run.verified = ReadBack{.read = true, .equal = true, .bytes = 64 * kMib, .seconds = 0.75};
             return run;
         }()},
        {"--verify, different",
         [] {
             RunRecord run = copy(64 * kMib, 4, 4'000'000'001);
             run.outcome = Outcome::Mismatch;
             run.verified =
                 ReadBack{.read = true, .equal = false, .firstDifference = 12345, .bytes = 64 * kMib, .seconds = 0.5};
             return run;
         }()},
        {"--verify, stopped",
         [] {
             RunRecord run = copy(64 * kMib, 4, 4'000'000'001);
             // Neither read nor equal is set: the reading ended after 5 of the 64 MiB. The outcome
             // stays Copied, as the copy itself was complete.
             run.verified = ReadBack{.stopped = true, .bytes = 5 * kMib, .seconds = 0.125};
             return run;
         }()},
        {"--discard",
         [] {
             RunRecord run = copy(64 * kMib, 4, 4'000'000'001);
             run.discarded = true;
             // copy() filled in 2049 and 77; both are cleared so that this run names no file at
             // its destination.
             run.measurement->copy.device = 0;
             run.measurement->copy.inode = 0;
             return run;
         }()},
        {"stalls",
         [] {
             RunRecord run = copy(64 * kMib, 6, 6'000'000'000);
             // Nothing reported from 1.75 s to 3.75 s, and nothing brought by then.
             std::vector<CoursePoint>& course = run.measurement->course;
             // Six seconds make 25 points. Taking out indexes 8 to 14 removes 2.0 s to 3.5 s, so
             // the point at 3.75 s moves down to index 8, right after the one at 1.75 s.
             course.erase(course.begin() + 8, course.begin() + 15);
             // Without this the point at 3.75 s would still hold 54 MiB. It is set to the 29 MiB
             // of 1.75 s, which leaves the course never falling, as the next point, at 4 s, holds
             // 55 MiB.
             course[8].bytes = course[7].bytes;
             // The analysis from copy() was made before the gap was cut and knows nothing of it.
             run.analysis = analyseCourse(course);
             // Guards the case itself: if the analysis found no stall here, the comparison below
             // would pass without a stall ever having been stored.
             if (run.analysis.stalls.empty()) throw std::logic_error("no stall in the course");
             return run;
         }()},
        {"notes, the same file named twice",
         [] {
             RunRecord run = copy(64 * kMib, 4, 4'000'000'001);
             // The texts mix Japanese with a percent sign, and both must come back unchanged. Two
             // notes are given, so their order counts too.
             run.notes = {{"sparse_source", "転送元ファイルの 40 % は穴です"},
                          {"network_destination", "転送先はネットワーク上です"}};
             run.sameFileNamedTwice = true;
             return run;
         }()},
        {"drives without disks, and none",
         [] {
             // Half a second gives just three points: 0, 6 and 8 MiB.
             RunRecord run = copy(8 * kMib, 0.5, 500'000'000);
             run.sourceDrive = DriveEnd{.kind = EndKind::Memory, .fileSystem = "tmpfs"};
             run.destinationDrive = DriveEnd{.kind = EndKind::Network,
                                             .fileSystem = "cifs",
                                             .detail = "//nas/share",
                                             .share = ShareFacts{.server = "nas",
                                                                 .share = "share",
                                                                 .protocol = "SMB 3.1.1",
                                                                 .address = "10.0.0.2",
                                                                 .cache = "loose",
                                                                 .rsize = 4194304,
                                                                 .wsize = 1048576,
                                                                 .nconnect = 2,
                                                                 .sync = true}};
             return run;
         }()},
        {"no drive looked up",
         [] {
             RunRecord run = copy(8 * kMib, 0.5, 500'000'000);
             run.sourceDrive = DriveEnd{.kind = EndKind::Fuse, .fileSystem = "fuse.bindfs", .detail = "bindfs"};
             // An absent drive, as distinct from one that is there without disks as in the case
             // before. The source's file system is cleared too, while the destination's keeps the
             // name copy() gave it.
             run.destinationDrive.reset();
             run.sourceFileSystem.reset();
             return run;
         }()},
    };
    TempDir dir;
    // Declared after the folder, so it is destroyed first and the database is closed before its
    // folder goes.
    History history = opened(dir / "history.sqlite3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The cases are const, and the figures still have to be filled in, so each run is worked
        // on as a copy.
        RunRecord run = c.run;
        run.figures = figuresOf(run);  // as the run sets them when it ends
        const Result<std::int64_t> id = history.record(run, {.sourcePath = "in", .destinationPath = "/out"});
        ASSERT_TRUE(id) << id.error();
        const Result<std::optional<StoredRun>> found = history.find(*id);
        // Two layers to get through: the lookup itself may fail, or it may succeed and find no
        // row.
        ASSERT_TRUE(found && *found);
        const StoredRun& stored = **found;
        // Checked before decoding, so that a record the history could not make sense of fails with
        // its reason and not as a difference in the lines.
        ASSERT_FALSE(stored.damaged) << *stored.damaged;
        const RunRecord back = storedRecord(stored);
        EXPECT_EQ(runLines(back), runLines(run));
        EXPECT_EQ(recordJson(back).dump(1), recordJson(run).dump(1));
        // Compared directly, to the nanosecond: the modified time's 999999999 would show any
        // rounding on the way.
        EXPECT_EQ(back.measurement->copy.stamp, run.measurement->copy.stamp);
        // The figures in their columns are the run's own.
        const RunFigures figures = figuresOf(run);
        EXPECT_EQ(stored.figures.shownBitsPerSecond, figures.shownBitsPerSecond);
        EXPECT_EQ(stored.figures.bitsPerSecond, figures.bitsPerSecond);
        EXPECT_EQ(stored.figures.shownSustainedBitsPerSecond(), figures.shownSustainedBitsPerSecond());
        EXPECT_EQ(stored.figures.stalledSeconds, figures.stalledSeconds);
        // And the listing reads the same record.
        const Result<std::vector<StoredRun>> listed = history.last(1);
        // The earlier cases' rows are in the same file, so a listing of one must give the newest,
        // which is the run just recorded.
        ASSERT_TRUE(listed && listed->size() == 1);
        EXPECT_EQ(runLines(storedRecord(listed->front())), runLines(run));
    }
}

// The comparison line says the rate the earlier copy printed: over its shown time, not over the
// clock's full resolution (1 s shown, 1.0009 s at full resolution).
TEST(HistoryCodec, TheNextCopyIsComparedWithTheRateTheFirstPrinted) {
    TempDir dir;
    History history = opened(dir / "history.sqlite3");
    RunRecord first = copy(64 * kMib, 1, 1'000'900'000);
    first.figures = figuresOf(first);
    // The time is fixed here so that the expected line below can name it.
    ASSERT_TRUE(history.record(first, {.atUtc = "2026-12-20T12:00:00Z"}));
    // Looked up by the keys of both ends and by the size, all three as the first run had them, so
    // exactly that run should come back.
    const Result<std::vector<EarlierRun>> earlier =
        history.sameDrives(endKey(first.sourceDrive), endKey(first.destinationDrive), 64 * kMib);
    ASSERT_TRUE(earlier && earlier->size() == 1);
    // The second copy is given the first one's shown rate, so the change has to come out as +0 %.
    // Were the earlier rate taken over the full clock, the two would differ.
    const std::optional<Comparison> comparison = compareWith(*earlier, *figuresOf(first).shownBitsPerSecond);
    ASSERT_TRUE(comparison);
    const std::string printed = rateText(*figuresOf(first).shownBitsPerSecond);
    // 64 MiB over 1 s is about 536.9 million bits a second, over 1.0009 s about 536.4 million. If
    // both gave the same text, the check below could not tell which rate was used.
    ASSERT_NE(printed, rateText(*figuresOf(first).bitsPerSecond));  // the two clocks tell apart here
    EXPECT_EQ(comparisonLines(*comparison).front(),
              "前回 (" + localTimeText("2026-12-20T12:00:00Z") + "): " + printed + " → 今回 +0 %");
}

// A folder's run read back whole: its counts as walked and as copied, the entry it failed or
// differed at and where an old tree was left, each name byte for byte however little of it is
// UTF-8; and the codes of the steps kept before folders are as they were.
TEST(HistoryCodec, AFoldersRunKeepsItsCountsAndItsNamesByteForByte) {
    // Differs from the copied counts below in files (1200 against 1199), in bytes (7 more) and in
    // the three counts of what was skipped or hard linked, so that swapping the two sets would be
    // noticed.
    const TreeCounts walked{.files = 1200,
                            .folders = 31,
                            .links = 4,
                            .bytes = 64 * kMib,
                            .skipped = 2,
                            .hardLinked = 3,
                            .mountsSkipped = 1};
    // Takes the run by value and hands back the changed one, so it can wrap copy() directly. It
    // sets no failure or outcome; each case adds its own.
    const auto tree = [&](RunRecord run) {
        run.sourceTree = walked;
        run.measurement->copy.tree = TreeCounts{.files = 1199, .folders = 31, .links = 4, .bytes = 64 * kMib - 7};
        return run;
    };
    const struct Case {
        const char* kind;
        RunRecord run;
    } cases[] = {
        {"an old tree exchanged, some of it left",
         [&] {
             RunRecord run = tree(copy(64 * kMib, 4, 4'000'000'001));
             run.measurement->copy.exchanged = true;
             // The literal is split because a hex escape takes every hex digit that follows:
             // joined up, \x01 and 1 would be read as \x011. The byte \xff can occur nowhere in
             // UTF-8.
             run.measurement->copy.oldLeft =
                 ".transfer-speed-old-\xff\x01"
                 "1";
             return run;
         }()},
        {"moved aside, then failed to replace",
         [&] {
             RunRecord run = tree(copy(64 * kMib, 2, 2'000'100'000));
             run.outcome = Outcome::CopyFailed;
             run.failure = {CopyStep::Replace, 16, "\xe3\x81"};  // half a character
             run.measurement->copy.failedStep = CopyStep::Replace;
             run.measurement->copy.movedAside = true;
             return run;
         }()},
        {"a folder it could not read",
         [&] {
             RunRecord run = tree(copy(64 * kMib, 2, 2'000'100'000));
             run.outcome = Outcome::CopyFailed;
             // Real characters stand on one side of \xc0\xaf, a pair that is not valid UTF-8. It
             // has to stay as these two bytes, neither replaced nor turned into the slash it would
             // be an overlong form of.
             run.failure = {CopyStep::ReadFolder, 13, "写真/\xc0\xaf/2026"};
             run.measurement->copy.failedStep = CopyStep::ReadFolder;
             run.measurement->copy.failedPath = run.failure.path;
             return run;
         }()},
        {"read back different",
         [&] {
             RunRecord run = tree(copy(64 * kMib, 4, 4'000'000'001));
             run.outcome = Outcome::Mismatch;
             // The name holds two continuation bytes with no lead byte before them, and travels
             // with the read-back result, not with the failure.
             run.verified = ReadBack{.read = true,
                                     .equal = false,
                                     .firstDifference = 9,
                                     .firstDifferentPath = "a/\x80\x81.bin",
                                     .bytes = 64 * kMib,
                                     .seconds = 0.5};
             return run;
         }()},
    };
    TempDir dir;
    History history = opened(dir / "history.sqlite3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        RunRecord run = c.run;
        run.figures = figuresOf(run);
        const Result<std::int64_t> id = history.record(run, {.sourcePath = "in", .destinationPath = "/out"});
        ASSERT_TRUE(id) << id.error();
        const StoredRun stored = **history.find(*id);
        ASSERT_FALSE(stored.damaged) << *stored.damaged;
        EXPECT_EQ(stored.figures.tree, run.tree());
        const RunRecord back = storedRecord(stored);
        EXPECT_EQ(back.sourceTree, run.sourceTree);
        EXPECT_EQ(back.failure.step, run.failure.step);
        // Compared as bytes, so one replaced or dropped on the way fails here whatever the printed
        // lines make of the name.
        EXPECT_EQ(back.failure.path, run.failure.path);
        const CopyResult &was = run.measurement->copy, &read = back.measurement->copy;
        EXPECT_EQ(read.tree, was.tree);
        EXPECT_EQ(read.failedStep, was.failedStep);
        EXPECT_EQ(read.failedPath, was.failedPath);
        EXPECT_EQ(read.exchanged, was.exchanged);
        EXPECT_EQ(read.movedAside, was.movedAside);
        EXPECT_EQ(read.oldLeft, was.oldLeft);
        EXPECT_EQ(back.verified.has_value(), run.verified.has_value());
        if (run.verified) {
            EXPECT_EQ(back.verified->firstDifferentPath, run.verified->firstDifferentPath);
        }
        EXPECT_EQ(runLines(back), runLines(run));
    }
    // The steps' codes are their places: the folder's steps came after Stopped, which stays 10.
    EXPECT_EQ(decode(R"({"failure": {"step": 10}})", 1).value().failure.step, CopyStep::Stopped);
    // A new step put in before Replace would shift this code, and records already kept would then
    // be read as having failed at another step.
    EXPECT_EQ(decode(R"({"failure": {"step": 13}})", 1).value().failure.step, CopyStep::Replace);
}

// How a folder's files went is kept as it was; a record kept before it was says it by its drives,
// as every folder was copied then: one at a time where a disk at either end spins (a virtio disk
// believed not), else several. A file's record says none, and a count no copy can have is damage.
TEST(HistoryCodec, AFoldersFilesInFlightAreKeptAndAnEarlierRecordsAreThoseOfItsDrives) {
    // The source tree is what makes this a folder's run. The source stays ssd(), so unless a
    // destination is passed in, neither end has a spinning disk.
    const auto tree = [](std::optional<FilesInFlight> inFlight, DriveEnd destination = stick()) {
        RunRecord run = copy(64 * kMib, 4, 4'000'000'001);
        run.sourceTree = TreeCounts{.files = 10, .folders = 1, .bytes = 64 * kMib};
        run.destinationDrive = std::move(destination);
        run.filesInFlight = inFlight;
        return run;
    };
    // Makes an earlier record out of a present one: encodes it, takes the key out and decodes the
    // rest. Where the key is not there, erase() does nothing.
    const auto earlier = [](const RunRecord& run) {
        nlohmann::json stored = nlohmann::json::parse(encode(run));
        stored.erase("files_in_flight");
        return decode(stored.dump(), 1).value().filesInFlight;
    };
    using Why = FilesInFlight::Why;
    // These runs have no spinning disk, so the last of the three, one at a time for a rotational
    // disk, can only come from the record and not from its drives.
    for (const FilesInFlight& kept : {FilesInFlight{}, FilesInFlight{1, Why::Asked}, FilesInFlight{1, Why::Rotational}})
        EXPECT_EQ(decode(encode(tree(kept)), 1).value().filesInFlight, kept);
    // Both disks say they are rotational and differ only in name and bus, so it is the bus that
    // decides between the two results below.
    DriveEnd spinning{.kind = EndKind::Disks, .disks = {{.name = "sdb", .bus = Bus::Ata, .rotational = true}}};
    DriveEnd virtio{.kind = EndKind::Disks, .disks = {{.name = "vdb", .bus = Bus::Virtio, .rotational = true}}};
    // With the key gone, that one at a time was asked for is lost as well, and the drives, neither
    // of them spinning, give the default.
    EXPECT_EQ(earlier(tree(FilesInFlight{1, Why::Asked})), FilesInFlight{});
    EXPECT_EQ(earlier(tree(FilesInFlight{}, spinning)), (FilesInFlight{1, Why::Rotational}));
    EXPECT_EQ(earlier(tree(FilesInFlight{}, virtio)), FilesInFlight{});
    // With no source tree this is a file's run: it has no value when read back, and taking the key
    // away must not make one up from its drives.
    const RunRecord file = copy(64 * kMib, 4, 4'000'000'001);
    EXPECT_FALSE(decode(encode(file), 1).value().filesInFlight);
    EXPECT_FALSE(earlier(file));
    // A count of zero, a negative one, a reason outside the known ones beside a valid count, and a
    // bare number where an object belongs. Each must make decode() fail, not fall back to a
    // default.
    for (const char* damaged : {R"({"files_in_flight": {"count": 0}})", R"({"files_in_flight": {"count": -1}})",
                                R"({"files_in_flight": {"count": 1, "why": 3}})", R"({"files_in_flight": 8})"})
        EXPECT_FALSE(decode(damaged, 1)) << damaged;
}
