// What the drive line, the JSON and the history say of a share, from mount table lines as the
// kernel writes them for NFS, SMB and sshfs mounts.
#include <gtest/gtest.h>

#include <sys/sysmacros.h>

#include "measure/drive/drive_end.h"
#include "measure/history/record_codec.h"
#include "measure/report/record_json.h"
#include "measure/report/record_lines.h"

using namespace measure;

namespace {

// Turns mount table lines into drive ends and checks the share facts drawn from them, then follows
// those facts into the drive's text, the JSON and the encoded history. Every test gets its ends
// from endOf, which parses one line and hands the entry to driveEndOf with the same device number
// and path whatever the line says. A line that does not parse fails the test without stopping it,
// and an empty MountEntry goes on in its place.
DriveEnd endOf(const std::string& line) {
    const std::optional<MountEntry> mount = parseMountInfoLine(line);
    EXPECT_TRUE(mount) << line;
    return driveEndOf(mount.value_or(MountEntry{}), makedev(0, 61), "/nonexistent");
}

}  // namespace

// Each row is checked twice: its facts as one value, then the text made from them. A fact left out
// of a row is expected at its default, so a row has to name each fact its line should yield.
TEST(ShareFacts, FromTheMountTable) {
    struct Row {
        const char* what;
        // The fields before the lone dash are the mount's own, with its root and mount point;
        // after it come the file system type, the source and the options. The share is expected
        // from the source, not the root: the row with root /work gets team/work from
        // //fileserver/team/work.
        const char* line;
        ShareFacts facts;
        // What driveText should give, with sizes in binary units: 65536 is 64 times 1024, so 64
        // KiB.
        const char* text;
    };
    const Row rows[] = {
        {"NFS 4.2 over four connections",
         "412 29 0:58 / /mnt/backup rw,relatime shared:243 - nfs4 nas.local:/backup "
         "rw,vers=4.2,rsize=1048576,wsize=1048576,namlen=255,hard,proto=tcp,nconnect=4,timeo=600,retrans=2,sec=sys,"
         "clientaddr=192.168.1.20,local_lock=none,addr=192.168.1.10",
         {.server = "nas.local",
          .share = "/backup",
          .protocol = "NFS 4.2",
          .address = "192.168.1.10",
          .rsize = 1048576,
          .wsize = 1048576,
          .nconnect = 4},
         "nas.local:/backup (NFS 4.2, rsize 1 MiB, wsize 1 MiB, nconnect 4)"},
        // One connection is the default, and said no more than async is; sync is.
        {"NFS 3, every write waited for",
         "97 29 0:47 /photos /srv/photos rw,relatime shared:61 - nfs 10.0.0.5:/volume1/photos "
         "rw,sync,vers=3,rsize=65536,wsize=65536,namlen=255,hard,nconnect=1,proto=tcp,timeo=600,retrans=2,sec=sys,"
         "mountaddr=10.0.0.5,mountvers=3,mountport=892,mountproto=udp,local_lock=none,addr=10.0.0.5",
         {.server = "10.0.0.5",
          .share = "/volume1/photos",
          .protocol = "NFS 3",
          .address = "10.0.0.5",
          .rsize = 65536,
          .wsize = 65536,
          .sync = true},
         "10.0.0.5:/volume1/photos (NFS 3, rsize 64 KiB, wsize 64 KiB, sync)"},
        {"NFS by an IPv6 address",
         "120 29 0:52 / /mnt/v6 rw,relatime shared:70 - nfs4 [fd00::5]:/export "
         "rw,vers=4.1,rsize=524288,wsize=524288,namlen=255,soft,proto=tcp6,timeo=100,retrans=2,sec=sys,"
         "clientaddr=fd00::20,local_lock=none,addr=fd00::5",
         {.server = "fd00::5",
          .share = "/export",
          .protocol = "NFS 4.1",
          .address = "fd00::5",
          .rsize = 524288,
          .wsize = 524288},
         "[fd00::5]:/export (NFS 4.1, rsize 512 KiB, wsize 512 KiB)"},
        // strict is SMB's default cache: not said.
        {"SMB 3.1.1 on this machine",
         "530 29 0:63 / /mnt/share rw,relatime shared:300 - cifs //127.0.0.1/backup "
         "rw,vers=3.1.1,cache=strict,username=alice,uid=0,noforceuid,gid=0,noforcegid,addr=127.0.0.1,file_mode=0755,"
         "dir_mode=0755,soft,nounix,serverino,mapposix,rsize=4194304,wsize=4194304,bsize=1048576,echo_interval=60,"
         "actimeo=1,closetimeo=1",
         {.server = "127.0.0.1",
          .share = "backup",
          .protocol = "SMB 3.1.1",
          .address = "127.0.0.1",
          .rsize = 4194304,
          .wsize = 4194304},
         "//127.0.0.1/backup (SMB 3.1.1, rsize 4 MiB, wsize 4 MiB)"},
        {"SMB 3.0 with a loose cache, a folder of the share mounted",
         "531 29 0:64 /work /mnt/work rw,relatime shared:301 - cifs //fileserver/team/work "
         "rw,vers=3.0,cache=loose,username=bob,domain=CORP,uid=1000,forceuid,gid=1000,forcegid,addr=192.168.7.3,"
         "file_mode=0644,dir_mode=0755,hard,nounix,serverino,mapposix,rsize=1048576,wsize=1048576,echo_interval=60,"
         "actimeo=1",
         {.server = "fileserver",
          .share = "team/work",
          .protocol = "SMB 3.0",
          .address = "192.168.7.3",
          .cache = "loose",
          .rsize = 1048576,
          .wsize = 1048576},
         "//fileserver/team/work (SMB 3.0, cache=loose, rsize 1 MiB, wsize 1 MiB)"},
        // FUSE's options say nothing of the server: its address is the host where it is one.
        {"sshfs",
         "610 29 0:70 / /mnt/ssh rw,nosuid,nodev,relatime shared:330 - fuse.sshfs carol@127.0.0.1:/srv/data "
         "rw,user_id=0,group_id=0",
         {.server = "127.0.0.1", .share = "/srv/data", .address = "127.0.0.1"},
         "127.0.0.1:/srv/data (sshfs)"},
        {"sshfs to a path with an '@' in it",
         "612 29 0:72 / /mnt/at rw,nosuid,nodev,relatime shared:332 - fuse.sshfs 192.168.1.30:/srv/a@b "
         "rw,user_id=0,group_id=0",
         {.server = "192.168.1.30", .share = "/srv/a@b", .address = "192.168.1.30"},
         "192.168.1.30:/srv/a@b (sshfs)"},
        {"sshfs by name, its home folder",
         "611 29 0:71 / /mnt/home rw,nosuid,nodev,relatime shared:331 - fuse.sshfs dave@backup.example: "
         "rw,user_id=1000,group_id=1000",
         {.server = "backup.example", .share = ""},
         "backup.example: (sshfs)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const DriveEnd end = endOf(row.line);
        EXPECT_EQ(end.kind, EndKind::Network);
        // Ends the whole test where no share was found, since the next line dereferences it; later
        // rows then go unchecked.
        ASSERT_TRUE(end.share);
        EXPECT_EQ(*end.share, row.facts);
        EXPECT_EQ(driveText(end), row.text);
    }
}

// The JSON names each fact once, and only those the mount says; the history keeps them all.
TEST(ShareFacts, InTheJsonAndTheHistory) {
    RunRecord run;
    // rsize and wsize differ here, 1048576 against 262144, so swapping them anywhere on the way
    // would show.
    run.destinationDrive = endOf(
        "412 29 0:58 / /mnt/backup rw,relatime shared:243 - nfs4 nas.local:/backup "
        "rw,vers=4.2,rsize=1048576,wsize=262144,hard,proto=tcp,nconnect=4,sec=sys,local_lock=none,addr=192.168.1.10");
    // This line has no shared: tag, as for a private mount, so the dash follows the options
    // directly.
    run.sourceDrive = endOf("610 29 0:70 / /mnt/ssh rw,relatime - fuse.sshfs me@host:/srv rw,user_id=0,group_id=0");
    const nlohmann::ordered_json json = recordJson(run);
    const auto& to = json["drives"]["destination"][0];
    EXPECT_EQ(to["server"], "nas.local");
    EXPECT_EQ(to["share"], "/backup");
    EXPECT_EQ(to["protocol"], "NFS 4.2");
    EXPECT_EQ(to["rsize"], 1048576);
    EXPECT_EQ(to["wsize"], 262144);
    EXPECT_EQ(to["nconnect"], 4);
    // For NFS a missing sync option is written out as false, whereas the sshfs end below has no
    // sync key at all.
    EXPECT_EQ(to["sync"], false);
    EXPECT_FALSE(to.contains("cache"));
    const auto& from = json["drives"]["source"][0];
    EXPECT_EQ(from["server"], "host");
    EXPECT_EQ(from["share"], "/srv");
    for (const char* unsaid : {"cache", "rsize", "wsize", "nconnect", "sync"})
        EXPECT_FALSE(from.contains(unsaid)) << unsaid;

    const Result<RunRecord> back = decode(encode(run), kRecordCodecVersion);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->destinationDrive->share, run.destinationDrive->share);
    EXPECT_EQ(back->sourceDrive->share, run.sourceDrive->share);
}

// A share mounted with its user's name and password in the options: neither reaches the line,
// the JSON or the history.
TEST(ShareFacts, NeverTheUserOrThePassword) {
    RunRecord run;
    run.destinationDrive = endOf(
        "530 29 0:63 / /mnt/share rw,relatime - cifs //fileserver/private "
        "rw,vers=3.1.1,cache=loose,username=alice,password=hunter2,domain=HOME,uid=0,addr=192.168.7.3,"
        "rsize=4194304,wsize=4194304");
    // Only the destination is set, so its line is the first; at() throws, and so fails the test,
    // if there is none.
    const std::string line = driveLines(run).at(0);
    EXPECT_EQ(line, "転送先: //fileserver/private (SMB 3.1.1, cache=loose, rsize 4 MiB, wsize 4 MiB)");
    // The three outputs are searched as plain text, so a value that got through under any key
    // would be found.
    for (const std::string& said : {line, recordJson(run).dump(), encode(run)})
        for (const char* secret : {"alice", "hunter2", "HOME"}) EXPECT_EQ(said.find(secret), std::string::npos) << said;
}
