#pragma once
// The window's history, on a thread of its own: keeping a run, comparing it, and everything the
// history list reads and changes. A home on a share that stopped answering holds up this thread
// only; the window goes on, and hears of each piece of work by a queued call once it is done.
#include <QMetaObject>
#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "measure/history/history.h"
#include "measure/history/run_history.h"

class HistoryThread {
public:
    // What the work is given: the runs kept by this window, and the history the list reads
    // (nothing where there is no file yet: looking makes nothing, as `--history` does not).
    struct Stores {
        measure::RunHistory& runs;
        measure::History* list;
    };

    // `path`: the history's file, nothing where there is no home to keep one in.
    HistoryThread(std::optional<std::string> path, std::string host, std::string version);
    // Waits a few seconds at most for what the thread was given (a run to keep), then lets it go:
    // stuck on a file that never answers, it would hold the program's end; what it finishes
    // later is told to no one.
    ~HistoryThread();
    HistoryThread(const HistoryThread&) = delete;
    HistoryThread& operator=(const HistoryThread&) = delete;

    // Runs `work` on the thread, in the order posted, then `then` with what it returned on
    // `context`'s thread. Every context must outlive this object.
    template <typename Work, typename Then>
    void post(QObject* context, Work work, Then then) {
        enqueue(
            [work = std::move(work), then = std::move(then), context](Stores stores, const Deliver& deliver) mutable {
                auto result = std::make_shared<decltype(work(stores))>(work(stores));
                deliver([context, then = std::move(then), result] {
                    QMetaObject::invokeMethod(
                        context, [then, result] { then(*result); }, Qt::QueuedConnection);
                });
            });
    }

private:
    using Deliver = std::function<void(const std::function<void()>&)>;
    using Piece = std::function<void(Stores, const Deliver&)>;
    struct Shared;

    void enqueue(Piece piece);
    static void serve(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared_;
};
