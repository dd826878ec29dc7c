#pragma once
// Runs the timed copy on a thread of its own while the window's thread keeps its event loop
// going, as a modal box does: the window repaints, answers the desktop and shows how far the
// copy got. Everything else of the run stays on the window's thread.
#include <QObject>
#include <optional>
#include <thread>

#include "measure/course/throughput_trace.h"
#include "measure/run/transfer_run.h"

class QEventLoop;

class CopyWorker : public QObject, public measure::MeasureRunner {
    Q_OBJECT

public:
    explicit CopyWorker(QObject* parent = nullptr);
    ~CopyWorker() override;

    // Returns once the copy has ended; a failure thrown by the copy is thrown again here.
    measure::Measurement run(const Step& step, measure::RunStep) override;

    bool running() const { return running_; }
    // Stops the copy under way, and any copy started later: the program is ending.
    void requestStop();

signals:
    // On the window's thread: before the copy's first byte, every 250 ms during it, after it.
    // The seconds count from the copy's first report, as its data starts to move: dropping the
    // source's cache before it is not part of the copy, nor of the measured time.
    void copyStarting();
    void copyProgress(const measure::ThroughputTrace::Snapshot& progress);
    void copyEnded();

private:
    void workerDone();

    std::optional<std::jthread> worker_;
    QEventLoop* loop_ = nullptr;
    bool running_ = false;
    bool finished_ = false;
    bool stopWanted_ = false;
    // Written by the copy's thread, read by the window's.
    measure::ThroughputTrace trace_;

public:
    // The course of the copy under way, or of the last one.
    const measure::ThroughputTrace& trace() const { return trace_; }
};
