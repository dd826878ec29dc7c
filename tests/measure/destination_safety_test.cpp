// A destination folder that others can write to: whatever they plant or swap while a run is under
// way, the run never writes through a link, never opens what it did not create, never changes
// another file's mode, and never deletes anything but the file or link the user named.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "measure/run/transfer_run.h"
#include "measure/text/messages.h"
#include "support/as_nobody.h"
#include "support/fake_window.h"
#include "support/fault_files.h"
#include "support/run_parts.h"
#include "support/temp_dir.h"

using namespace measure;
using namespace testsupport;
using Calls = std::vector<std::string>;

namespace {

// The box as the fake window logs it: the text "error " and then the message. Tests compare it
// with the last logged call, or with the whole log where no question may come first.
const std::string kCopyFailedBox = std::string("error ") + messages::kCopyFailed;

// What a test compares before and after a run to show a file was left alone. The modification time
// also catches a rewrite with the same bytes.
struct Snapshot {
    std::string bytes;
    mode_t mode = 0;
    uid_t owner = 0;
    struct timespec mtime {};
    bool operator==(const Snapshot& o) const {
        return bytes == o.bytes && mode == o.mode && owner == o.owner && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

Snapshot snapshot(const std::string& path) {
    // Zeroed first because the result of stat is not checked: a missing path gives mode, owner and
    // time 0. stat follows links, so for a link these values describe its target.
    struct stat status {};
    ::stat(path.c_str(), &status);
    // The mask drops the file type and keeps the permission, set-id and sticky bits.
    return {readFile(path), status.st_mode & 07777, status.st_uid, status.st_mtim};
}

struct DestinationSafety : ::testing::Test, RunParts {
    TempDir dir;
    const std::string bytes = patternBytes(300000);
    std::string victim = dir / "victim";
    std::string named = dir / "copy";  // where the copy's name is: the typed destination, or in its folder

    void SetUp() override {
        window.source = dir / "source";
        window.destination = dir / "copy";
        writeFile(window.source, bytes);
        writeFile(victim, "a root-only file elsewhere");
        ::chmod(victim.c_str(), 0600);
        const struct timespec times[2] = {{0, UTIME_OMIT}, {1234567890, 0}};
        ::utimensat(AT_FDCWD, victim.c_str(), times, 0);
    }
    Outcome run() {
        window.calls.clear();
        clock.span(1);
        return runOnce().outcome;
    }
    void plantLinkToVictim() const {
        ::unlink(named.c_str());
        ASSERT_EQ(::symlink(victim.c_str(), named.c_str()), 0);
    }
    // The destination typed as the copy's name, or as a folder that the copy is made in under the
    // source's name.
    void typeFolder(bool folder) {
        std::filesystem::create_directories(dir / "into");
        window.destination = folder ? dir / "into" : dir / "copy";
        named = folder ? dir / "into/source" : dir / "copy";
    }
};

}  // namespace

TEST_F(DestinationSafety, NothingPlantedAtTheNameIsWrittenThrough) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        bool destinationExists;
        std::function<void()> whileAsking, beforeCopy;
    } cases[] = {
        {"a link to a victim planted after the question", true, nullptr, [&] { plantLinkToVictim(); }},
        {"a file of another owner created after the existence check", false, nullptr,
         [&] {
             writeFile(named, "the other user's");
             if (root) {
                 ASSERT_EQ(::chown(named.c_str(), kNobody, kNobody), 0);
             }
         }},
        {"the name flipping between a file and a link", true, [&] { plantLinkToVictim(); },
         [&] { plantLinkToVictim(); }},
    };
    for (const bool folder : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(folder ? "typed as its folder" : "typed as its name");
            typeFolder(folder);
            ::unlink(named.c_str());
            if (c.destinationExists) {
                writeFile(named, "the other user's");
                ::chmod(named.c_str(), 0777);
            }
            const Snapshot victimBefore = snapshot(victim);
            window.answer = Answer::Yes;
            window.onAsk = c.whileAsking;
            files.beforeCopy = c.beforeCopy;
            EXPECT_EQ(run(), Outcome::CopyFailed) << c.what;
            EXPECT_EQ(window.calls.back(), kCopyFailedBox) << c.what;
            EXPECT_TRUE(snapshot(victim) == victimBefore) << c.what;
            struct stat planted {};
            ASSERT_EQ(::lstat(named.c_str(), &planted), 0) << c.what;  // left where it was put
            if (S_ISREG(planted.st_mode)) {
                EXPECT_EQ(readFile(named), "the other user's") << c.what;
                if (root) {
                    EXPECT_EQ(planted.st_uid, kNobody) << c.what;
                }
            }
        }
}

