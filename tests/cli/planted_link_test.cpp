// Links on the way to either end, through the real program as root: one that another user put in a
// folder, or could have put there in place of root's own, is never followed, so that root's
// private files are not copied where a neighbour reads them, nor written where one chose; the
// run is refused before anything is opened or made, with the link named. Root's own links, where
// no one else could have swapped them, are followed as ever.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "cli/cli_texts.h"
#include "program.h"
#include "support/as_nobody.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A machine's folders in small: root's private ones, a shared folder anyone may write (not
// sticky), a sticky one as /tmp, and one of root's that only root writes.
class PlantedLinks : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "links of another user need root";
        fs::create_directories(dir / "root-only/pub");
        writeFile(dir / "root-only/pub/secret", "root's own");
        writeFile(dir / "root-only/pub/big", patternBytes(8 << 20));
        writeFile(dir / "root-only/secret.bin", "root's own file");
        ASSERT_EQ(::chmod((dir / "root-only").c_str(), 0700), 0);
        for (const char* folder : {"shared", "sticky", "mine"}) fs::create_directories(dir / folder);
        ASSERT_EQ(::chmod((dir / "shared").c_str(), 0777), 0);
        ASSERT_EQ(::chmod((dir / "sticky").c_str(), 01777), 0);
        ASSERT_EQ(::chmod((dir / "mine").c_str(), 0755), 0);
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        writeFile(dir / "mine/file.bin", patternBytes(8 << 20));  // long enough to take a time to copy
    }
    // A link at `at` to `target`, belonging to `owner` (chown -h).
    void link(const std::string& target, const std::string& at, uid_t owner) {
        ASSERT_EQ(::symlink(target.c_str(), (dir / at).c_str()), 0) << at;
        ASSERT_EQ(::lchown((dir / at).c_str(), owner, owner), 0) << at;
    }
    clitest::Ended run(const std::string& source, const std::string& destination) {
        return clitest::run({"--no-history", "--quiet", "--json", dir / source, dir / destination});
    }

    TempDir dir;
};

struct Refused {
    const char* name;
    std::vector<std::tuple<std::string, std::string, uid_t>> links;  // target (in dir), at, owner
    std::string source, destination;
    const char* step;          // the JSON's step
    std::string link;          // the link refused, in dir
    std::string mustNotExist;  // what the copy would have made, in dir
};

