// A folder's copy: every kind of entry made as it is (or skipped and counted), nothing left by a
// stop or a failure, and hostile folders on either side never followed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "measure/copy/tree_copy.h"
#include "support/as_nobody.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"
#include "support/tree_fixture.h"

using namespace measure;
using namespace testsupport;

namespace {

// Sets the access and modification times alike, on a link itself rather than on its target. The
// nanoseconds are not zero, so a copy that kept only whole seconds would carry a different time.
void setTime(const std::string& path, long seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 123456789}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// bind() makes the entry in the folder, and the entry stays after the descriptor is closed. The
// address starts zeroed and at most its size less one is copied, so a long path is cut but still
// ends in a null.
void makeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::close(fd);
}

// The umask can only be read by setting another, so it is put back at once. It belongs to the
// whole process: a file made by another thread between the two calls would get 022.
mode_t processUmask() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Small files in a few folders: enough that a hook sees the copy in the middle.
void makeSmallTree(const std::string& root, int folders = 3, int files = 5, std::size_t size = 4096) {
    ::mkdir(root.c_str(), 0755);
    for (int f = 0; f < folders; ++f) {
        const std::string folder = root + "/d" + std::to_string(f);
        ::mkdir(folder.c_str(), 0755);
        // Each file is one byte longer than the one before it in its folder: by default 4096 to
        // 4100 bytes, 15 files in all.
        for (int i = 0; i < files; ++i)
            writeFile(folder + "/f" + std::to_string(i), patternBytes(size + std::size_t(i)));
    }
}

}  // namespace

// One way to run the same copy: both settings go into TreeOptions as they stand. The name becomes
// part of the test's name, so it may hold only letters, digits and underscores.
struct TreeWay {
    const char* name;
    bool oneAtATime;
    unsigned inFlight;
};

class TreeCopyWays : public ::testing::TestWithParam<TreeWay> {};

