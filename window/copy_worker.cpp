#include "window/copy_worker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>
#include <chrono>
#include <exception>

#include "cli/stop_signals.h"

namespace {

// The live figures, a few times a second; a copy shorter than this shows none.
constexpr int kProgressInterval = 250;

std::int64_t steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

CopyWorker::CopyWorker(QObject* parent) : QObject(parent) {}

CopyWorker::~CopyWorker() = default;

measure::Measurement CopyWorker::run(const Step& step) {
    std::optional<measure::Measurement> measurement;
    std::exception_ptr failure;
    copyStart_ = 0;
    doneAt_ = 0;
    done_ = 0;
    total_ = 0;
    finished_ = false;
    running_ = true;
    const auto ended = qScopeGuard([this] {
        running_ = false;
        emit copyEnded();
    });
    emit copyStarting();
    // A write past ulimit -f fails the copy with its box instead of ending the program.
    const cli::WriteSignalsIgnored writeErrorsInstead;

    QEventLoop loop;
    loop_ = &loop;
    QTimer ticks;
    ticks.setInterval(kProgressInterval);
    connect(&ticks, &QTimer::timeout, this, [this] {
        const std::int64_t start = copyStart_.load();
        if (start == 0) return;  // still dropping the source's cache
        emit copyProgress(double(steadyNow() - start) / 1e9, double(doneAt_.load() - start) / 1e9, done_.load(),
                          total_.load());
    });
    worker_.emplace([this, &step, &measurement, &failure](std::stop_token stop) {
        const measure::CopyControl control{stop, [this](std::uint64_t done, std::uint64_t total) {
                                               const std::int64_t now = steadyNow();
                                               if (copyStart_.load() == 0) copyStart_ = now;
                                               doneAt_ = now;
                                               done_ = done;
                                               total_ = total;
                                           }};
        try {
            measurement = step(control);
        } catch (...) {
            failure = std::current_exception();  // thrown again on the window's thread
        }
        QMetaObject::invokeMethod(this, &CopyWorker::workerDone, Qt::QueuedConnection);
    });
    if (stopWanted_) worker_->request_stop();
    ticks.start();
    while (!finished_) {
        loop.exec();
        if (finished_) break;
        // The application was told to quit, which ends every event loop: the copy stops, and the
        // run still waits for it, so that its partial file is gone before the program ends.
        requestStop();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    ticks.stop();
    loop_ = nullptr;
    worker_.reset();  // joins: the thread has nothing left to do
    if (failure) std::rethrow_exception(failure);
    return std::move(*measurement);
}

void CopyWorker::requestStop() {
    stopWanted_ = true;
    if (worker_) worker_->request_stop();
}

void CopyWorker::workerDone() {
    finished_ = true;
    if (loop_) loop_->quit();
}
