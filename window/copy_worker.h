#pragma once
// The window's side of the measurement task: it starts a run's measurement and returns, tells the
// window and the chart when the copy starts, how far it got a few times a second, and when it
// ended, and brings the run's record to the window's thread by a queued signal.
#include <QObject>
#include <QString>
#include <QTimer>

#include "measure/course/course_recorder.h"
#include "measure/run/measure_task.h"

class CopyWorker : public QObject {
    Q_OBJECT

public:
    explicit CopyWorker(QObject* parent = nullptr);
    // A run under way is stopped and waited for: its partial file is gone before the window.
    ~CopyWorker() override;

    // Starts the job on the task's thread: copyStarting now, runEnded or runFailed later.
    void start(measure::MeasureTask::Job job);
    bool running() const { return task_.running(); }
    // Stops the run under way, and any run started later: the program is ending.
    void requestStop() { task_.requestStop(); }
    // The course of the copy under way, or of the last one.
    const measure::CourseRecorder& recorder() const { return task_.recorder(); }

signals:
    // On the window's thread: before the copy's first byte, every 250 ms during it, after it.
    // The seconds count from the copy's first report, as its data starts to move: dropping the
    // source's cache before it is not part of the copy, nor of the measured time.
    void copyStarting();
    void copyProgress(const measure::CourseRecorder::Snapshot& progress);
    void copyEnded();
    // After copyEnded: the run's record, or the text of what the job threw.
    void runEnded(const measure::RunRecord& record);
    void runFailed(const QString& what);

private:
    void deliver();

    measure::MeasureTask task_;
    QTimer ticks_;
};