// Every kind of entry: made as it is, with its bits and times, or skipped and counted.
TEST_P(TreeCopyWays, CopiesEveryKindOfEntryWholeWithExactCounts) {
    if (::geteuid() != 0) GTEST_SKIP() << "the mount inside the tree needs root";
    TempDir temp;
    const std::string src = temp / "src", outside = temp / "outside";
    ::mkdir(outside.c_str(), 0755);
    writeFile(outside + "/secret", "never copied");
    ::mkdir(src.c_str(), 0750);
    // Parents come before their children, since mkdir makes one level at a time.
    for (const char* folder : {"a", "a/b", "a/b/c", "empty", "ro", "mnt"}) ::mkdir((src + "/" + folder).c_str(), 0755);
    writeFile(src + "/a/b/deep", "deep down");
    writeFile(src + "/zero", "");
    writeFile(src + "/one", "x");
    writeFile(src + "/k16", patternBytes(16 << 10));
    // One byte over 1 MiB, so the file does not end on a block's edge.
    writeFile(src + "/big", patternBytes((1 << 20) + 1));
    writeFile(src + "/ro/inside", "inside a read-only folder");
    writeFile(src + "/readonly", "0400");
    writeFile(src + "/setuid", "#!/bin/sh\n");
    writeFile(src + "/hard1", "two names");
    ASSERT_EQ(::link((src + "/hard1").c_str(), (src + "/hard2").c_str()), 0);
    writeFile(src + "/with space", "s");
    writeFile(src + "/日本語.txt", "にほんご");
    writeFile(src + "/new\nline", "n");
    writeFile(src + "/\xff\xfe not utf-8", "b");
    ASSERT_EQ(::symlink("one", (src + "/to-file").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere/at/all", (src + "/dangling").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (src + "/to-outside").c_str()), 0);
    ::mkfifo((src + "/fifo").c_str(), 0644);
    makeSocket(src + "/sock");
    ::chmod((src + "/readonly").c_str(), 0400);
    ::chmod((src + "/setuid").c_str(), 04755);
    // Ten entries get times 1000 seconds apart, from 1600001000 for a/b/deep to 1600010000 for
    // ro/inside, so a time given to the wrong entry shows. This waits until the contents are made,
    // because making an entry renews its folder's modification time.
    long when = 1600000000;
    for (const char* name :
         {"a/b/deep", "zero", "big", "setuid", "to-file", "dangling", "a/b/c", "a/b", "a", "ro/inside"})
        setTime(src + "/" + name, when += 1000);
    ::chmod((src + "/ro").c_str(), 0555);
    setTime(src + "/ro", 1500000000);
    // Declared after temp, so it is destroyed before the folder that holds it.
    const MountOn mount(src + "/mnt");
    ASSERT_TRUE(mount.mounted());
    writeFile(src + "/mnt/on-another-mount", "not entered");
    // The top's own time is set after its last direct entry is made, or making that entry would
    // renew it.
    setTime(src, 1400000000);

    const mode_t mask = processUmask();
    // The expectation is read from the source itself. The mount point is then taken out, because
    // the copy must not hold even an empty folder in its place.
    auto expected = describeTree(src, mask, true);
    expected.erase("mnt");
    // Summed over names, not inodes: the nine bytes of hard1 count again for hard2, as the copy
    // writes them twice.
    std::uint64_t bytes = 0;
    for (const auto& [path, what] : expected)
        if (what.rfind("file ", 0) == 0) bytes += bytesOf(what).size();
    // Set-user-ID and the rest are never copied: the plain bits, less the umask.
    char plain[8];
    // With a umask of 022 this gives "0755", with 077 "0700".
    std::snprintf(plain, sizeof plain, "%04o", unsigned(0755 & ~mask));
    // The mode's four octal digits follow "file ", so they start at index 5. A leading 4 proves
    // the source really has its set-user-ID bit; without it the replacement below would test
    // nothing.
    ASSERT_EQ(expected.at("setuid").substr(5, 1), "4");
    expected.at("setuid").replace(5, 4, plain);

    const Source top(src);
    const Destination destination(temp / "copy");
    // Counted apart from the copy, so that the count and the copy's own tally can each be held
    // against the same numbers below.
    const TreeCount count = countTree(top);
    TreeOptions options;
    options.oneAtATime = GetParam().oneAtATime;
    options.inFlight = GetParam().inFlight;
    options.totalBytes = count.counts.bytes;
    const CopyResult result = copyTree(top, destination, {}, options);
    ASSERT_TRUE(result.copied) << describe(result.failedStep) << " " << std::strerror(result.error) << " at "
                               << result.failedPath;

    const auto made = describeTree(temp / "copy");
    EXPECT_EQ(made, expected);
    EXPECT_EQ(made.at("to-outside"), "link " + outside);

    // The 14 files include both hard-linked names, which also make hardLinked 2. The 6 folders are
    // the top, a, a/b, a/b/c, empty and ro; the mount point is counted only in mountsSkipped. The
    // FIFO and the socket are the 2 skipped.
    const TreeCounts counts{
        .files = 14, .folders = 6, .links = 3, .bytes = bytes, .skipped = 2, .hardLinked = 2, .mountsSkipped = 1};
    EXPECT_EQ(*result.tree, counts);
    EXPECT_EQ(count.counts, counts);
    EXPECT_EQ(result.bytes, bytes);
    EXPECT_EQ(namesIn(temp.path().string()), (std::vector<std::string>{"copy", "outside", "src"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, TreeCopyWays,
                         ::testing::Values(TreeWay{"OneAtATime", true, 0}, TreeWay{"InFlightDefault", false, 0},
                                           TreeWay{"SixteenInFlight", false, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop in the middle, and a disk that fills up: nothing at all is left beside the name.
TEST(TreeCopy, StopOrFullDiskMidTreeLeavesNothing) {
    for (const unsigned inFlight : {1u, 8u}) {
        TempDir temp;
        makeSmallTree(temp / "src");
        const std::string dest = temp / "dest";
        ::mkdir(dest.c_str(), 0755);
        std::stop_source stop;
        TreeCalls calls;
        // Atomic because files in flight together may end on different threads; only the call that
        // brings it to 2 asks for the stop.
        std::atomic<int> seen{0};
        calls.afterFile = [&](const std::string&) {
            if (++seen == 2) stop.request_stop();
        };
        TreeOptions options;
        options.inFlight = inFlight;
        options.calls = &calls;
        const CopyResult result =
            copyTree(Source(temp / "src"), Destination(dest + "/copy"), {stop.get_token(), {}, nullptr, {}}, options);
        EXPECT_FALSE(result.copied);
        EXPECT_EQ(result.failedStep, CopyStep::Stopped) << inFlight;
        // The whole tree has 3 × 5 = 15 files, so fewer shows that the stop really cut the copy
        // short.
        EXPECT_LT(result.tree->files, 15u);
        EXPECT_TRUE(namesIn(dest).empty()) << inFlight;
    }
    // Mounting needs root. This returns instead of skipping, since the stop's half has already
    // been checked.
    if (::geteuid() != 0) return;
    TmpfsMount small("1M");
    ASSERT_TRUE(small.mounted());
    TempDir temp;
    // Six files of at least 300 KiB make about 1800 KiB, against a file system of 1 MiB: three fit
    // and a fourth cannot.
    makeSmallTree(temp / "src", 2, 3, 300 << 10);
    const CopyResult result = copyTree(Source(temp / "src"), Destination(small / "copy"));
    EXPECT_FALSE(result.copied);
    // A full disk may be reported by the write itself or only when the data is flushed, so either
    // step is accepted.
    EXPECT_TRUE(result.failedStep == CopyStep::Transfer || result.failedStep == CopyStep::Flush)
        << describe(result.failedStep);
    EXPECT_EQ(result.error, ENOSPC);
    EXPECT_FALSE(result.failedPath.empty());
    EXPECT_TRUE(namesIn(small.path()).empty());
}

// A link swapped in for a source folder during the copy is never followed: nothing of its
// target gets into the copy, whether the walk had the folder open already or meets the link.
TEST(TreeCopy, FolderSwappedForALinkDuringTheCopyIsNeverFollowed) {
    for (const unsigned inFlight : {1u, 8u}) {
        TempDir temp;
        const std::string src = temp / "src", outside = temp / "outside";
        makeSmallTree(src, 4, 2);
        ::mkdir(outside.c_str(), 0755);
        writeFile(outside + "/secret", "never copied");
        std::atomic<bool> swapped{false};
        TreeCalls calls;
        calls.afterFile = [&](const std::string&) {
            // Only the first file to finish does the swap; exchange() lets exactly one caller
            // through. After it each real folder stands beside its link under the ".link" name,
            // still inside the source.
            if (swapped.exchange(true)) return;
            for (int f = 0; f < 4; ++f) {
                const std::string folder = src + "/d" + std::to_string(f);
                // At once: no moment where the name is missing.
                ASSERT_EQ(::symlink(outside.c_str(), (folder + ".link").c_str()), 0);
                ::renameat2(AT_FDCWD, (folder + ".link").c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE);
            }
        };
        TreeOptions options;
        options.inFlight = inFlight;
        options.calls = &calls;
        const CopyResult result = copyTree(Source(src), Destination(temp / "copy"), {}, options);
        // Both endings are right, depending on how far the walk had come at the swap. A finished
        // copy must hold none of the secret's text; a failed one must leave nothing behind.
        if (result.copied) {
            for (const auto& [path, what] : describeTree(temp / "copy"))
                EXPECT_EQ(what.find("never copied"), std::string::npos) << path;
        } else {
            EXPECT_TRUE(result.failedStep == CopyStep::ReadFolder || result.failedStep == CopyStep::OpenSource)
                << describe(result.failedStep);
            // O_NOFOLLOW with O_DIRECTORY refuses the link either way.
            EXPECT_TRUE(result.error == ELOOP || result.error == ENOTDIR) << result.error;
            // The failed path is relative to the source's top, so it starts with a folder's name
            // such as "d2".
            EXPECT_EQ(result.failedPath.substr(0, 1), "d");
            EXPECT_EQ(namesIn(temp.path().string()), (std::vector<std::string>{"outside", "src"}));
        }
        EXPECT_EQ(namesIn(outside), std::vector<std::string>{"secret"});
    }
}

// A neighbour's link at the name is a name like any other: refused, never followed.
TEST(TreeCopy, LinkPlantedAtTheNameIsNeverFollowed) {
    TempDir temp;
    makeSmallTree(temp / "src", 1, 2);
    const std::string target = temp / "target";
    ::mkdir(target.c_str(), 0755);
    // Following the first link would fill an existing folder; following the second would create
    // something at a missing name. Each round removes the link of the round before.
    for (const std::string& planted : {target, std::string("dangling")}) {
        ::unlink((temp / "copy").c_str());
        ASSERT_EQ(::symlink(planted.c_str(), (temp / "copy").c_str()), 0);
        const CopyResult result = copyTree(Source(temp / "src"), Destination(temp / "copy"));
        EXPECT_FALSE(result.copied);
        EXPECT_EQ(result.failedStep, CopyStep::CreateDestination);
        EXPECT_TRUE(namesIn(target).empty());
        // The entry "." is the path described itself, so this shows that the refused copy neither
        // removed nor replaced the link.
        EXPECT_EQ(describeTree(temp / "copy").at("."), "link " + planted);
        EXPECT_EQ(namesIn(temp.path().string()), (std::vector<std::string>{"copy", "src", "target"}));
    }
}

// The hidden tree taken away and a link put at its name before the naming: that is not named.
TEST(TreeCopy, HiddenTreeReplacedByALinkBeforeTheNamingIsNotNamed) {
    TempDir temp;
    makeSmallTree(temp / "src", 1, 2);
    const std::string dest = temp / "dest", elsewhere = temp / "elsewhere";
    ::mkdir(dest.c_str(), 0755);
    ::mkdir(elsewhere.c_str(), 0755);
    TreeCalls calls;
    // The hook stands in for the sync that comes before the naming. The hidden tree is then the
    // only entry in dest, so it can be found without knowing its name.
    calls.onSync = [&](int fd) {
        for (const std::string& name : namesIn(dest)) {
            ::rename((dest + "/" + name).c_str(), (elsewhere + "/taken").c_str());
            EXPECT_EQ(::symlink(elsewhere.c_str(), (dest + "/" + name).c_str()), 0);
        }
        // The real sync still runs and its result is handed back, so the copy goes on to the
        // naming.
        return ::syncfs(fd);
    };
    TreeOptions options;
    options.calls = &calls;
    const CopyResult result = copyTree(Source(temp / "src"), Destination(dest + "/copy"), {}, options);
    EXPECT_FALSE(result.copied);
    EXPECT_EQ(result.failedStep, CopyStep::Name);
    const auto left = namesIn(dest);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(".transfer-speed-", 0), 0u);  // the planted link, left as it is
    EXPECT_EQ(describeTree(dest + "/" + left[0]).at("."), "link " + elsewhere);
    // The tree moved away is still there: the cleaning up did not reach it through the link.
    EXPECT_EQ(namesIn(elsewhere), std::vector<std::string>{"taken"});
}

// A file that cannot be read fails the copy with its path, and nothing is left.
TEST(TreeCopy, UnreadableFileFailsWithItsPathAndLeavesNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to become nobody";
    TempDir temp;
    ::chmod(temp.path().c_str(), 0755);
    makeSmallTree(temp / "src", 2, 3);
    ::chmod((temp / "src/d1/f1").c_str(), 0000);
    // Nobody must be able to create the copy here. The umask cuts the mode given to mkdir, so the
    // chmod after it grants the full 0777.
    const std::string dest = temp / "dest";
    ::mkdir(dest.c_str(), 0777);
    ::chmod(dest.c_str(), 0777);
    // All there is to check is packed into one string, because that is what asNobody hands back. A
    // right run says the step, the error's number, the path below the source, and how many names
    // are left in dest.
    const std::string said = asNobody([&] {
        const CopyResult result = copyTree(Source(temp / "src"), Destination(dest + "/copy"));
        return std::string(describe(result.failedStep)) + " " + std::to_string(result.error) + " " + result.failedPath +
               " left " + std::to_string(namesIn(dest).size());
    });
    EXPECT_EQ(said, "open_source " + std::to_string(EACCES) + " d1/f1 left 0");
}

// A mount point inside the source is a folder like others to a listing: only its mount tells.
TEST(TreeCopy, LiesInsideTellsTheTopAndWhatIsBelowItFromASibling) {
    TempDir temp;
    ::mkdir((temp / "top").c_str(), 0755);
    ::mkdir((temp / "top/a").c_str(), 0755);
    ::mkdir((temp / "top/a/b").c_str(), 0755);
    ::mkdir((temp / "sibling").c_str(), 0755);
    const Source top(temp / "top");
    // None of these destinations exists yet, so the answer rests on the folder that would hold
    // each: for top/copy that is the top itself.
    const struct {
        std::string path;
        bool inside;
    } cases[] = {{temp / "top/copy", true},
                 {temp / "top/a/b/copy", true},
                 {temp / "sibling/copy", false},
                 {temp / "copy", false},
                 {"/copy", false}};
    for (const auto& c : cases) EXPECT_EQ(liesInside(Destination(c.path), top), c.inside) << c.path;
    if (::geteuid() != 0) return;
    ::mkdir((temp / "sibling/shown").c_str(), 0755);
    // The top is shown a second time under its sibling, so sibling/shown/a is the very folder
    // top/a. Comparing the paths' text would call it outside.
    const MountOn bind(temp / "sibling/shown", temp / "top");
    ASSERT_TRUE(bind.mounted());
    EXPECT_TRUE(liesInside(Destination(temp / "sibling/shown/a/copy"), top));
    const CopyResult refused = copyTree(top, Destination(temp / "sibling/shown/a/copy"));
    // copyTree refuses such a destination by itself, without the caller asking liesInside first;
    // otherwise the copy would be made within the tree being read.
    EXPECT_EQ(refused.failedStep, CopyStep::CreateDestination);
    EXPECT_EQ(namesIn(temp / "top/a"), std::vector<std::string>{"b"});
}
