// Every byte of a copy crosses this machine, on the file systems that could take a short cut:
// btrfs and XFS would share the source's extents (a clone), and a source written a moment ago
// would otherwise be read from memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "measure/run/transfer_run.h"
#include "measure/text/messages.h"
#include "support/fake_window.h"
#include "support/fault_files.h"
#include "support/run_parts.h"
#include "support/loop_mount.h"
#include "support/temp_dir.h"

using namespace measure;
using namespace testsupport;

namespace {

// Whether any extent of the file is shared with another file; std::nullopt where FIEMAP is refused.
std::optional<bool> sharesAnExtent(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return std::nullopt;
    ::fsync(fd);  // extents are known once delayed allocation is done
    constexpr unsigned kExtents = 512;
    std::vector<char> buffer(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kExtents;
    const bool ok = ::ioctl(fd, FS_IOC_FIEMAP, map) == 0;
    ::close(fd);
    if (!ok || map->fm_mapped_extents == 0) return std::nullopt;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i)
        if (map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED) return true;
    return false;
}

// Sectors read from a block device so far (the third field of /sys/block/NAME/stat).
std::uint64_t sectorsRead(const std::string& blockName) {
    std::ifstream stat("/sys/block/" + blockName + "/stat");
    std::uint64_t reads = 0, merged = 0, sectors = 0;
    stat >> reads >> merged >> sectors;
    return sectors;
}

struct OnRealFileSystem : ::testing::Test, RunParts {
    Outcome copy(const std::string& source, const std::string& destination) {
        window.source = source;
        window.destination = destination;
        window.calls.clear();
        clock.span(1);
        return runOnce().outcome;
    }
};

}  // namespace

// A clone would show a transfer rate in the terabits: the copy must take its own space.
TEST_F(OnRealFileSystem, CopiesWithinBtrfsAndXfsAreNoClones) {
    std::string skipped;
    for (const char* type : {"btrfs", "xfs"}) {
        LoopMount fs(type, 320);
        if (!fs.mounted()) {
            skipped += std::string(type) + ": " + fs.reason() + "; ";
            continue;
        }
        for (const std::size_t size : {std::size_t(24) << 20, (std::size_t(24) << 20) + 4093}) {
            const std::string bytes = patternBytes(size);
            writeFile(fs / "source", bytes);
            ::unlink((fs / "copy").c_str());
            EXPECT_EQ(copy(fs / "source", fs / "copy"), Outcome::Copied) << type;
            EXPECT_TRUE(readFile(fs / "copy") == bytes) << type << " " << size;
            const std::optional<bool> shared = sharesAnExtent(fs / "copy");
            ASSERT_TRUE(shared.has_value()) << type << ": FIEMAP refused";
            EXPECT_FALSE(*shared) << type << " " << size << ": the copy shares its extents with the source";
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// Written a moment ago, the source is still in memory; the run must read it from its drive.
TEST_F(OnRealFileSystem, AFreshlyWrittenSourceIsReadFromItsDrive) {
    LoopMount fs("ext4", 128);
    if (!fs.mounted()) GTEST_SKIP() << fs.reason();
    TempDir elsewhere;
    constexpr std::size_t kSize = std::size_t(32) << 20;
    writeFile(fs / "source", patternBytes(kSize));  // dirty, in the cache, not yet on the device
    const std::uint64_t before = sectorsRead(fs.blockName());
    EXPECT_EQ(copy(fs / "source", elsewhere / "copy"), Outcome::Copied);
    const std::uint64_t readBytes = (sectorsRead(fs.blockName()) - before) * 512;
    EXPECT_GE(readBytes, kSize * 9 / 10) << "only " << readBytes << " bytes came from the device";
}
