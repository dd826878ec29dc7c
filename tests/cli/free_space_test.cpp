// The destination's free space, compared with what the copy needs before anything is written:
// real small tmpfs drives (4 KiB blocks), the real program.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "program.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"

using namespace testsupport;
using clitest::Ended;

namespace {

constexpr std::size_t kKiB = 1024, kMiB = kKiB * kKiB;

const std::string kShort =
    "ERROR: 転送先の空き容量が足りません \\(必要 [0-9.,]+ [KMG]?バイト、空き [0-9.,]+ [KMG]?バイト\\)\n";

bool matches(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

std::size_t entriesIn(const std::string& folder) {
    std::size_t count = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(folder);
         it != std::filesystem::recursive_directory_iterator(); ++it)
        ++count;
    return count;
}

void writeFolder(const std::string& folder, int files, std::size_t eachBytes) {
    std::filesystem::create_directories(folder);
    for (int i = 0; i < files; ++i) writeFile(folder + "/f" + std::to_string(i), patternBytes(eachBytes));
}

}  // namespace

// A copy larger than the drive's free space is refused before anything is made, with what it
// needs and what is free, in its line and in the JSON; nothing is written, and a file it would
// have replaced stays as it was.
TEST(FreeSpace, ACopyThatCannotFitIsRefusedBeforeAnythingIsWritten) {
    TmpfsMount small("1m");
    if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    TempDir dir;
    writeFile(dir / "big.bin", patternBytes(3 * kMiB));
    writeFile(small / "big.bin", "kept");
    const unsigned long long freeBefore = small.freeBytes();

    const Ended refused = clitest::run({"--no-history", "--yes", "--json", dir / "big.bin", small.path()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(matches(refused.err, kShort)) << refused.err;
    const auto json = nlohmann::json::parse(refused.out);
    EXPECT_EQ(json["outcome"], "copy failed");
    EXPECT_EQ(json["error_detail"]["step"], "free_space");
    EXPECT_EQ(json["error_detail"]["space"]["unit"], "bytes");
    EXPECT_EQ(json["error_detail"]["space"]["needed"], 3 * kMiB);
    // The kept file's block counts as freed: it was the file's only name.
    EXPECT_EQ(json["error_detail"]["space"]["available"], freeBefore + 4 * kKiB);
    EXPECT_EQ(readFile(small / "big.bin"), "kept");
    EXPECT_EQ(entriesIn(small.path()), 1u);
    EXPECT_EQ(small.freeBytes(), freeBefore);

    // Told not to check, it tries, and fails on the full drive as before.
    const Ended tried = clitest::run({"--no-history", "--yes", "--no-space-check", dir / "big.bin", small.path()});
    EXPECT_EQ(tried.status, 1);
    EXPECT_FALSE(matches(tried.err, kShort)) << tried.err;
}

// A file it replaces counts as freed only where that is the file's last name: the same copy
// fits over a file of its own, and is refused over one with a second name on the drive.
TEST(FreeSpace, AReplacedFileFreesItsRoomOnlyWhereItIsTheLastName) {
    TmpfsMount small("1m");
    if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    TempDir dir;
    const std::size_t fits = small.freeBytes() - 64 * kKiB;
    writeFile(dir / "copy.bin", patternBytes(fits));
    writeFile(small / "copy.bin", patternBytes(fits));  // leaves 64 KiB free
    ASSERT_EQ(::link((small / "copy.bin").c_str(), (small / "other.bin").c_str()), 0);

    const Ended twoNames = clitest::run({"--no-history", "--yes", dir / "copy.bin", small.path()});
    EXPECT_EQ(twoNames.status, 1);
    EXPECT_TRUE(matches(twoNames.err, kShort)) << twoNames.err;
    EXPECT_EQ(std::filesystem::hard_link_count(small / "copy.bin"), 2u);  // neither name touched

    ASSERT_EQ(::unlink((small / "other.bin").c_str()), 0);
    const Ended lastName = clitest::run({"--no-history", "--yes", dir / "copy.bin", small.path()});
    EXPECT_EQ(lastName.status, 0) << lastName.err;
    EXPECT_EQ(std::filesystem::file_size(small / "copy.bin"), fits);
}

// A folder needs each file rounded up to the drive's block, and an entry for each file, folder
// and link; a folder it would replace frees nothing, since it stays until the new tree is whole.
TEST(FreeSpace, AFolderNeedsItsFilesInWholeBlocksAndAnEntryEach) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string mountOptions;
        int files;
        std::size_t eachBytes;
        const char* unit;  // of the shortage; null where it fits
    } cases[] = {
        // 300 files of 1 byte: 300 bytes of data, but 300 blocks (1.17 MiB) on a 1 MiB drive.
        {"tiny files in whole blocks", "1m", 300, 1, "bytes"},
        {"few enough tiny files", "1m", 100, 1, nullptr},
        {"more entries than the drive has", "8m,nr_inodes=40", 60, 1, "entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TmpfsMount small(c.mountOptions);
        if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
        const std::string tree = dir / (std::string("tree") + std::to_string(c.files));
        writeFolder(tree, c.files, c.eachBytes);
        const Ended ended = clitest::run({"--no-history", "--yes", "--json", tree, small / "copy"});
        const auto json = nlohmann::json::parse(ended.out);
        if (!c.unit) {
            EXPECT_EQ(ended.status, 0) << ended.err;
            continue;
        }
        EXPECT_EQ(ended.status, 1);
        EXPECT_EQ(json["error_detail"]["step"], "free_space");
        EXPECT_EQ(json["error_detail"]["space"]["unit"], c.unit);
        EXPECT_EQ(entriesIn(small.path()), 0u);  // not even the hidden folder
    }

    // A tree copied again over its copy on a drive that holds only one of them.
    TmpfsMount small("1m");
    const std::string tree = dir / "again";
    writeFolder(tree, 3, 200 * kKiB);
    EXPECT_EQ(clitest::run({"--no-history", "--yes", tree, small / "copy"}).status, 0);
    const Ended again = clitest::run({"--no-history", "--yes", tree, small / "copy"});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(matches(again.err, kShort)) << again.err;
    EXPECT_EQ(entriesIn(small / "copy"), 3u);  // the earlier copy stays whole
}
