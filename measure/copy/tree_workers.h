#pragma once
// The files in flight: the walker hands each file to a small pool of threads through a short
// queue (it waits while the queue is full, so that memory stays flat however many files the tree
// holds); with one in flight the walker does each file itself, in its folder's on-disk order.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "measure/copy/tree_file.h"
#include "measure/copy/tree_work.h"

namespace measure {

class TreeWorkers {
public:
    TreeWorkers(TreeWork& work, unsigned inFlight);
    TreeWorkers(const TreeWorkers&) = delete;
    TreeWorkers& operator=(const TreeWorkers&) = delete;
    ~TreeWorkers();  // finish()

    void submit(FileJob job);
    // Waits for every file handed in; after this no thread holds any folder.
    void finish();

private:
    void serve();
    std::optional<FileJob> next();

    TreeWork& work_;
    std::optional<FileMover> here_;  // one in flight: the walker's own
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<FileJob> queue_;
    std::size_t capacity_ = 0;
    bool closed_ = false;
    std::vector<std::jthread> threads_;  // last: they end before the queue goes
};

}  // namespace measure
