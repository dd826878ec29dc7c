// The read-back's rate is the copy's: the comparison reads the source as well, which may be the
// slower drive (a later check reads it cold), and its reads are not counted in that rate.
#include <gtest/gtest.h>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "measure/copy/read_back.h"
#include "support/loop_mount.h"
#include "support/read_throttle.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

using namespace testsupport;

TEST(ReadBackRate, TheCopysReadsAloneAreTimed) {
    constexpr std::uint64_t kMiB = std::uint64_t(1) << 20, kSourceRate = 8 * kMiB, kSize = 16 * kMiB;
    LoopMount slow("ext4", 64);
    if (!slow.mounted()) GTEST_SKIP() << slow.reason();
    TmpfsMount fast("32m");
    if (!fast.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    writeFile(slow / "source.bin", patternBytes(std::size_t(kSize)));
    std::filesystem::copy_file(slow / "source.bin", fast / "copy.bin");
    ReadThrottle throttle(slow.deviceNumber(), kSourceRate);
    if (!throttle.available()) GTEST_SKIP() << throttle.reason();

    // In a child put in the throttle's group, with the source cold, as a check made later reads it.
    int ready[2], told[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(told), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        char go;
        if (::read(ready[0], &go, 1) != 1) ::_exit(2);
        const measure::Source source(slow / "source.bin");
        ::fdatasync(source.fd());
        ::posix_fadvise(source.fd(), 0, 0, POSIX_FADV_DONTNEED);
        struct stat copy {};
        ::stat((fast / "copy.bin").c_str(), &copy);
        const measure::ReadBack back =
            measure::readBack(source, measure::Destination(fast / "copy.bin"), copy.st_dev, copy.st_ino, kSize);
        const double said[] = {back.equal ? 1.0 : 0.0, double(back.bytes), back.seconds};
        ::_exit(::write(told[1], said, sizeof said) == sizeof said ? 0 : 3);
    }
    ASSERT_TRUE(throttle.add(child));
    ASSERT_EQ(::write(ready[1], "x", 1), 1);
    double said[3] = {};
    ASSERT_EQ(::read(told[0], said, sizeof said), ssize_t(sizeof said));
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], told[0], told[1]}) ::close(fd);

    EXPECT_EQ(said[0], 1.0);
    EXPECT_EQ(said[1], double(kSize));
    // The source took two seconds to read; the copy in memory is read many times as fast.
    EXPECT_GT(said[1] / said[2], 4.0 * double(kSourceRate)) << said[2] << " s";
}
