#include "window/history_thread.h"

#include <chrono>
#include <exception>
#include <thread>

#include <sys/stat.h>

namespace {

// How long the window's end waits for the history to finish what it was given.
constexpr std::chrono::seconds kLastWork{5};

}  // namespace

struct HistoryThread::Shared {
    Shared(std::optional<std::string> at, std::string host, std::string version)
        : path(std::move(at)), runs(path, std::move(host), std::move(version)) {}

    // Opened once there is a file to open.
    measure::History* list() {
        if (listed || !path) return listed ? &*listed : nullptr;
        struct stat status {};
        if (::lstat(path->c_str(), &status) != 0) return nullptr;
        if (measure::Result<measure::History> opened = measure::History::open(*path))
            listed.emplace(std::move(*opened));
        return listed ? &*listed : nullptr;
    }

    std::optional<std::string> path;
    measure::RunHistory runs;
    std::optional<measure::History> listed;

    std::mutex lock;
    std::condition_variable posted, idle;
    std::deque<Piece> pieces;
    bool busy = false;     // a piece is under way
    bool closing = false;  // the owner went: what is left is done, and told to no one
};

HistoryThread::HistoryThread(std::optional<std::string> path, std::string host, std::string version)
    : shared_(std::make_shared<Shared>(std::move(path), std::move(host), std::move(version))) {
    std::thread(serve, shared_).detach();
}

HistoryThread::~HistoryThread() {
    std::unique_lock held(shared_->lock);
    shared_->closing = true;
    shared_->posted.notify_one();
    // A run shown just before the window closed is still kept; a history that does not answer
    // for this long holds the program's end no further.
    shared_->idle.wait_for(held, kLastWork, [this] { return shared_->pieces.empty() && !shared_->busy; });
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
        if (!shared->closing) tell();
    };
    for (;;) {
        Piece piece;
        {
            std::unique_lock held(shared->lock);
            shared->busy = false;
            shared->idle.notify_all();
            shared->posted.wait(held, [&] { return !shared->pieces.empty() || shared->closing; });
            if (shared->pieces.empty()) return;
            piece = std::move(shared->pieces.front());
            shared->pieces.pop_front();
            shared->busy = true;
        }
        try {
            piece(Stores{shared->runs, shared->list()}, deliver);
        } catch (const std::exception&) {  // a damaged list answers nothing; the thread goes on
        }
    }
}
