// A folder's copy over a tree the user agreed to replace, kept unnamed, each side alone, and
// read back: the old tree whole until the new one is, and nothing of either left where it
// should not be.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "measure/copy/tree_copy.h"
#include "measure/run/transfer_run.h"
#include "measure/system/posix_file_system.h"
#include "support/temp_dir.h"
#include "support/tree_fixture.h"

using namespace measure;
using namespace testsupport;

namespace {

void makeTree(const std::string& root, const std::string& marker) {
    ::mkdir(root.substr(0, root.rfind('/')).c_str(), 0755);
    ::mkdir(root.c_str(), 0755);
    ::mkdir((root + "/sub").c_str(), 0755);
    for (int i = 0; i < 6; ++i) writeFile(root + "/sub/f" + std::to_string(i), marker + patternBytes(3000 + i));
    writeFile(root + "/" + marker, marker);
    writeFile(root + "/sub/big", patternBytes((std::size_t(1) << 20) + 7));  // past one piece
}

Replacing identityOf(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return {status.st_dev, status.st_ino};
}

}  // namespace

struct ReplaceWay {
    const char* name;
    bool exchangeRefused;
};

class TreeReplaceWays : public ::testing::TestWithParam<ReplaceWay> {};

// The old tree stays whole while the new one is made, then the name holds the new one and the
// old is gone: by exchange, or moved aside where the file system cannot exchange.
TEST_P(TreeReplaceWays, OldTreeStaysWholeUntilTheNewOneTakesItsPlace) {
    TempDir temp;
    makeTree(temp / "src", "new");
    makeTree(temp / "dest/copy", "old");
    const std::string dest = temp / "dest";
    const auto oldTree = describeTree(dest + "/copy");
    TreeCalls calls;
    std::atomic<int> checked{0};
    calls.afterFile = [&](const std::string&) {
        if (describeTree(dest + "/copy") == oldTree) ++checked;
    };
    if (GetParam().exchangeRefused)
        calls.onExchange = [](int, const char*, const char*) {
            errno = EINVAL;
            return -1;
        };
    TreeOptions options;
    options.oneAtATime = true;
    options.calls = &calls;
    options.replacing = identityOf(dest + "/copy");
    const Destination destination(dest + "/copy");
    CopyResult result = copyTree(Source(temp / "src"), destination, {}, options);
    ASSERT_TRUE(result.copied) << describe(result.failedStep) << " " << std::strerror(result.error);
    EXPECT_EQ(checked.load(), 8);
    EXPECT_EQ(result.exchanged, !GetParam().exchangeRefused);
    EXPECT_EQ(result.movedAside, GetParam().exchangeRefused);
    EXPECT_EQ(describeTree(dest + "/copy"), describeTree(temp / "src"));
    // The old tree waits whole under its hidden name until it is removed, apart from the copy.
    ASSERT_TRUE(result.oldTree);
    EXPECT_EQ(namesIn(dest), (std::vector<std::string>{result.oldTree->hiddenName, "copy"}));
    EXPECT_EQ(describeTree(dest + "/" + result.oldTree->hiddenName), oldTree);
    removeReplaced(destination, result);
    EXPECT_FALSE(result.oldTree);
    EXPECT_TRUE(result.oldLeft.empty());
    EXPECT_EQ(namesIn(dest), std::vector<std::string>{"copy"});
}

