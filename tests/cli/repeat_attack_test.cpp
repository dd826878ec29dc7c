// Repeated runs against another user who controls a folder in the destination's path: the
// folder opened by the first run is the one every later run, and every delete between runs,
// goes through.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "program.h"
#include "support/as_nobody.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

// As `nobody`, in a child: as soon as the first run's copy shows at `watched`, swaps the folder
// `folder` with the link `link` in one step, then waits to be killed.
pid_t swapFolderOnceTheCopyShows(const std::string& watched, const std::string& folder, const std::string& link) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0)
        ::_exit(2);
    struct stat status {};
    while (::lstat(watched.c_str(), &status) != 0) ::usleep(200);
    if (::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) != 0) ::_exit(3);
    for (;;) ::pause();
}

}  // namespace

TEST(RepeatedRuns, AFolderSwappedForALinkBetweenRunsChangesNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's folder needs root to set up";
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    // root's own folder with its own file, which the attacker's link leads to
    const std::string rootFolder = dir / "root-only";
    ASSERT_EQ(::mkdir(rootFolder.c_str(), 0755), 0);
    const std::string victim = rootFolder + "/passwd";
    writeFile(victim, "root's own");
    // the attacker's folder: a folder for the copy, and a link beside it
    const std::string attacker = dir / "att";
    ASSERT_EQ(::mkdir(attacker.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((attacker + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(rootFolder.c_str(), (attacker + "/lnk").c_str()), 0);
    for (const std::string& path : {attacker, attacker + "/sub", attacker + "/lnk"})
        ASSERT_EQ(::lchown(path.c_str(), kNobody, kNobody), 0) << path;
    const std::string source = dir / "source.bin";
    writeFile(source, patternBytes(std::size_t(32) << 20));

    const pid_t swapper = swapFolderOnceTheCopyShows(attacker + "/sub/passwd", attacker + "/sub", attacker + "/lnk");
    const clitest::Ended ended = clitest::run({"--repeat", "5", "--yes", source, attacker + "/sub/passwd"});
    ::kill(swapper, SIGKILL);
    int swapped = 0;
    ::waitpid(swapper, &swapped, 0);
    ASSERT_TRUE(WIFSIGNALED(swapped)) << "the swap itself failed: " << WEXITSTATUS(swapped);

    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(readFile(victim), "root's own");
    EXPECT_EQ(std::filesystem::file_size(attacker + "/lnk/passwd"), std::size_t(32) << 20);  // the real folder
}
