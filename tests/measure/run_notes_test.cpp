// What may flatter a run's number, found on real file systems: each fixture gives its note, a
// plain ext4 image none; FUSE told apart by the mount's type, an overlay by its upper layer.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include "measure/drive/fuse_kinds.h"
#include "measure/drive/mount_table.h"
#include "measure/run/run_notes.h"
#include "measure/text/messages.h"
#include "support/bind_mount.h"
#include "support/loop_mount.h"
#include "support/overlay_mount.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

using namespace measure;
using namespace testsupport;

namespace {

std::vector<std::string> codes(const std::vector<RunNote>& notes) {
    std::vector<std::string> found;
    for (const RunNote& note : notes) found.push_back(note.code);
    return found;
}

// 4 MiB, of which only the first and the last 64 KiB hold data.
void writeSparse(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string data = patternBytes(64 << 10);
    ASSERT_EQ(::pwrite(fd, data.data(), data.size(), 0), ssize_t(data.size()));
    ASSERT_EQ(::pwrite(fd, data.data(), data.size(), (4 << 20) - (64 << 10)), ssize_t(data.size()));
    ::close(fd);
}

// A tmpfs mounted over a folder already in use; taken off before what is under it.
struct MountedOver {
    explicit MountedOver(const std::string& folder) : point(folder) {
        mounted = ::mount("tmpfs", point.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~MountedOver() {
        if (mounted) ::umount2(point.c_str(), MNT_DETACH);
    }
    std::string point;
    bool mounted = false;
};

}  // namespace

TEST(RunNotes, EachPlaceSaysWhatMayFlatterTheNumber) {
    LoopMount ext4("ext4", 64);
    if (!ext4.mounted()) GTEST_SKIP() << ext4.reason();
    LoopMount btrfs("btrfs", 256, "compress=zstd");
    TmpfsMount tmpfs("16m");
    BindMount fuse;
    writeFile(ext4 / "plain.bin", patternBytes(1 << 20));
    writeSparse(ext4 / "sparse.bin");
    struct Case {
        const char* what;
        bool ready;
        std::string source, destinationFolder;
        std::vector<std::string> codes;
    } cases[] = {
        {"a plain file to a plain disk", true, ext4 / "plain.bin", ext4.mountPoint(), {}},
        {"a sparse source", true, ext4 / "sparse.bin", ext4.mountPoint(), {"sparse_source"}},
        {"to btrfs that compresses",
         btrfs.mounted(),
         ext4 / "plain.bin",
         btrfs.mountPoint(),
         {"compressing_destination"}},
        {"to and from a tmpfs",
         tmpfs.mounted(),
         tmpfs / "plain.bin",
         tmpfs / "",
         {"memory_source", "memory_destination"}},
        {"to and from FUSE",
         fuse.mounted(),
         fuse.fuse() + "/plain.bin",
         fuse.fuse(),
         {"fuse_source", "fuse_destination"}},
    };
    if (tmpfs.mounted()) writeFile(tmpfs / "plain.bin", patternBytes(1 << 20));
    if (fuse.mounted()) writeFile(fuse.back() + "/plain.bin", patternBytes(1 << 20));
    for (const Case& c : cases) {
        if (!c.ready) continue;
        const Source source(c.source);
        const Destination destination(c.destinationFolder + "/copy.bin");
        ASSERT_TRUE(source.regular()) << c.what;
        EXPECT_EQ(codes(runNotes(source, destination)), c.codes) << c.what;
    }
    // The sparse file's note names the size of its holes.
    const Source sparse(ext4 / "sparse.bin");
    EXPECT_EQ(holeBytes(sparse), std::uint64_t((4 << 20) - (128 << 10)));
    EXPECT_EQ(runNotes(sparse, Destination(ext4 / "copy.bin")).at(0).text,
              std::string(messages::kSparseSource) + "3.88 Mバイト" + messages::kSparseSourceEnd);
}

// One magic number stands for every FUSE file system: the mount's type tells what is under it. An
// overlay is written in its upper layer, which gives the note; where that layer cannot be looked
// at, the overlay is named.
TEST(RunNotes, FuseByTheMountsTypeAndAnOverlayByItsUpperLayer) {
    LoopMount ext4("ext4", 64);
    if (!ext4.mounted()) GTEST_SKIP() << ext4.reason();
    writeFile(ext4 / "plain.bin", patternBytes(1 << 20));
    const std::string lower = ext4 / "lower";
    ::mkdir(lower.c_str(), 0755);
    std::string skipped;
    const auto ready = [&](bool mounted, const std::string& reason) {
        if (!mounted) skipped += reason + "; ";
        return mounted;
    };

    BindMount bindfs("subtype=bindfs"), sshfs("subtype=sshfs"), sshfsCovered("subtype=sshfs");
    TmpfsMount memory("16m"), hidden("16m");
    LoopMount compressing("btrfs", 256, "compress=zstd");
    std::optional<OverlayMount> overDisk, overMemory, overCompressing, overHidden;
    overDisk.emplace(lower, ext4.mountPoint());
    if (memory.mounted()) overMemory.emplace(lower, memory.path());
    if (compressing.mounted()) overCompressing.emplace(lower, compressing.mountPoint());
    if (hidden.mounted()) {
        overHidden.emplace(lower, hidden.path());
        hidden.detach();  // the overlay keeps its upper layer; the upper's path leads nowhere now
    }
    const auto overlayReady = [&](const std::optional<OverlayMount>& overlay, bool under, const std::string& why) {
        return ready(under, why) && ready(overlay->mounted(), overlay->reason());
    };
    for (BindMount* fuse : {&bindfs, &sshfs, &sshfsCovered})
        if (fuse->mounted()) writeFile(fuse->back() + "/plain.bin", patternBytes(1 << 20));
    std::optional<MountedOver> cover;

    struct Case {
        const char* what;
        bool ready;
        std::string source, destinationFolder;
        std::vector<std::string> codes;
        std::string mountType = "";               // the destination's, as the mount table gives it
        std::function<void()> afterOpening = {};  // done once the destination's folder is held
    } cases[] = {
        {"bindfs, a FUSE of no known kind",
         ready(bindfs.mounted(), bindfs.reason()),
         bindfs.fuse() + "/plain.bin",
         bindfs.fuse(),
         {"fuse_source", "fuse_destination"},
         "fuse.bindfs"},
        {"a FUSE mount typed as sshfs",
         ready(sshfs.mounted(), sshfs.reason()),
         sshfs.fuse() + "/plain.bin",
         sshfs.fuse(),
         {"network_source", "network_destination"},
         "fuse.sshfs"},
        // Its path now names the tmpfs on top; the folder held is still on sshfs.
        {"sshfs, covered by a tmpfs after its folder was opened",
         ready(sshfsCovered.mounted(), sshfsCovered.reason()),
         ext4 / "plain.bin",
         sshfsCovered.fuse(),
         {"network_destination"},
         "fuse.sshfs",
         [&] {
             cover.emplace(sshfsCovered.fuse());
             EXPECT_TRUE(cover->mounted) << "the tmpfs over sshfs did not mount";
         }},
        {"an overlay on a plain disk",
         overlayReady(overDisk, true, ""),
         ext4 / "plain.bin",
         overDisk ? overDisk->path() : "",
         {},
         "overlay"},
        {"an overlay whose upper layer is a tmpfs",
         overlayReady(overMemory, memory.mounted(), "no tmpfs"),
         ext4 / "plain.bin",
         overMemory ? overMemory->path() : "",
         {"memory_destination"},
         "overlay"},
        {"an overlay whose upper layer is btrfs that compresses",
         overlayReady(overCompressing, compressing.mounted(), compressing.reason()),
         ext4 / "plain.bin",
         overCompressing ? overCompressing->path() : "",
         {"compressing_destination"},
         "overlay"},
        {"an overlay whose upper layer cannot be reached",
         overlayReady(overHidden, overHidden.has_value(), "no tmpfs"),
         ext4 / "plain.bin",
         overHidden ? overHidden->path() : "",
         {"overlay_destination"},
         "overlay"},
    };
    for (const Case& c : cases) {
        if (!c.ready) continue;
        const Source source(c.source);
        const Destination destination(c.destinationFolder + "/copy.bin");
        ASSERT_TRUE(source.regular()) << c.what;
        if (c.afterOpening) c.afterOpening();
        const std::optional<MountEntry> mount = mountOf(destination.folder());
        ASSERT_TRUE(mount) << c.what;
        EXPECT_EQ(mount->type, c.mountType) << c.what;
        EXPECT_EQ(codes(runNotes(source, destination)), c.codes) << c.what;
    }
    if (!skipped.empty()) GTEST_SKIP() << "not every mount checked: " << skipped;
}

// The FUSE file systems that reach a server keep the network's note; one on a block device
// (fuseblk) is a disk; any other is a program of its own.
TEST(RunNotes, FuseKindsByTheMountsType) {
    const struct {
        const char* type;
        FuseKind kind;
    } cases[] = {
        {"fuse.sshfs", FuseKind::Network},     {"fuse.rclone", FuseKind::Network},
        {"fuse.s3fs", FuseKind::Network},      {"fuse.gcsfuse", FuseKind::Network},
        {"fuse.goofys", FuseKind::Network},    {"fuse.blobfuse", FuseKind::Network},
        {"fuse.blobfuse2", FuseKind::Network}, {"fuse.curlftpfs", FuseKind::Network},
        {"fuse.smbnetfs", FuseKind::Network},  {"fuseblk", FuseKind::Disk},
        {"fuse.bindfs", FuseKind::Program},    {"fuse", FuseKind::Program},
        {"fuse.sshfsx", FuseKind::Program},    {"fuse.", FuseKind::Program},
    };
    for (const auto& c : cases) EXPECT_EQ(fuseKindOf(c.type), c.kind) << c.type;
}

// A mountinfo line, its paths as the kernel escapes them: a space, a backslash, and in an
// overlay's layers a comma.
TEST(RunNotes, MountInfoLinesWithEscapedPaths) {
    const std::optional<MountEntry> overlay = parseMountInfoLine(
        "49 28 0:42 / /mnt/my\\040box/merged rw,relatime shared:7 master:2 - overlay overlay "
        "rw,lowerdir=/lay\\054ers/low,upperdir=/up\\040per/back\\134slash,workdir=/up\\040per/work,uuid=on");
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->id, 49u);
    EXPECT_EQ(overlay->root, "/");
    EXPECT_EQ(overlay->point, "/mnt/my box/merged");
    EXPECT_EQ(overlay->options, "rw,relatime");
    EXPECT_EQ(overlay->type, "overlay");
    EXPECT_EQ(overlay->source, "overlay");
    EXPECT_EQ(superOption(*overlay, "lowerdir"), "/lay,ers/low");
    EXPECT_EQ(superOption(*overlay, "upperdir"), "/up per/back\\slash");
    EXPECT_EQ(superOption(*overlay, "workdir"), "/up per/work");
    EXPECT_EQ(superOption(*overlay, "index"), std::nullopt);

    // A FUSE mount with no source at all, and a subvolume's root.
    const std::optional<MountEntry> fuse =
        parseMountInfoLine("63 28 0:51 /sub\\011vol /home/a\\012b rw - fuse.sshfs  rw,user_id=0");
    ASSERT_TRUE(fuse);
    EXPECT_EQ(fuse->root, "/sub\tvol");
    EXPECT_EQ(fuse->point, "/home/a\nb");
    EXPECT_EQ(fuse->type, "fuse.sshfs");
    EXPECT_EQ(fuse->source, "");
    EXPECT_EQ(fuse->superOptions, "rw,user_id=0");

    EXPECT_FALSE(parseMountInfoLine("not a mount"));
    // A backslash not followed by three octal digits stays as it is.
    EXPECT_EQ(unescaped("a\\9b\\04"), "a\\9b\\04");
}
