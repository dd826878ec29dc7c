// Files written beside the copy: whatever stands at their name, in a folder others can write to,
// nothing is written through, truncated or removed that the run did not make, and a failure
// leaves the name as it was with nothing of the file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <functional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "measure/copy/destination.h"
#include "measure/copy/output_file.h"
#include "measure/copy/pending_file.h"
#include "support/bind_mount.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"
#include "support/unnamed_files.h"

using measure::OutputError;
using measure::OutputFile;
using measure::OutputRefusal;
using measure::OutputStep;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

namespace fs = std::filesystem;

// The names in a folder, hidden ones included.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool hiddenFileLeft(const std::string& folder) {
    for (const std::string& name : namesIn(folder))
        if (name.rfind(measure::kTemporaryNamePrefix, 0) == 0) return true;
    return false;
}

void makeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);
}

}  // namespace

// What stands at the name decides: a file or link is replaced as a whole (a link's target and a
// hard link's other name keep their data), anything else is refused before and left as it was.
TEST(OutputFile, ReplacesAFileOrLinkAsAWholeAndRefusesEverythingElse) {
    struct Case {
        const char* name;
        std::function<void(TempDir&)> plant;  // at dir/"out"; "victim" and "other" beside it
        bool written;                         // else refused as no file, leaving it as it was
    };
    const Case cases[] = {
        {"nothing", [](TempDir&) {}, true},
        {"a file", [](TempDir& d) { writeFile(d / "out", "old"); }, true},
        {"a file with a second name",
         [](TempDir& d) {
             writeFile(d / "out", "old");
             fs::create_hard_link(d / "out", d / "other");
         },
         true},
        {"a link to a file", [](TempDir& d) { fs::create_symlink(d / "victim", d / "out"); }, true},
        {"a dangling link", [](TempDir& d) { fs::create_symlink(d / "nowhere", d / "out"); }, true},
        {"a link to a folder", [](TempDir& d) { fs::create_directory_symlink(d.path(), d / "out"); }, true},
        {"a folder", [](TempDir& d) { fs::create_directory(d / "out"); }, false},
        {"a FIFO", [](TempDir& d) { ::mkfifo((d / "out").c_str(), 0666); }, false},
        {"a socket", [](TempDir& d) { makeSocket(d / "out"); }, false},
        {"a device", [](TempDir& d) { ::mknod((d / "out").c_str(), S_IFCHR | 0666, makedev(1, 3)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "victim", "victim's");
        ::chmod((dir / "victim").c_str(), 0600);
        c.plant(dir);
        struct stat before {};
        const bool planted = ::lstat((dir / "out").c_str(), &before) == 0;
        if (!planted && std::string(c.name) != "nothing") GTEST_SKIP() << "cannot make " << c.name << " here";

        OutputFile file(dir / "out");
        const OutputError checked = file.check({});
        const OutputError written = checked ? checked : file.commit("course");
        if (c.written) {
            EXPECT_FALSE(written) << measure::outputFailureDetail(written);
            struct stat now {};
            ASSERT_EQ(::lstat((dir / "out").c_str(), &now), 0);
            EXPECT_TRUE(S_ISREG(now.st_mode));
            EXPECT_EQ(readFile(dir / "out"), "course");
        } else {
            EXPECT_EQ(written.step, OutputStep::Refused);
            EXPECT_EQ(written.refusal, OutputRefusal::NotAFile);
            struct stat now {};
            ASSERT_EQ(::lstat((dir / "out").c_str(), &now), 0);
            EXPECT_EQ(now.st_ino, before.st_ino);
            EXPECT_EQ(now.st_mode, before.st_mode);
        }
        EXPECT_EQ(readFile(dir / "victim"), "victim's");
        struct stat victim {};
        ::stat((dir / "victim").c_str(), &victim);
        EXPECT_EQ(victim.st_mode & 07777, 0600u);
        if (fs::exists(dir / "other")) {
            EXPECT_EQ(readFile(dir / "other"), "old");
        }
        EXPECT_FALSE(hiddenFileLeft(dir.path()));
    }
}

// The run's own files, under any of their names, are never an output: the source, its other
// names, an existing destination and the destination's name (which the copy will take).
TEST(OutputFile, RefusesTheRunsOwnFilesUnderAnyName) {
    TempDir dir;
    fs::create_directory(dir / "sub");
    writeFile(dir / "source.bin", "source");
    fs::create_hard_link(dir / "source.bin", dir / "second-name.bin");
    fs::create_symlink(dir / "source.bin", dir / "link-to-source");
    writeFile(dir / "copy.bin", "old copy");
    const measure::Destination destination(dir / "copy.bin");
    const measure::RunFiles run = measure::runFilesOf(dir / "source.bin", destination);

    const std::string refused[] = {dir / "source.bin",     dir / "sub/../source.bin", dir / "second-name.bin",
                                   dir / "link-to-source", dir / "copy.bin",          dir / "sub/../copy.bin"};
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        const OutputError error = OutputFile(path).check(run);
        EXPECT_EQ(error.step, OutputStep::Refused);
        EXPECT_EQ(error.refusal, OutputRefusal::PartOfTheRun);
    }
    // Nor is a destination that is not there yet.
    const measure::Destination fresh(dir / "fresh.bin");
    EXPECT_EQ(OutputFile(dir / "sub/../fresh.bin").check(measure::runFilesOf(dir / "source.bin", fresh)).refusal,
              OutputRefusal::PartOfTheRun);
    EXPECT_FALSE(OutputFile(dir / "course.csv").check(run));
    for (const char* path : {"", " ", "folder/"})
        EXPECT_EQ(OutputFile(path).check(run).refusal, OutputRefusal::NoName) << '"' << path << '"';
    EXPECT_EQ(readFile(dir / "source.bin"), "source");
    EXPECT_EQ(readFile(dir / "copy.bin"), "old copy");
}

// A folder that cannot take the file says so when the file is made, before the run's copy; one
// that fills up as it is written leaves the old file under the name and nothing of the new.
TEST(OutputFile, AFailureLeavesTheNameAsItWas) {
    TempDir dir;
    const OutputError gone = OutputFile(dir / "gone/course.csv").check({});
    EXPECT_EQ(gone.step, OutputStep::Create);
    EXPECT_EQ(gone.error, ENOENT);

    testsupport::TmpfsMount small("64k");
    if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs is refused here (root only)";
    writeFile(small / "course.csv", "old course");
    OutputFile file(small / "course.csv");
    ASSERT_FALSE(file.check({}));
    ASSERT_FALSE(file.create());  // made before the copy, while there is room
    writeFile(small / "filler", std::string(small.freeBytes(), 'x'));
    const OutputError full = file.commit(std::string(std::size_t(1) << 20, 'c'));
    EXPECT_EQ(full.step, OutputStep::Write);
    EXPECT_EQ(full.error, ENOSPC);
    EXPECT_EQ(measure::outputFailureDetail(full),
              std::string("出力ファイルに書き込む: ドライブの空き容量が足りません"));
    EXPECT_EQ(readFile(small / "course.csv"), "old course");
    EXPECT_FALSE(hiddenFileLeft(small.path()));
}

// What a neighbour plants at the name between the look and the rename is not replaced: a FIFO
// or folder keeps its name and the file goes; the hidden file taken away is not looked for.
TEST(OutputFile, WhatIsPlantedAfterTheCheckIsNeverReplaced) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> plant;
    } cases[] = {
        {"FIFO", [](const std::string& at) { ::mkfifo(at.c_str(), 0666); }},
        {"folder", [](const std::string& at) { fs::create_directory(at); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "out", "old");
        OutputFile file(dir / "out");
        ASSERT_FALSE(file.check({}));
        ASSERT_FALSE(file.create());
        fs::remove(dir / "out");
        c.plant(dir / "out");
        const OutputError error = file.commit("course");
        EXPECT_EQ(error.step, OutputStep::Name);
        struct stat now {};
        ASSERT_EQ(::lstat((dir / "out").c_str(), &now), 0);
        EXPECT_FALSE(S_ISREG(now.st_mode));
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out"});
    }
}

