// The copy moves every byte through this machine: the real program, traced by strace on file
// systems that would gladly clone or copy by themselves (btrfs and XFS with reflinks, where a
// copy_file_range is a clone and costs nothing), makes no copy_file_range and no cloning,
// deduplicating or server-side copy ioctl, whatever the options.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "support/loop_mount.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

namespace {

using testsupport::LoopMount;
using testsupport::patternBytes;
using testsupport::readFile;
using testsupport::runQuietly;
using testsupport::TempDir;
using testsupport::writeFile;

// What may only be an offload: the file range copy itself, the clone and dedupe ioctls (strace
// names them), and the cifs client's copy-chunk ioctl (type 0xcf, which strace does not name).
const std::regex kOffload(
    R"(copy_file_range\(|FICLONE|BTRFS_IOC_CLONE|FIDEDUPERANGE|BTRFS_IOC_FILE_EXTENT_SAME|ioctl\([0-9]+, _IOC\([^,]*, 0xcf)");

struct Traced {
    bool ran = false;
    std::string trace;
};

// The program under strace, copying `source` to `destination` with `options`; the trace of every
// process it starts.
Traced traceCopy(const std::string& options, const std::string& source, const std::string& destination) {
    TempDir dir;
    const std::string trace = dir / "trace";
    Traced traced;
    // LeakSanitizer, in a build with it, cannot stop the process's threads while strace traces
    // them and would fail the run at its end: it is left out of the traced run only.
    traced.ran =
        runQuietly("ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o '" + trace +
                   "' -e trace=copy_file_range,ioctl,splice,sendfile,write,pwrite64 '" + TRANSFER_SPEED_PROGRAM +
                   "' --no-history --quiet --yes " + options + " '" + source + "' '" + destination + "'");
    traced.trace = readFile(trace);
    return traced;
}

class NeverOffloaded : public ::testing::TestWithParam<std::string> {};

TEST_P(NeverOffloaded, MovesEveryByteItselfWhateverTheOptions) {
    std::string said;
    if (!runQuietly("strace -qq -o /dev/null true", &said)) GTEST_SKIP() << "strace cannot trace here: " << said;
    std::unique_ptr<LoopMount> image;
    std::unique_ptr<testsupport::TmpfsMount> memory;
    std::string folder;
    if (GetParam() == "tmpfs") {
        memory = std::make_unique<testsupport::TmpfsMount>("64m");
        if (!memory->mounted()) GTEST_SKIP() << "tmpfs mounts need root";
        folder = memory->path();
    } else {
        image = std::make_unique<LoopMount>(GetParam(), 320);
        if (!image->mounted()) GTEST_SKIP() << image->reason();
        folder = image->mountPoint();
    }
    const std::string source = folder + "/source.bin", destination = folder + "/copy.bin";
    const std::string bytes = patternBytes(3 << 20);
    writeFile(source, bytes);
    for (const std::string options : {"", "--verify --split --repeat 2", "--discard --verify"}) {
        SCOPED_TRACE(GetParam() + " with '" + options + "'");
        const Traced traced = traceCopy(options, source, destination);
        ASSERT_TRUE(traced.ran) << traced.trace;
        // The trace saw the copy's data move (on a descriptor past the standard three), so that its
        // silence on offloads means something.
        EXPECT_TRUE(
            std::regex_search(traced.trace, std::regex(R"((splice|sendfile|write|pwrite64)\(([3-9]|[1-9][0-9]+), )")))
            << traced.trace;
        std::smatch offload;
        EXPECT_FALSE(std::regex_search(traced.trace, offload, kOffload)) << "offloaded: " << offload.str(0);
        if (options.find("--discard") == std::string::npos) {
            EXPECT_EQ(readFile(destination), bytes);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OnFileSystemsThatClone, NeverOffloaded, ::testing::Values("btrfs", "xfs", "tmpfs"),
                         [](const auto& info) { return info.param; });

}  // namespace
