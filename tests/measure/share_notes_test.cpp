// The notes on where a share misleads: a client cache that may answer reads (also the
// read-back's), a server on this machine, and an NFS destination whose first write waited.
#include <gtest/gtest.h>

#include "measure/course/phases.h"
#include "measure/run/share_notes.h"
#include "support/run_parts.h"
#include "support/temp_dir.h"
#include "synthetic_course.h"

using namespace measure;
using namespace testsupport;

namespace {

// Gives shareNotes records with drive ends and courses made by hand and compares the notes it
// returns, code and text together and in order. The helpers build the ends without a mount table,
// and a fixed address check replaces a look at this machine's interfaces, so the table tests give
// the same answer wherever they run. The fixture at the end goes through a whole copy and its
// read-back instead, answering the drive lookup itself, to see the notes in the finished record.
DriveEnd share(const char* fileSystem, ShareFacts facts) {
    return {
        .kind = EndKind::Network, .fileSystem = fileSystem, .detail = facts.server + ":" + facts.share, .share = facts};
}
// A null cache stands for a mount that names none, unlike "none", which is a setting of its own.
// The default address is another machine's, so a case about the cache alone gets no second note.
DriveEnd smb(const char* cache, const char* address = "192.168.7.3") {
    ShareFacts facts{.server = "fileserver", .share = "team", .protocol = "SMB 3.1.1", .address = address};
    if (cache) facts.cache = cache;
    return share("cifs", facts);
}
DriveEnd nfs(const char* address) {
    return share("nfs4", {.server = "nas", .share = "/backup", .protocol = "NFS 4.2", .address = address});
}
// An end with no share, put opposite the one under test so that a note can only come from that
// one.
DriveEnd disk() { return {.kind = EndKind::Disks, .disks = {{.name = "sda", .bus = Bus::Ata}}, .fileSystem = "ext4"}; }

std::vector<std::string> said(const std::vector<RunNote>& notes) {
    std::vector<std::string> lines;
    for (const RunNote& note : notes) lines.push_back(note.code + ": " + note.text);
    return lines;
}

// This machine, as the notes are told of it: one interface's address besides loopback.
bool here(const std::string& address) { return address == "192.168.1.20"; }

}  // namespace