// The history of runs and the files SQLite makes beside it are never an output, whether they are
// there yet or not, under any of their names; so too the other way round: a history that is the
// source, the destination or its name, or whose side file is, is part of the run.
TEST(OutputFile, TheHistoryAndItsSideFilesAreKeptFromOutputsAndFromTheRun) {
    TempDir dir;
    fs::create_directory(dir / "sub");
    writeFile(dir / "source.bin", "source");
    writeFile(dir / "runs.db", "a history");
    writeFile(dir / "runs.db-shm", "its index");
    fs::create_hard_link(dir / "runs.db", dir / "second-name.db");
    fs::create_symlink(dir / "runs.db", dir / "link-to-history");
    const measure::Destination destination(dir / "copy.bin");
    const measure::RunFiles run = measure::runFilesOf(dir / "source.bin", destination, dir / "runs.db");
    EXPECT_FALSE(run.historyIsPartOfTheRun());
    for (const char* name : {"runs.db", "sub/../runs.db", "second-name.db", "link-to-history", "runs.db-wal",
                             "runs.db-shm", "sub/../runs.db-journal"}) {
        SCOPED_TRACE(name);
        const OutputError error = OutputFile(dir / name).check(run);
        EXPECT_EQ(error.step, OutputStep::Refused);
        EXPECT_EQ(error.refusal, OutputRefusal::History);
    }
    EXPECT_FALSE(OutputFile(dir / "runs.db-old").check(run));
    // Not made yet: its name alone.
    const measure::RunFiles fresh = measure::runFilesOf(dir / "source.bin", destination, dir / "new.db");
    EXPECT_EQ(OutputFile(dir / "sub/../new.db").check(fresh).refusal, OutputRefusal::History);
    EXPECT_FALSE(OutputFile(dir / "runs.db").check(measure::runFilesOf(dir / "source.bin", destination)));

    writeFile(dir / "old-copy.bin", "old copy");
    const measure::Destination existing(dir / "old-copy.bin"), journalName(dir / "copy-journal");
    const struct {
        const char* history;
        const measure::Destination& destination;
        bool partOfTheRun;
    } histories[] = {
        {"source.bin", destination, true},
        {"sub/../source.bin", destination, true},
        {"old-copy.bin", existing, true},
        {"copy.bin", destination, true},
        {"sub/../copy.bin", destination, true},
        {"copy.bin-wal", destination, false},
        {"copy", journalName, true},
        {"runs.db", destination, false},
    };
    for (const auto& h : histories) {
        SCOPED_TRACE(h.history);
        EXPECT_EQ(measure::runFilesOf(dir / "source.bin", h.destination, dir / h.history).historyIsPartOfTheRun(),
                  h.partOfTheRun);
    }
    fs::create_hard_link(dir / "source.bin", dir / "source-too.db");
    EXPECT_TRUE(measure::runFilesOf(dir / "source.bin", destination, dir / "source-too.db").historyIsPartOfTheRun());
    EXPECT_EQ(readFile(dir / "source.bin"), "source");
    EXPECT_EQ(readFile(dir / "runs.db"), "a history");
}

