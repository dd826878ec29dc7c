#include "window/history_thread.h"

#include <exception>
#include <thread>

#include <sys/stat.h>

struct HistoryThread::Shared {
    Shared(std::optional<std::string> at, std::string host, std::string version)
        : path(std::move(at)), runs(path, std::move(host), std::move(version)) {}

    // Opened once there is a file to open.
    measure::History* list() {
        if (listed || !path) return listed ? &*listed : nullptr;
        struct stat status {};
        if (::lstat(path->c_str(), &status) != 0) return nullptr;
        auto opened = measure::History::open(*path);
        if (auto* open = std::get_if<measure::History>(&opened)) listed.emplace(std::move(*open));
        return listed ? &*listed : nullptr;
    }

    std::optional<std::string> path;
    measure::RunHistory runs;
    std::optional<measure::History> listed;

    std::mutex lock;
    std::condition_variable posted;
    std::deque<Piece> pieces;
    bool heard = true;  // false once the owner went: what is done later is told to no one
};

HistoryThread::HistoryThread(std::optional<std::string> path, std::string host, std::string version)
    : shared_(std::make_shared<Shared>(std::move(path), std::move(host), std::move(version))) {
    std::thread(serve, shared_).detach();
}

HistoryThread::~HistoryThread() {
    const std::scoped_lock held(shared_->lock);
    shared_->heard = false;
    shared_->pieces.clear();
    shared_->posted.notify_one();
}

void HistoryThread::enqueue(Piece piece) {
    const std::scoped_lock held(shared_->lock);
    shared_->pieces.push_back(std::move(piece));
    shared_->posted.notify_one();
}

// The thread's loop: it holds the shared state, so that the history outlives the window where
// its last piece of work does.
void HistoryThread::serve(std::shared_ptr<Shared> shared) {
    const Deliver deliver = [&shared](const std::function<void()>& tell) {
        // Under the lock: the owner, and with it every context, is still there.
        const std::scoped_lock held(shared->lock);
        if (shared->heard) tell();
    };
    for (;;) {
        Piece piece;
        {
            std::unique_lock held(shared->lock);
            shared->posted.wait(held, [&] { return !shared->pieces.empty() || !shared->heard; });
            if (!shared->heard) return;
            piece = std::move(shared->pieces.front());
            shared->pieces.pop_front();
        }
        try {
            piece(Stores{shared->runs, shared->list()}, deliver);
        } catch (const std::exception&) {  // a damaged list answers nothing; the thread goes on
        }
    }
}
