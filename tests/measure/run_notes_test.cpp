// What may flatter a run's number, found on real file systems: each fixture gives its note, a
// plain ext4 image none.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "measure/messages.h"
#include "measure/run_notes.h"
#include "support/bind_mount.h"
#include "support/loop_mount.h"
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
        {"to btrfs that compresses", btrfs.mounted(), ext4 / "plain.bin", btrfs.mountPoint(),
         {"compressing_destination"}},
        {"to and from a tmpfs", tmpfs.mounted(), tmpfs / "plain.bin", tmpfs / "", {"memory_source", "memory_destination"}},
        {"to and from FUSE", fuse.mounted(), fuse.fuse() + "/plain.bin", fuse.fuse(),
         {"network_source", "network_destination"}},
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
