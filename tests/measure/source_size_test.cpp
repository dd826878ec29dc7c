/*
 * Runs writeFileSize on real files in a temporary folder, with a fake window that records what is
 * shown. The tests pass the fixture's `stored` to it, then check that number, the recorded calls
 * or both. A success replaces the stored size, while a failure shows an error box and leaves it
 * alone.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "measure/run/source_size.h"
#include "measure/system/posix_file_system.h"
#include "measure/text/messages.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"

using namespace measure;
using testsupport::FakeWindow;
using testsupport::TempDir;

namespace {

// A failed ASSERT here leaves only this helper; the calling test goes on.
void makeSized(const std::string& path, off_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);  // sparse: no data written
    ::close(fd);
}

struct SourceSize : ::testing::Test {
    TempDir dir;
    FakeWindow window;
    PosixFileSystem files;
    double stored = 0;
};

}  // namespace

TEST_F(SourceSize, StoresTheExactSizeAndShowsItScaled) {
    // 2500000 / 1048576 is 2.384, shown as 2.38; the byte beyond 5 GiB vanishes from the text but
    // must stay in the stored size.
    struct Case {
        off_t bytes;
        const char* shown;
    } cases[] = {
        {0, "0 バイト"},
        {2500000, "2.38 Mバイト"},
        {off_t(5) * 1024 * 1024 * 1024, "5 Gバイト"},  // beyond 32 bits
        {off_t(5) * 1024 * 1024 * 1024 + 1, "5 Gバイト"},
    };
    for (const Case& c : cases) {
        const std::string path = dir / ("file-" + std::to_string(c.bytes));
        makeSized(path, c.bytes);
        window.calls.clear();
        // No file has this size, so the empty file's 0 must come from the call.
        stored = -1;
        writeFileSize(window, files, path, stored);
        EXPECT_EQ(stored, double(c.bytes));
        EXPECT_EQ(window.calls, std::vector<std::string>{std::string("size ") + c.shown});
    }
}

TEST_F(SourceSize, LinksGiveTheSizeOfWhatTheyLeadTo) {
    // The link's own size would be the length of its target's path, not 3000.
    testsupport::writeFile(dir / "target", std::string(3000, 'x'));
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
    writeFileSize(window, files, dir / "link", stored);
    EXPECT_EQ(stored, 3000);
}

TEST_F(SourceSize, FailuresShowTheirBoxAndKeepThePreviousSize) {
    testsupport::writeFile(dir / "earlier", std::string(1536, 'x'));
    writeFileSize(window, files, dir / "earlier", stored);
    ASSERT_EQ(stored, 1536);
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);

    // The third path treats a regular file as a folder, so its lookup fails with ENOTDIR, not
    // ENOENT, yet expects the same box.
    struct Case {
        std::string path;
        const char* box;
    } cases[] = {
        {dir / "removed-before-lookup", messages::kFileNotFound},
        {"", messages::kFileNotFound},
        {dir / "earlier/inside-a-file", messages::kFileNotFound},
        {dir / "dangling", messages::kSizeFailed},  // the entry is there, its size is not
    };
    for (const Case& c : cases) {
        window.calls.clear();
        writeFileSize(window, files, c.path, stored);
        EXPECT_EQ(window.calls, std::vector<std::string>{std::string("error ") + c.box}) << c.path;
        EXPECT_EQ(stored, 1536) << c.path;
    }
}
