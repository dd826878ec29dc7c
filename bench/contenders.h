#pragma once
// The copies the benchmark times. Each one copies from a file to a name where nothing is yet and
// returns once the copy is on the destination's drive.
#include <functional>
#include <stop_token>
#include <string>

#include "measure/copy/file_copy.h"

namespace bench {

struct CopyRun {
    bool ok = false;
    double flushSeconds = -1;  // the program's copy only: from the last window's report to the end
    measure::CopyResult result;
};

// The program's copy as the window runs it: the window's job (cache drop, clock, copy and what the
// record says of it) on the measurement task's thread, its course so far read at 4 Hz on this thread.
// onWorker runs first on the task's thread (the stop-latency study moves it into a throttled group).
CopyRun programCopy(const std::string& from, const std::string& to, const measure::CopyOptions& options,
                    std::stop_token stop = {}, const std::function<void()>& onWorker = {});

// cp --reflink=never, then sync of the copy: what a user would compare with.
bool cpAndSync(const std::string& from, const std::string& to);

// dd bs=1M conv=fsync: the other peer, a plain read/write loop that ends with fsync.
bool ddWithFsync(const std::string& from, const std::string& to);

// The bare kernel paths, each ending with fdatasync: what the hardware and kernel allow.
bool sendfileCopy(const std::string& from, const std::string& to);
bool spliceCopy(const std::string& from, const std::string& to);
bool readWriteCopy(const std::string& from, const std::string& to);

// copy_file_range on one file system: a clone where the file system can make one.
bool cloneCopy(const std::string& from, const std::string& to);

// The command-line front end, started and waited for from outside; its run kept in a history
// beside the copy, so that its time includes keeping it, or with `keepHistory` false kept nowhere.
bool cliCopy(const std::string& program, const std::string& from, const std::string& to, bool keepHistory = true);
// Whether the program is a command-line front end at all: "--version" answers with 0.
bool cliAvailable(const std::string& program);

}  // namespace bench