// Also the folder typed as the destination itself: the copy goes where it was when the run began.
TEST_F(DestinationSafety, AFolderOfThePathSwappedForALinkChangesNothing) {
    for (const auto& [typed, made] : {std::pair{"sub/copy", "sub-moved/copy"}, {"sub", "sub-moved/source"}}) {
        SCOPED_TRACE(typed);
        std::filesystem::remove_all(dir / "sub");
        std::filesystem::remove_all(dir / "sub-moved");
        std::filesystem::remove_all(dir / "elsewhere");
        std::filesystem::create_directories(dir / "sub");
        std::filesystem::create_directories(dir / "elsewhere");
        window.destination = dir / typed;
        files.beforeCopy = [&] {
            ASSERT_EQ(::rename((dir / "sub").c_str(), (dir / "sub-moved").c_str()), 0);
            ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "sub").c_str()), 0);
        };
        EXPECT_EQ(run(), Outcome::Copied);
        EXPECT_TRUE(readFile(dir / made) == bytes);
        EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));
    }
}

// Both names share one inode, so writing in place or changing the mode would show under the other
// name as well. The destination's name has to end up on a new file.
TEST_F(DestinationSafety, AHardLinkedDestinationLeavesTheOtherNameAsItWas) {
    writeFile(dir / "other-name", "shared");
    ASSERT_EQ(::chmod((dir / "other-name").c_str(), 0444), 0);
    ASSERT_EQ(::link((dir / "other-name").c_str(), window.destination.c_str()), 0);
    const Snapshot before = snapshot(dir / "other-name");
    window.answer = Answer::Yes;
    EXPECT_EQ(run(), Outcome::Copied);
    EXPECT_TRUE(readFile(window.destination) == bytes);
    EXPECT_TRUE(snapshot(dir / "other-name") == before);
}

// Devices, FIFOs and sockets are never replaced: the run ends before the question.
TEST_F(DestinationSafety, SpecialFilesAtTheNameAreNeverTouched) {
    std::vector<std::string> nodes{dir / "fifo", dir / "socket"};
    ASSERT_EQ(::mkfifo(nodes[0].c_str(), 0644), 0);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, nodes[1].c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    if (::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) nodes.push_back(dir / "null");
    window.answer = Answer::Yes;
    for (const std::string& node : nodes) {
        struct stat before {
        }, after{};
        ASSERT_EQ(::lstat(node.c_str(), &before), 0);
        window.destination = node;
        EXPECT_EQ(run(), Outcome::CopyFailed) << node;
        EXPECT_EQ(window.calls, Calls{kCopyFailedBox}) << node;
        ASSERT_EQ(::lstat(node.c_str(), &after), 0) << node;
        EXPECT_EQ(after.st_mode, before.st_mode) << node;
        EXPECT_EQ(after.st_ino, before.st_ino) << node;
    }
    if (nodes.size() < 3) GTEST_SKIP() << "making a device node needs root; the FIFO and socket were checked";
}

