// What a folder's copy met, said in its notes as a single file's are: its files' holes, what it
// skipped or copied apart as it found them (not as the count before it found them), and a file
// that changed while it was copied, which is read back over what was copied.
#include <gtest/gtest.h>

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "measure/copy/tree_copy.h"
#include "measure/report/record_texts.h"
#include "measure/run/transfer_run.h"
#include "measure/system/posix_file_system.h"
#include "measure/text/messages.h"
#include "support/fault_files.h"
#include "support/temp_dir.h"
#include "support/tree_fixture.h"

using namespace measure;
using namespace testsupport;

namespace {

// The real files, each copy of a folder through the calls given.
class CallingFiles : public PosixFileSystem {
public:
    TreeCalls calls;
    CopyResult copyTree(const Source& top, const Destination& destination, const CopyControl& control,
                        const TreeOptions& options) override {
        TreeOptions through = options;
        through.calls = &calls;
        return PosixFileSystem::copyTree(top, destination, control, through);
    }
};

// Prepares the copy of `source` to `destination`, runs `between` (after the count, before the
// copy), and runs the copy.
RunRecord runWith(FileSystem& files, const std::string& source, const std::string& destination,
                  const std::function<void()>& between = {}) {
    const Preparation prepared = prepareTransfer({source, destination}, files);
    if (!prepared.request) return prepared.record;
    if (between) between();
    ScriptedClock clock;
    clock.span(1);
    MeasureRunner here;
    return performTransfer(files, clock, *prepared.request, {}, here);
}

const RunNote* noteOf(const RunRecord& record, const std::string& code) {
    const auto found =
        std::find_if(record.notes.begin(), record.notes.end(), [&](const RunNote& note) { return note.code == code; });
    return found == record.notes.end() ? nullptr : &*found;
}

// An 8 MiB file with 64 KiB of data at its start: the rest is a hole.
void makeSparse(const std::string& path) {
    writeFile(path, patternBytes(64 << 10));
    ASSERT_EQ(::truncate(path.c_str(), 8 << 20), 0);
}

}  // namespace

TEST(TreeNotes, SayWhatTheCopyMetNotWhatTheCountBeforeItFound) {
    struct Case {
        const char* what;
        std::function<void(const std::string&src)> before, between;
        std::string said;     // a note's code, with its text's count where it has one
        std::string counted;  // "" where the note must be missing
    };
    const Case cases[] = {
        {"a FIFO made after the count",
         {},
         [](const std::string& src) { ::mkfifo((src + "/fifo").c_str(), 0600); },
         "special_files_skipped",
         "1"},
        {"the count's FIFO gone before the copy",
         [](const std::string& src) { ::mkfifo((src + "/fifo").c_str(), 0600); },
         [](const std::string& src) { ::unlink((src + "/fifo").c_str()); }, "special_files_skipped", ""},
        {"a second name made after the count",
         {},
         [](const std::string& src) { ASSERT_EQ(::link((src + "/sub/f").c_str(), (src + "/g").c_str()), 0); },
         "hard_links_copied_apart",
         "2"},
        {"a sparse file inside",
         [](const std::string& src) { makeSparse(src + "/sub/sparse"); },
         {},
         "sparse_source",
         "7.94 Mバイト"},
        {"a file without holes", {}, {}, "sparse_source", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp;
        const std::string src = temp / "src";
        ::mkdir(src.c_str(), 0755);
        ::mkdir((src + "/sub").c_str(), 0755);
        writeFile(src + "/sub/f", patternBytes(100000));
        if (c.before) c.before(src);
        PosixFileSystem files;
        const RunRecord record = runWith(files, src, temp / "copy", [&] {
            if (c.between) c.between(src);
        });
        ASSERT_EQ(record.outcome, Outcome::Copied);
        const RunNote* note = noteOf(record, c.said);
        if (c.counted.empty()) {
            EXPECT_FALSE(note) << note->text;
            continue;
        }
        ASSERT_TRUE(note);
        EXPECT_NE(note->text.find(c.counted), std::string::npos) << note->text;
    }
}

// The same sparse file says the same note copied alone and as a folder's file.
TEST(TreeNotes, ASparseFileSaysTheSameAloneAndInAFolder) {
    TempDir temp;
    ::mkdir((temp / "src").c_str(), 0755);
    makeSparse(temp / "src/sparse");
    PosixFileSystem files;
    const RunRecord alone = runWith(files, temp / "src/sparse", temp / "alone");
    const RunRecord inFolder = runWith(files, temp / "src", temp / "copy");
    ASSERT_TRUE(noteOf(alone, "sparse_source"));
    ASSERT_TRUE(noteOf(inFolder, "sparse_source"));
    EXPECT_EQ(noteOf(inFolder, "sparse_source")->text, noteOf(alone, "sparse_source")->text);
    // The holes are no part of what the folder holds: its size is said once, as looked up.
    EXPECT_FALSE(resultTexts(inFolder).size);
}

// A file that grows while it is copied: the copy holds it as it was opened, the run says the
// source changed, and the read-back compares it over what was copied; a copy cut short after,
// whose own time its truncation makes newer, still reads back different.
TEST(TreeNotes, AFileThatGrowsWhileCopiedIsSaidAndReadBackOverWhatWasCopied) {
    TempDir temp;
    const std::string src = temp / "src";
    ::mkdir(src.c_str(), 0755);
    const std::string big = patternBytes((std::size_t(8) << 20) + 5);
    writeFile(src + "/big", big);
    writeFile(src + "/small", "small");
    CallingFiles files;
    // Files are copied on several workers at once: the file grows once, whichever reaches it.
    std::atomic<bool> growing{false}, grown{false};
    files.calls.onSendfile = [&](int out, int in, std::size_t count) {
        struct stat status {};
        if (::fstat(in, &status) == 0 && std::uint64_t(status.st_size) == big.size() && !growing.exchange(true)) {
            const int appending = ::open((src + "/big").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            grown = ::write(appending, "more", 4) == 4;
            ::close(appending);
        }
        return files.calls.CopyCalls::sendfile(out, in, count);
    };
    RunRecord record = runWith(files, src, temp / "copy");
    ASSERT_EQ(record.outcome, Outcome::Copied);
    ASSERT_TRUE(grown);
    ASSERT_TRUE(noteOf(record, "source_changed"));
    EXPECT_EQ(noteOf(record, "source_changed")->text, messages::kSourceChanged);
    EXPECT_EQ(readFile(temp / "copy/big"), big);

    MeasureRunner here;
    verifyTransfer(record, here);
    ASSERT_TRUE(record.verified);
    EXPECT_TRUE(record.verified->read && record.verified->equal) << record.verified->firstDifferentPath;

    ASSERT_EQ(::truncate((temp / "copy/big").c_str(), off_t(big.size() - 1)), 0);
    const CopyResult& copy = record.measurement->copy;
    const ReadBack cut = readTreeBack(*record.ends.source, *record.ends.destination, copy.device, copy.inode);
    EXPECT_FALSE(cut.equal);
    EXPECT_EQ(cut.firstDifferentPath, "big");
}