// Until it is written, an output has no name in its folder (a run killed meanwhile leaves
// nothing there), and it gets the mode a named file would; a folder that cannot hold unnamed
// files (FUSE) has it under a hidden name from the start, as before, and it is written all the same.
TEST(OutputFile, IsUnnamedUntilItIsWrittenWhereTheFolderAllows) {
    TempDir dir;
    if (!testsupport::holdsUnnamedFiles(dir.path())) GTEST_SKIP() << "the temporary folder makes no unnamed files";
    const mode_t umask = ::umask(027);
    writeFile(dir / "out", "old");
    OutputFile file(dir / "out");
    ASSERT_FALSE(file.create());
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out"});
    ASSERT_FALSE(file.commit("course"));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out"});
    EXPECT_EQ(readFile(dir / "out"), "course");
    struct stat written {};
    ::stat((dir / "out").c_str(), &written);
    EXPECT_EQ(written.st_mode & 07777, 0640u);
    {
        OutputFile dropped(dir / "dropped");  // made and never written: nothing of it stays
        ASSERT_FALSE(dropped.create());
    }
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out"});
    ::umask(umask);

    testsupport::BindMount fuse;
    if (!fuse.mounted()) GTEST_SKIP() << fuse.reason();
    ASSERT_FALSE(testsupport::holdsUnnamedFiles(fuse.fuse()));
    OutputFile onFuse(fuse.fuse() + "/out");
    ASSERT_FALSE(onFuse.create());
    EXPECT_TRUE(hiddenFileLeft(fuse.back()));
    ASSERT_FALSE(onFuse.commit("course"));
    EXPECT_EQ(namesIn(fuse.back()), std::vector<std::string>{"out"});
    EXPECT_EQ(readFile(fuse.back() + "/out"), "course");
}
