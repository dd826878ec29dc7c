#pragma once
// What one walk of a tree shares between the walker and the files in flight: what it does with
// each file, how it ended (the first failure wins and ends everything), its counts, and its
// progress; and the folders open on both sides, each finished as its last file is.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "measure/copy/copy_calls.h"
#include "measure/copy/copy_control.h"
#include "measure/copy/copy_result.h"
#include "measure/copy/incompressible_data.h"
#include "measure/copy/tree_counts.h"
#include "measure/copy/unique_fd.h"

namespace measure {

enum class TreeJob {
    Copy,        // folders, files and links made in the hidden tree
    ReadAlone,   // every file read into nowhere; nothing made
    WriteAlone,  // the folders, and files of the source's sizes written with incompressible data
};

// Progress from any thread: the bytes as they move, reported every few MiB by whichever thread
// gets there first, one at a time; the files after each (dropped while another thread reports).
class TreeProgress {
public:
    TreeProgress(const CopyControl& control, std::uint64_t total) : control_(control), total_(total) {}
    void moved(std::uint64_t bytes);
    void fileDone();
    void report();  // now, waiting its turn: at the start and the end
    std::uint64_t bytes() const { return bytes_.load(); }

private:
    void reportLocked();

    const CopyControl& control_;
    const std::uint64_t total_;
    std::atomic<std::uint64_t> bytes_{0}, files_{0}, reported_{0};
    std::mutex turn_;
};

class TreeWork {
public:
    TreeWork(TreeJob job, const CopyControl& control, CopyCalls& calls, std::uint64_t total,
             IncompressibleData* data = nullptr);

    const TreeJob job;
    const CopyControl& control;
    CopyCalls& calls;
    IncompressibleData* const data;
    std::mutex dataTurn;  // the data's buffer is stamped per call
    const mode_t umask;
    std::uint64_t topMount = 0;
    TreeProgress progress;

    // The first failure is kept; every later one is what it caused.
    void fail(CopyStep step, int error, std::string path);
    bool ended() const { return failed_.load(std::memory_order_relaxed) || control.stop.stop_requested(); }
    bool failed() const { return failed_.load(); }
    // A method given up by any thread, once.
    void fellBack(Fallback fallback);
    void used(CopyMethod method);

    std::atomic<std::uint64_t> files{0}, folders{0}, links{0}, bytes{0}, skipped{0}, hardLinked{0}, mountsSkipped{0},
        holes{0}, changed{0};

    // The outcome into the result: counts, method, fallbacks, failure; a stop where nothing failed.
    void into(CopyResult& result);

private:
    std::atomic<bool> failed_{false};
    std::mutex lock_;
    CopyStep step_ = CopyStep::None;
    int error_ = 0;
    std::string path_;
    std::vector<Fallback> fallbacks_;
    CopyMethod method_ = CopyMethod::None;
};

// A folder open on both sides (the copy's handle is empty where nothing is made). Its permission
// bits and times are set as it goes: after the walker is done with it and its last file, since
// each holds it, and before its parent, which it holds.
struct TreeFolder {
    TreeFolder(TreeWork& work, UniqueFd source, UniqueFd copy, std::string path, const struct stat& status,
               std::shared_ptr<TreeFolder> parent);
    TreeFolder(const TreeFolder&) = delete;
    TreeFolder& operator=(const TreeFolder&) = delete;
    ~TreeFolder();

    TreeWork& work;
    const UniqueFd source, copy;
    const std::string path;  // relative to the top folder; empty for the top
    const mode_t mode;
    const struct timespec modified;
    const std::shared_ptr<TreeFolder> parent;
};

struct FileJob {
    std::shared_ptr<TreeFolder> folder;
    std::string name;
};

}  // namespace measure
