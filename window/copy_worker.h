#pragma once
// The window's side of the measurement task: it starts a run's measurement, or an action on the
// copy a run left, and returns; tells the window and the chart when it starts, how far it got a
// few times a second, and when it ended; and brings the record to the window's thread by a
// queued signal.
#include <QObject>
#include <QString>
#include <QTimer>

#include "measure/course/course_recorder.h"
#include "measure/run/measure_task.h"

class CopyWorker : public QObject {
    Q_OBJECT

public:
    // What a job does: a run's copy, or an action on the copy after its run.
    enum class Work { Copy, AfterCopy };

    explicit CopyWorker(QObject* parent = nullptr);
    // A run under way is stopped and waited for: its partial file is gone before the window.
    ~CopyWorker() override;

    // Starts the job on the task's thread: copyStarting now, runEnded (actionEnded for an action
    // after the copy) or runFailed later.
    void start(measure::MeasureTask::Job job, Work work = Work::Copy);
    bool running() const { return task_.running(); }
    // The job under way, or the last one.
    Work work() const { return work_; }
    // Its step under way: the copy, a side alone, the read-back.
    std::optional<measure::RunStep> step() const { return task_.step(); }
    // Stops the run under way, and any run started later: the program is ending.
    void requestStop() { task_.requestStop(); }
    // Stops the job under way only: the user's stop button.
    void stopJob() { task_.stopJob(); }
    // The course of the copy under way, or of the last one.
    const measure::CourseRecorder& recorder() const { return task_.recorder(); }

signals:
    // On the window's thread: before the copy's first byte, every 250 ms during it (an action's
    // from its start, a copy's from its first byte), after it.
    // The seconds count from the copy's first report, as its data starts to move: dropping the
    // source's cache before it is not part of the copy, nor of the measured time.
    void copyStarting();
    void copyProgress(const measure::CourseRecorder::Snapshot& progress);
    void copyEnded();
    // After copyEnded: the run's record, or the text of what the job threw.
    void runEnded(const measure::RunRecord& record);
    void actionEnded(const measure::RunRecord& found);
    void runFailed(const QString& what);

private:
    void deliver();

    measure::MeasureTask task_;
    QTimer ticks_;
    Work work_ = Work::Copy;
};