TEST(ShareNotes, EachSaidOfTheEndItIsAbout) {
    const std::string looseTo =
        "share_client_cache: 注意: 転送先の共有はクライアントのキャッシュを使うため (cache=loose)、"
        "読み込みがサーバーに届かずキャッシュから返ることがあります";
    const auto onThisMachine = [](const char* end, const char* address) {
        return std::string("share_on_this_machine: 注意: ") + end + "の共有のサーバー (" + address +
               ") はこのマシン自身で、データはネットワークを通っていません";
    };
    struct Case {
        const char* what;
        std::optional<DriveEnd> source, destination;
        // Order counts: where both ends have notes, the source's come first.
        std::vector<std::string> notes;
    } cases[] = {
        {"a share with the default cache on another machine", disk(), smb(nullptr), {}},
        {"cache=none reads from the server", disk(), smb("none"), {}},
        {"cache=loose", disk(), smb("loose"), {looseTo}},
        {"cache=ro on the source",
         smb("ro"),
         disk(),
         {"share_client_cache: 注意: 転送元の共有はクライアントのキャッシュを使うため (cache=ro)、"
          "読み込みがサーバーに届かずキャッシュから返ることがあります"}},
        {"cache=rw",
         disk(),
         smb("rw"),
         {"share_client_cache: 注意: 転送先の共有はクライアントのキャッシュを使うため (cache=rw)、"
          "読み込みがサーバーに届かずキャッシュから返ることがあります"}},
        {"a loopback server", disk(), nfs("127.0.0.1"), {onThisMachine("転送先", "127.0.0.1")}},
        {"anywhere in 127.0.0.0/8", nfs("127.3.2.1"), disk(), {onThisMachine("転送元", "127.3.2.1")}},
        {"just past it", disk(), nfs("128.0.0.1"), {}},
        {"IPv6 loopback", disk(), nfs("::1"), {onThisMachine("転送先", "::1")}},
        {"IPv4 loopback mapped into IPv6",
         disk(),
         nfs("::ffff:127.0.0.1"),
         {onThisMachine("転送先", "::ffff:127.0.0.1")}},
        {"one of this machine's interfaces", disk(), nfs("192.168.1.20"), {onThisMachine("転送先", "192.168.1.20")}},
        {"a neighbour on the same network", disk(), nfs("192.168.1.21"), {}},
        {"both, on both ends",
         smb("loose", "127.0.0.1"),
         nfs("::1"),
         {"share_client_cache: 注意: 転送元の共有はクライアントのキャッシュを使うため (cache=loose)、"
          "読み込みがサーバーに届かずキャッシュから返ることがあります",
          onThisMachine("転送元", "127.0.0.1"), onThisMachine("転送先", "::1")}},
        {"no address known (sshfs by name)", disk(), share("fuse.sshfs", {.server = "backup", .share = "/srv"}), {}},
        {"no drives looked up", std::nullopt, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunRecord record;
        record.sourceDrive = c.source;
        record.destinationDrive = c.destination;
        EXPECT_EQ(said(shareNotes(record, here)), c.notes);
    }
}

// An NFS server refuses writes for its grace period after it starts: the copy's course stands
// still from its first second until the server takes the first write.
TEST(ShareNotes, AnNfsDestinationsFirstWriteThatWaited) {
    const double mib = 1 << 20;
    // The same standstill of 12 comes first in this course and between two moving stretches in the
    // next, so the pair tells a late first write from a later stall.
    const CourseAnalysis waitedFirst = analyseCourse(makeCourse({{12, 0, false}, {4, 100 * mib}}));
    const CourseAnalysis waitedLater = analyseCourse(makeCourse({{2, 100 * mib}, {12, 0, false}, {2, 100 * mib}}));
    const CourseAnalysis steady = analyseCourse(makeCourse({{4, 100 * mib}}));
    // Both courses must really hold a stall; without one, the later case would expect no notes and
    // pass for the wrong reason.
    ASSERT_FALSE(waitedFirst.stalls.empty());
    ASSERT_FALSE(waitedLater.stalls.empty());
    const std::string waited =
        "nfs_first_write_waited: 注意: 転送先 (NFS) への最初の書き込みは 12.13 秒 待たされました "
        "(起動したばかりの NFS サーバーの猶予期間など)。速度にはその待ち時間が含まれています";
    struct Case {
        const char* what;
        DriveEnd source, destination;
        CourseAnalysis analysis;
        std::vector<std::string> notes;
    } cases[] = {
        {"a first write that waited", disk(), nfs("192.168.1.10"), waitedFirst, {waited}},
        {"a stall once the copy was under way", disk(), nfs("192.168.1.10"), waitedLater, {}},
        {"a steady copy", disk(), nfs("192.168.1.10"), steady, {}},
        {"the same wait to an SMB share", disk(), smb(nullptr), waitedFirst, {}},
        {"from an NFS source", nfs("192.168.1.10"), disk(), waitedFirst, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunRecord record;
        record.sourceDrive = c.source;
        record.destinationDrive = c.destination;
        // The measurement is present but empty, so the 12.13 seconds in the note have to come from
        // the analysis.
        record.measurement = Measurement{};
        record.analysis = c.analysis;
        EXPECT_EQ(said(shareNotes(record, here)), c.notes);
    }
}

// A whole run to a share with a loose cache on this machine: its notes come with the results, and
// the read-back's once the copy has been read back.
struct ShareRun : ::testing::Test, RunParts {
    TempDir dir;
    void SetUp() override {
        window.source = dir / "source.bin";
        window.destination = dir / "copy.bin";
        writeFile(window.source, patternBytes(1 << 20));
    }
    // Copies the source to a drive described as destination, reads it back and returns the record
    // with the notes of both steps. An earlier call's copy is removed first, so that each call
    // writes the file anew; when there is none, unlink's failure is ignored.
    RunRecord copiedTo(const DriveEnd& destination) {
        ::unlink(window.destination.c_str());
        clock.span(0.5);
        int looked = 0;
        // The first lookup of a run is answered with the plain disk and later ones with the share,
        // so the source has to be looked up first. The counter is held by reference and ends with
        // this call, so each run needs the lambda set afresh.
        files.drives = [&, destination](int) { return looked++ == 0 ? disk() : destination; };
        RunRecord record = runOnce();
        EXPECT_EQ(record.outcome, Outcome::Copied);
        MeasureRunner here;
        verifyTransfer(record, here);
        EXPECT_TRUE(record.verified && record.verified->equal);
        return record;
    }
};

TEST_F(ShareRun, TheReadBackIsSaidToComeFromTheClientsCacheWhereItMay) {
    const std::string fromCache =
        "verify_from_client_cache: 注意: 検証の読み戻しは転送先の共有のクライアントのキャッシュから"
        "返った可能性があり、サーバー上のデータを確かめたとは限りません";
    std::vector<std::string> codes;
    // The loop keeps the returned record alive until it ends, since the notes are a member of that
    // temporary.
    for (const RunNote& note : copiedTo(smb("loose", "127.0.0.1")).notes) codes.push_back(note.code);
    EXPECT_EQ(codes,
              (std::vector<std::string>{"share_client_cache", "share_on_this_machine", "verify_from_client_cache"}));
    EXPECT_EQ(said(copiedTo(smb("loose", "127.0.0.1")).notes).back(), fromCache);
    // With no cache named by the mount this note must be absent, though the read-back compares
    // equal here too.
    for (const RunNote& note : copiedTo(smb(nullptr)).notes) EXPECT_NE(note.code, "verify_from_client_cache");
}
