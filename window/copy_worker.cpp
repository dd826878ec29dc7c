#include "window/copy_worker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>
#include <exception>

#include "measure/run/stop_signals.h"

namespace {

// The live figures, a few times a second; a copy shorter than this shows none.
constexpr int kProgressInterval = 250;

}  // namespace

CopyWorker::CopyWorker(QObject* parent) : QObject(parent) {}

CopyWorker::~CopyWorker() = default;

measure::Measurement CopyWorker::run(const Step& step, measure::RunStep) {
    std::optional<measure::Measurement> measurement;
    std::exception_ptr failure;
    trace_.reset();
    finished_ = false;
    running_ = true;
    const auto ended = qScopeGuard([this] {
        running_ = false;
        emit copyEnded();
    });
    emit copyStarting();
    // A write past ulimit -f fails the copy with its box instead of ending the program.
    const measure::WriteSignalsIgnored writeErrorsInstead;

    QEventLoop loop;
    loop_ = &loop;
    QTimer ticks;
    ticks.setInterval(kProgressInterval);
    connect(&ticks, &QTimer::timeout, this, [this] {
        const measure::ThroughputTrace::Snapshot progress = trace_.snapshot(measure::ThroughputTrace::Clock::now());
        if (progress.started) emit copyProgress(progress);  // not while the source's cache is dropped
    });
    worker_.emplace([this, &step, &measurement, &failure](std::stop_token stop) {
        const measure::CopyControl control{stop, {}, &trace_};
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