INSTANTIATE_TEST_SUITE_P(Ways, TreeReplaceWays,
                         ::testing::Values(ReplaceWay{"Exchanged", false}, ReplaceWay{"MovedAside", true}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// The real files, the copy's exchange refused where asked.
class ReplacingFiles : public PosixFileSystem {
public:
    bool exchangeRefused = false;
    CopyResult copyTree(const Source& top, const Destination& destination, const CopyControl& control,
                        const TreeOptions& options) override {
        TreeCalls calls;
        if (exchangeRefused)
            calls.onExchange = [](int, const char*, const char*) {
                errno = ENOSYS;
                return -1;
            };
        TreeOptions refusing = options;
        refusing.calls = &calls;
        return PosixFileSystem::copyTree(top, destination, control, refusing);
    }
};

// A clock that looks at the destination's folder as the copy's time ends (its second reading).
class LookingClock : public Clock {
public:
    std::function<void()> atEnd;
    TimePoint now() override {
        if (++readings_ == 2 && atEnd) atEnd();
        return TimePoint(std::chrono::seconds(readings_));
    }

private:
    int readings_ = 0;
};

}  // namespace

// A run over an earlier tree: as its clock stops, the new tree has the name and the old one still
// waits whole under its hidden name; it is gone by the time the run ends. Its removal is no part
// of the time, whichever way the new tree took the name.
TEST_P(TreeReplaceWays, OldTreeGoesOnlyOnceTheClockHasStopped) {
    TempDir temp;
    makeTree(temp / "src", "new");
    makeTree(temp / "dest/src", "old");  // the copy's name in the folder typed
    const std::string dest = temp / "dest";
    const auto oldTree = describeTree(dest + "/src");
    ReplacingFiles files;
    files.exchangeRefused = GetParam().exchangeRefused;
    const Preparation asked = prepareTransfer({temp / "src", dest}, files);
    ASSERT_TRUE(asked.question);
    const Preparation prepared = answerPreparation(*asked.question, Answer::Yes, files);
    ASSERT_TRUE(prepared.request);
    LookingClock clock;
    std::vector<std::string> atEnd;
    bool oldWhole = false, newNamed = false;
    clock.atEnd = [&] {
        atEnd = namesIn(dest);
        for (const std::string& name : atEnd)
            if (name != "src") oldWhole = describeTree(dest + "/" + name) == oldTree;
        newNamed = describeTree(dest + "/src") == describeTree(temp / "src");
    };
    MeasureRunner here;
    const RunRecord record = performTransfer(files, clock, *prepared.request, {}, here);
    ASSERT_EQ(record.outcome, Outcome::Copied);
    ASSERT_EQ(atEnd.size(), 2u);
    EXPECT_EQ(atEnd[0].rfind(".transfer-speed-", 0), 0u) << atEnd[0];
    EXPECT_TRUE(oldWhole);
    EXPECT_TRUE(newNamed);
    EXPECT_EQ(record.measurement->copy.movedAside, GetParam().exchangeRefused);
    EXPECT_FALSE(record.measurement->copy.oldTree);
    EXPECT_EQ(namesIn(dest), std::vector<std::string>{"src"});
    EXPECT_EQ(describeTree(dest + "/src"), describeTree(temp / "src"));
}

// Something else at the name than what the user agreed to replace: it stays, and so does nothing new.
TEST(TreeReplace, RefusesWhatIsNotTheEntryAgreedTo) {
    TempDir temp;
    makeTree(temp / "src", "new");
    makeTree(temp / "dest/copy", "old");
    TreeOptions options;
    options.replacing = identityOf(temp / "src");
    const CopyResult result = copyTree(Source(temp / "src"), Destination(temp / "dest/copy"), {}, options);
    EXPECT_EQ(result.failedStep, CopyStep::Replace);
    EXPECT_EQ(namesIn(temp / "dest"), std::vector<std::string>{"copy"});
    EXPECT_EQ(namesIn(temp / "dest/copy"), (std::vector<std::string>{"old", "sub"}));
}

// A mount inside the old tree is never entered and never removed: it stays, with its parents,
// under the hidden name the result names.
TEST(TreeReplace, MountInsideTheOldTreeIsLeftAndNamed) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounts need root";
    for (const bool refused : {false, true}) {
        TempDir temp;
        makeTree(temp / "src", "new");
        makeTree(temp / "dest/copy", "old");
        ::mkdir((temp / "dest/copy/sub/mnt").c_str(), 0755);
        MountOn mount(temp / "dest/copy/sub/mnt");
        ASSERT_TRUE(mount.mounted());
        writeFile(temp / "dest/copy/sub/mnt/kept", "on another mount");
        TreeCalls calls;
        if (refused)
            calls.onExchange = [](int, const char*, const char*) {
                errno = EOPNOTSUPP;
                return -1;
            };
        TreeOptions options;
        options.calls = &calls;
        options.replacing = identityOf(temp / "dest/copy");
        const Destination destination(temp / "dest/copy");
        CopyResult result = copyTree(Source(temp / "src"), destination, {}, options);
        removeReplaced(destination, result);
        if (!result.oldLeft.empty()) mount.movedTo(temp / ("dest/" + result.oldLeft + "/sub/mnt"));
        ASSERT_TRUE(result.copied) << describe(result.failedStep);
        ASSERT_EQ(result.oldLeft.rfind(".transfer-speed-", 0), 0u) << result.oldLeft;
        EXPECT_EQ(namesIn(temp / "dest"), (std::vector<std::string>{result.oldLeft, "copy"}));
        EXPECT_EQ(describeTree(temp / "dest/copy"), describeTree(temp / "src"));
        EXPECT_EQ(readFile(temp / ("dest/" + result.oldLeft + "/sub/mnt/kept")), "on another mount");
        EXPECT_EQ(namesIn(temp / ("dest/" + result.oldLeft + "/sub")), std::vector<std::string>{"mnt"});
    }
}