TEST_F(PlantedLinks, ALinkAnotherUserCouldHavePutOnTheWayIsRefusedBeforeAnythingIsOpened) {
    const Refused cases[] = {
        {"the source's name, a neighbour's link to root's folder",
         {{"root-only/pub", "shared/src", kNobody}},
         "shared/src",
         "shared/dst",
         "source_link",
         "shared/src",
         "shared/dst"},
        {"the same, typed with a '/' after it",
         {{"root-only/pub", "shared/src", kNobody}},
         "shared/src/",
         "shared/dst",
         "source_link",
         "shared/src",
         "shared/dst"},
        {"the source's name, a neighbour's link to root's file",
         {{"root-only/secret.bin", "shared/src.bin", kNobody}},
         "shared/src.bin",
         "shared/dst.bin",
         "source_link",
         "shared/src.bin",
         "shared/dst.bin"},
        {"root's own link, where anyone may put another in its place",
         {{"root-only/pub", "shared/src", 0}},
         "shared/src",
         "shared/dst",
         "source_link",
         "shared/src",
         "shared/dst"},
        {"a neighbour's link in a sticky folder",
         {{"root-only/pub", "sticky/src", kNobody}},
         "sticky/src",
         "shared/dst",
         "source_link",
         "sticky/src",
         "shared/dst"},
        {"a folder on the source's way",
         {{"root-only", "shared/way", kNobody}},
         "shared/way/pub",
         "shared/dst",
         "source_link",
         "shared/way",
         "shared/dst"},
        {"root's link that leads through a neighbour's",
         {{"root-only/pub", "shared/src", kNobody}, {"shared/src", "mine/hop", 0}},
         "mine/hop",
         "shared/dst",
         "source_link",
         "shared/src",
         "shared/dst"},
        {"a folder on the destination's way",
         {{"root-only", "shared/way", kNobody}},
         "mine/file.bin",
         "shared/way/planted.bin",
         "destination_link",
         "shared/way",
         "root-only/planted.bin"},
        {"the destination's folder, typed with a '/' after it",
         {{"root-only", "shared/to", kNobody}},
         "mine/file.bin",
         "shared/to/",
         "destination_link",
         "shared/to",
         "root-only/file.bin"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [target, at, owner] : c.links) link(dir / target, at, owner);
        const clitest::Ended ended = run(c.source, c.destination);
        EXPECT_EQ(ended.status, 1) << ended.err;
        const std::string detail = std::string(c.step) == "source_link" ? measure::messages::kStepSourceLink
                                                                        : measure::messages::kStepDestinationLink;
        EXPECT_TRUE(contains(
            ended.err, std::string(measure::messages::kCopyFailed) + "\n" + detail + " (" + (dir / c.link) + ")\n"))
            << ended.err;
        const nlohmann::json json = nlohmann::json::parse(ended.out, nullptr, false);
        ASSERT_TRUE(json.is_object()) << ended.out;
        EXPECT_EQ(json["outcome"], "copy failed");
        EXPECT_EQ(json["error_detail"]["step"], c.step);
        EXPECT_EQ(json["error_detail"]["path"], dir / c.link);
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / c.mustNotExist))) << c.mustNotExist;
        for (const char* folder : {"shared", "sticky", "mine", "root-only"})
            for (const auto& entry : fs::directory_iterator(dir / folder))
                EXPECT_FALSE(entry.path().filename().string().starts_with(".transfer-speed")) << entry.path();
        for (const auto& [target, at, owner] : c.links) fs::remove(dir / at);
    }
    EXPECT_EQ(readFile(dir / "root-only/pub/secret"), "root's own");
}

// The files written beside the copy are held to the same rule: refused before the copy.
TEST_F(PlantedLinks, AnOutputFileIsNotWrittenThroughANeighboursLink) {
    link(dir / "root-only", "shared/way", kNobody);
    const clitest::Ended ended = clitest::run({"--no-history", "--quiet", "--samples", dir / "shared/way/course.csv",
                                               dir / "mine/file.bin", dir / "mine/copy.bin"});
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.err, std::string(cli::texts::kCannotWriteOutput) + (dir / "shared/way/course.csv") + "\n" +
                             measure::messages::kOutputOthersLink + "\n");
    EXPECT_FALSE(fs::exists(dir / "root-only/course.csv"));
    EXPECT_FALSE(fs::exists(dir / "mine/copy.bin"));
}

// Root's own links, where no one else could have put them or swapped them: followed at either end.
TEST_F(PlantedLinks, RootsOwnLinksWhereNoOneElseCouldSwapThemAreFollowed) {
    link(dir / "root-only/pub", "mine/pub", 0);    // in a folder only root writes
    link(dir / "root-only/pub", "sticky/pub", 0);  // the sticky bit keeps others from it
    link(dir / "root-only", "mine/private", 0);
    link("../mine/pub", "mine/relative", 0);
    const struct {
        std::string source, destination, made;
    } cases[] = {
        {"mine/pub", "mine/copy", "mine/copy/secret"},
        {"sticky/pub/", "mine/slashed", "mine/slashed/secret"},
        {"mine/relative", "mine/private/again", "root-only/again/secret"},
        {"mine/file.bin", "mine/private/", "root-only/file.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source + " " + c.destination);
        const clitest::Ended ended = run(c.source, c.destination);
        EXPECT_EQ(ended.status, 0) << ended.err;
        EXPECT_TRUE(fs::is_regular_file(dir / c.made));
    }
    EXPECT_EQ(readFile(dir / "root-only/again/secret"), "root's own");
}

}  // namespace
