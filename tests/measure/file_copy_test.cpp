#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "measure/file_copy.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

using namespace measure;
using namespace testsupport;

namespace {

struct FileCopy : ::testing::Test {
    TempDir dir;
    std::string source = dir / "source";
    std::string destination = dir / "destination";
};

}  // namespace

TEST_F(FileCopy, EveryMethodCopiesExactly) {
    for (const CopyMethod method : {CopyMethod::CopyFileRange, CopyMethod::Sendfile, CopyMethod::ReadWrite}) {
        for (const std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(3 << 20) + 7}) {
            const std::string bytes = patternBytes(size);
            writeFile(source, bytes);
            writeFile(destination, std::string(size + 4096, 'o'));  // longer: must be truncated
            const CopyResult result = copyFile(source, destination, method);
            EXPECT_TRUE(result.copied) << describe(method) << " " << size << ": " << describe(result.failedStep);
            EXPECT_EQ(result.bytes, size);
            EXPECT_EQ(readFile(destination), bytes) << describe(method) << " " << size;
            EXPECT_FALSE(result.fellBack);
        }
    }
}

TEST_F(FileCopy, KeepsPermissionBitsLessTheUmaskAndTheModificationTime) {
    writeFile(source, "data");
    ASSERT_EQ(::chmod(source.c_str(), 0754), 0);
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    const mode_t oldMask = ::umask(027);
    const CopyResult result = copyFile(source, destination);
    ::umask(oldMask);
    ASSERT_TRUE(result.copied);
    struct stat status {};
    ASSERT_EQ(::stat(destination.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0750u);
    EXPECT_EQ(status.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(status.st_mtim.tv_nsec, 123456789);
}

TEST_F(FileCopy, SpecialFilesFailAtOnceWithoutWaiting) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    writeFile(source, "data");
    struct Case {
        std::string from, to;
        CopyStep step;
    } cases[] = {
        {dir / "fifo", destination, CopyStep::SourceNotRegular},  // no writer would ever come
        {"/dev/zero", destination, CopyStep::SourceNotRegular},   // would never end
        {dir / "missing", destination, CopyStep::OpenSource},
        {source, dir / "fifo", CopyStep::CreateDestination},      // no reader would ever come
        {source, dir / "missing-folder/x", CopyStep::CreateDestination},
    };
    for (const Case& c : cases) {
        const CopyResult result = copyFile(c.from, c.to);
        EXPECT_FALSE(result.copied) << c.from << " -> " << c.to;
        EXPECT_EQ(result.failedStep, c.step) << c.from << " -> " << c.to << ": " << describe(result.failedStep);
    }
    EXPECT_FALSE(std::filesystem::exists(destination));
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));  // a destination it did not create stays
}

TEST(FileCopyDiskFull, RemovesThePartialCopyAndGivesTheSpaceBack) {
    TmpfsMount small("1m");
    if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root (CAP_SYS_ADMIN)";
    TempDir dir;
    const std::string source = dir / "big";
    writeFile(source, patternBytes(3 << 20));
    const unsigned long long freeBefore = small.freeBytes();
    const CopyResult result = copyFile(source, small / "copy");
    EXPECT_FALSE(result.copied);
    EXPECT_TRUE(result.failedStep == CopyStep::Transfer || result.failedStep == CopyStep::Flush)
        << describe(result.failedStep);
    EXPECT_EQ(result.error, ENOSPC);
    EXPECT_GT(result.bytes, 0u);  // it failed part way, not before starting
    EXPECT_FALSE(std::filesystem::exists(small / "copy"));
    EXPECT_EQ(small.freeBytes(), freeBefore);
}
