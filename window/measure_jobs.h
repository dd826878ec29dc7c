#pragma once
// The owner of the window's jobs: the measurement task and the history. It takes typed jobs (a
// run of two paths, the read-back of a run's copy, each side alone beside it), does all of their
// file and database work beside the window's thread, and tells each job's start, progress and end
// by its own signals, on the window's thread. Nothing here waits for the user or the disk: a job
// that has not answered a stop within kAnswerWithinMilliseconds waits where no stop reaches it (a
// file system that stopped answering: a frozen FUSE or sshfs server, a hard NFS mount), and is
// left there with its task, which is never destroyed; a new task takes the next job.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "measure/course/course_recorder.h"
#include "measure/history/run_history.h"
#include "measure/run/after_copy.h"
#include "measure/run/measure_task.h"
#include "measure/run/transfer_run.h"
#include "measure/system/file_system.h"
#include "window/history_thread.h"

class MeasureJobs : public QObject {
    Q_OBJECT

public:
    // The runs are kept in the history at `historyPath` (nothing: none is kept).
    MeasureJobs(measure::FileSystem& files, measure::Clock& clock, std::optional<std::string> historyPath,
                QObject* parent = nullptr);
    // A job under way is stopped and waited for: its partial file is gone before the window. One
    // left waiting is not.
    ~MeasureJobs() override;

    // Twice the command line's (cli::SignalRunner), whose caller waits: a copy stops within a
    // piece on any drive that answers at all, but a step between pieces (the source's cache
    // dropped) may take a while, and a job left needlessly leaves its hidden name for longer.
    static constexpr int kAnswerWithinMilliseconds = 3000;
    // The jobs left waiting so far, of all the program's windows, that have not ended yet.
    static std::size_t leftJobsWaiting();

    // A run of `paths`: prepared on the task's thread; runQuestion where the user must be asked
    // first (answered by answer()), else runPrepared and the measurement, then runFinished, and
    // runKept once the history kept it (where `keep`). `choices`: how it is measured (a folder's
    // files one at a time).
    void run(const measure::TransferPaths& paths, bool keep, const measure::RunChoices& choices = {});
    void answer(measure::Answer answer);
    // The copy of the run shown, looked at first on the task's thread: actionRefused where it is
    // gone or replaced at its name, else its read-back or each side alone.
    void verify(const measure::KeptCopy& copy, const measure::TransferEnds& held);
    void sides(const measure::KeptCopy& copy, const measure::TransferEnds& held);

    // A job on the task; a question waiting for the user.
    bool running() const { return task_->running(); }
    bool asking() const { return asked_.has_value(); }
    // Its step under way: the copy, a side alone, the read-back.
    std::optional<measure::RunStep> step() const { return task_->step(); }
    // Stops the job under way and every one later: the program is ending.
    void requestStop();
    // Stops the job under way only: the user's stop button.
    void stopJob();
    // The course of the copy under way, or of the last one.
    const measure::CourseRecorder& recorder() const { return task_->recorder(); }
    // The history's thread, which the history list reads through too.
    HistoryThread& history() { return history_; }

signals:
    // A run: the question where it must be asked; the size of what it copies (of a folder, with
    // what the walk counted), before the copy's first byte; every 250 ms from its first byte; its
    // record (after jobEnded); what the history made of it, at once where nothing is kept.
    // The seconds count from the copy's first report, as its data starts to move: dropping the
    // source's cache before it is not part of the copy, nor of the measured time.
    void runQuestion(const QString& text);
    void runPrepared(std::uint64_t sourceBytes, const std::optional<measure::TreeCounts>& tree);
    void runProgress(const measure::CourseRecorder::Snapshot& progress);
    void runFinished(const measure::RunRecord& record);
    void runKept(const measure::RunRecord& record, const measure::Kept& kept);
    // The read-back of a copy, and each side alone: from the start, every 250 ms, what it found.
    void verifyStarted();
    void verifyProgress(const measure::CourseRecorder::Snapshot& progress);
    void verifyFinished(const measure::RunRecord& found);  // after jobEnded, as sidesFinished
    void sidesStarted();
    void sidesProgress(const measure::CourseRecorder::Snapshot& progress);
    void sidesFinished(const measure::RunRecord& found);
    // An action that found its copy gone, with why (measure::keptCopyRefusal); no job ran.
    void actionRefused(measure::KeptCopyState state);
    // First at any job's end (not at a question): the task is free again.
    void jobEnded();
    // The text of what a job threw, after jobEnded.
    void jobFailed(const QString& what);
    // A job left waiting at a stop, after jobEnded: the hidden names its copy held in the
    // destination's folder then, each as a path; they may remain until it ends by itself.
    void jobLeftWaiting(const QStringList& hiddenPaths);

private:
    enum class Kind { Run, Verify, Sides };
    // What a job leaves beside its record, read once it is taken.
    struct Left {
        std::optional<measure::Preparation> prepared;  // of a run's preparation, or its answer
        std::optional<measure::KeptCopyState> refused;
    };

    void start(Kind kind, std::function<measure::RunRecord(measure::MeasureRunner&, Left&)> job);
    void measureRun(measure::TransferRequest request);
    void action(Kind kind, const measure::KeptCopy& copy, const measure::TransferEnds& held);
    void tick();
    void deliver();
    void leaveIfWaiting();
    void keep(const measure::RunRecord& record);

    measure::FileSystem& files_;
    measure::Clock& clock_;
    std::unique_ptr<measure::MeasureTask> task_;
    // Set once the job under way is left: whatever it says as it ends is then for no one.
    std::shared_ptr<std::atomic<bool>> jobLeft_;
    QTimer leaving_;  // from a stop until the job must have answered it
    HistoryThread history_;
    QTimer ticks_;
    Kind kind_ = Kind::Run;
    std::shared_ptr<Left> left_;
    std::optional<measure::OverwriteAsked> asked_;
    measure::TransferPaths paths_;
    bool keep_ = false;
    unsigned runs_ = 0;              // started so far: a kept run is told only while it is the last
    std::string destinationFolder_;  // of the job under way, for the hidden names it may leave
};