TEST_F(DestinationSafety, ADestinationThatVanishedDuringTheQuestionIsNoObstacle) {
    writeFile(window.destination, "old");
    window.answer = Answer::Yes;
    // The file exists when the run decides to ask and is gone when the answer comes back, so
    // replacing it must also work with nothing there.
    window.onAsk = [&] { ::unlink(window.destination.c_str()); };
    EXPECT_EQ(run(), Outcome::Copied);
    EXPECT_TRUE(readFile(window.destination) == bytes);
}

// A folder typed, or a link to one, names the source's name in it; anything else is named as typed.
// A link to a folder at the typed name is followed only where no one but root and this user could
// have put it there: a neighbour's link in /tmp to a folder of their choosing is the name itself,
// refused as a folder at the name is, and nothing is made in the folder it leads to.
TEST(DestinationOfACopy, ALinkOthersCouldPlantIsANameNotAFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    TempDir dir;
    std::filesystem::create_directories(dir / "secret");
    for (const char* folder : {"sticky", "open"}) std::filesystem::create_directories(dir / folder);
    ASSERT_EQ(::chmod((dir / "sticky").c_str(), 01777), 0);
    ASSERT_EQ(::chmod((dir / "open").c_str(), 0777), 0);
    const struct {
        std::string link;
        uid_t owner;
        bool followed;
    } cases[] = {
        {dir / "sticky/neighbours", 65534, false},
        {dir / "sticky/mine", 0, true},      // the sticky bit keeps others from swapping it
        {dir / "open/mine", 0, false},       // anyone may put another link in its place
        {dir / "neighbours", 65534, false},  // in a folder of ours, but not our link
    };
    const std::string source = dir / "source.bin";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        ASSERT_EQ(::symlink((dir / "secret").c_str(), c.link.c_str()), 0);
        ASSERT_EQ(::lchown(c.link.c_str(), c.owner, c.owner), 0);
        const Destination destination(c.link, source);
        EXPECT_EQ(destination.path(), c.followed ? c.link + "/source.bin" : c.link);
        // Not followed, it stands at the name as a link to a folder: refused as a folder there is.
        EXPECT_EQ(destination.entry(), c.followed ? DestinationEntry::Nothing : DestinationEntry::Folder);
    }
}

TEST(DestinationOfACopy, AFolderNamesTheSourcesNameInIt) {
    TempDir dir;
    std::filesystem::create_directories(dir / "into");
    writeFile(dir / "file", "old");
    ASSERT_EQ(::symlink((dir / "into").c_str(), (dir / "to-folder").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "file").c_str(), (dir / "to-file").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
    const std::string source = dir / "from/source.bin";
    const struct {
        std::string typed, path;
        DestinationEntry entry;
    } cases[] = {
        {dir / "into", dir / "into/source.bin", DestinationEntry::Nothing},
        {dir / "into/", dir / "into/source.bin", DestinationEntry::Nothing},
        {dir / "to-folder", dir / "to-folder/source.bin", DestinationEntry::Nothing},
        {dir / "file", dir / "file", DestinationEntry::File},
        {dir / "to-file", dir / "to-file", DestinationEntry::Link},  // replaced as a name, never written through
        {dir / "dangling", dir / "dangling", DestinationEntry::Link},
        {dir / "new", dir / "new", DestinationEntry::Nothing},
        {dir / "missing/", dir / "missing/", DestinationEntry::Unreachable},
    };
    for (const auto& c : cases) {
        const Destination destination(c.typed, source);
        EXPECT_EQ(destination.path(), c.path) << c.typed;
        EXPECT_EQ(destination.entry(), c.entry) << c.typed;
    }
    // The copy's name held in the folder: a link put there later is seen as the link it is.
    const Destination destination(dir / "into", source);
    ASSERT_EQ(::symlink((dir / "file").c_str(), (dir / "into/source.bin").c_str()), 0);
    EXPECT_EQ(destination.entry(), DestinationEntry::Link);
    ASSERT_TRUE(destination.remove());
    EXPECT_EQ(readFile(dir / "file"), "old");
}
