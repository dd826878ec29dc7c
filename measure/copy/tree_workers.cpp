#include "measure/copy/tree_workers.h"

#include <new>

namespace measure {

TreeWorkers::TreeWorkers(TreeWork& work, unsigned inFlight) : work_(work) {
    if (inFlight <= 1) {
        here_.emplace(work);
        return;
    }
    capacity_ = std::size_t(inFlight) * 4;
    try {
        threads_.reserve(inFlight);
        for (unsigned i = 0; i < inFlight; ++i) threads_.emplace_back([this] { serve(); });
    } catch (...) {
        finish();  // the threads made so far wait for work that will not come
        throw;
    }
}

TreeWorkers::~TreeWorkers() { finish(); }

void TreeWorkers::submit(FileJob job) {
    if (here_) {
        here_->handle(job);
        return;
    }
    std::unique_lock hold(lock_);
    changed_.wait(hold, [&] { return queue_.size() < capacity_ || work_.ended(); });
    if (work_.ended()) return;  // the files waiting are dropped as the threads see the end
    queue_.push_back(std::move(job));
    changed_.notify_all();
}

void TreeWorkers::finish() {
    {
        const std::lock_guard hold(lock_);
        closed_ = true;
    }
    changed_.notify_all();
    threads_.clear();  // joined
    queue_.clear();
}

std::optional<FileJob> TreeWorkers::next() {
    std::unique_lock hold(lock_);
    changed_.wait(hold, [&] { return !queue_.empty() || closed_; });
    if (queue_.empty()) return std::nullopt;
    FileJob job = std::move(queue_.front());
    queue_.pop_front();
    changed_.notify_all();
    return job;
}

void TreeWorkers::serve() {
    try {
        FileMover mover(work_);
        while (std::optional<FileJob> job = next()) {
            mover.handle(*job);
            // A failure ends the walk, which may be waiting for room in the queue.
            if (work_.ended()) changed_.notify_all();
        }
    } catch (const std::bad_alloc&) {
        work_.fail(CopyStep::Allocate, ENOMEM, {});
    } catch (...) {
        work_.fail(CopyStep::Transfer, EIO, {});
    }
    changed_.notify_all();
}

}  // namespace measure