// The read-back names the one file that differs, or that the copy has and the source lacks.
TEST(TreeReadBack, NamesTheFirstFileThatDiffers) {
    TempDir temp;
    makeTree(temp / "src", "new");
    const CopyResult copied = copyTree(Source(temp / "src"), Destination(temp / "copy"));
    ASSERT_TRUE(copied.copied);
    const Source top(temp / "src");
    ReadBack back = readTreeBack(top, Destination(temp / "copy"), copied.device, copied.inode);
    EXPECT_TRUE(back.read && back.equal);
    EXPECT_EQ(back.bytes, copied.bytes);

    std::string bytes = readFile(temp / "copy/sub/f2");
    bytes[1500] ^= 1;
    writeFile(temp / "copy/sub/f2", bytes);
    back = readTreeBack(top, Destination(temp / "copy"), copied.device, copied.inode);
    EXPECT_FALSE(back.equal);
    EXPECT_EQ(back.firstDifferentPath, "sub/f2");
    bytes[1500] ^= 1;
    writeFile(temp / "copy/sub/f2", bytes);

    bytes = readFile(temp / "copy/sub/big");
    bytes[(1 << 20) + 3] ^= 1;
    writeFile(temp / "copy/sub/big", bytes);
    back = readTreeBack(top, Destination(temp / "copy"), copied.device, copied.inode);
    EXPECT_EQ(back.firstDifferentPath, "sub/big");
    bytes[(1 << 20) + 3] ^= 1;
    writeFile(temp / "copy/sub/big", bytes);

    writeFile(temp / "copy/sub/stray", "");
    back = readTreeBack(top, Destination(temp / "copy"), copied.device, copied.inode);
    EXPECT_FALSE(back.equal);
    EXPECT_EQ(back.firstDifferentPath, "sub/stray");
    ::unlink((temp / "copy/sub/stray").c_str());
    ::unlink((temp / "copy/sub/f4").c_str());
    back = readTreeBack(top, Destination(temp / "copy"), copied.device, copied.inode);
    EXPECT_EQ(back.firstDifferentPath, "sub/f4");
}

// The unnamed copy is read back like a named one and goes with its last holder; each side alone
// leaves nothing behind either.
TEST(TreeDiscarded, KeptCopyAndTheSidesAloneLeaveNothing) {
    TempDir temp;
    makeTree(temp / "src", "new");
    const std::string dest = temp / "dest";
    ::mkdir(dest.c_str(), 0755);
    const Source top(temp / "src");
    {
        std::shared_ptr<const DiscardedTree> kept;
        const CopyResult result = copyTreeDiscarded(top, Destination(dest + "/copy"), kept);
        ASSERT_TRUE(result.copied);
        ASSERT_TRUE(kept);
        EXPECT_EQ(namesIn(dest).size(), 1u);
        const ReadBack back = readTreeBack(top, *kept);
        EXPECT_TRUE(back.equal);
        EXPECT_EQ(back.bytes, result.bytes);
    }
    EXPECT_TRUE(namesIn(dest).empty());

    const CopyResult read = readTreeAlone(top);
    EXPECT_TRUE(read.copied);
    EXPECT_EQ(read.bytes, countTree(top).counts.bytes);
    IncompressibleData data(1 << 20);
    std::atomic<int> sawHidden{0};
    TreeCalls calls;
    calls.afterFile = [&](const std::string&) { sawHidden = int(namesIn(dest).size()); };
    TreeOptions options;
    options.calls = &calls;
    const CopyResult written = writeTreeAlone(top, Destination(dest + "/copy"), data, {}, options);
    EXPECT_TRUE(written.copied);
    EXPECT_EQ(written.bytes, read.bytes);
    EXPECT_EQ(sawHidden.load(), 1);
    EXPECT_TRUE(namesIn(dest).empty());
}
