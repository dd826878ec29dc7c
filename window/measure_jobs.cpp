#include "window/measure_jobs.h"

#include <exception>
#include <utility>
#include <vector>

#include <poll.h>

#include "measure/copy/hidden_names.h"
#include "measure/history/history_file.h"
#include "measure/text/error_reason.h"

namespace {

// The live figures, a few times a second; a copy shorter than this shows none.
constexpr int kProgressInterval = 250;

// The folder the destination's name is in, as its path says it ("" for the working folder):
// where a copy's hidden names are.
std::string folderOf(const measure::TransferEnds& ends) {
    if (!ends.destination) return {};
    const std::string& path = ends.destination->path();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Where the tasks left to their waiting jobs go: never destroyed, since a job's thread may still
// use its task, and still reachable.
std::vector<std::unique_ptr<measure::MeasureTask>>& leftTasks() {
    static auto* const kept = new std::vector<std::unique_ptr<measure::MeasureTask>>;
    return *kept;
}

}  // namespace

MeasureJobs::MeasureJobs(measure::FileSystem& files, measure::Clock& clock, std::optional<std::string> historyPath,
                         QObject* parent)
    : QObject(parent),
      files_(files),
      clock_(clock),
      task_(std::make_unique<measure::MeasureTask>()),
      history_(std::move(historyPath), measure::hostName(), TRANSFER_SPEED_VERSION) {
    ticks_.setInterval(kProgressInterval);
    connect(&ticks_, &QTimer::timeout, this, &MeasureJobs::tick);
    leaving_.setSingleShot(true);
    leaving_.setInterval(kAnswerWithinMilliseconds);
    connect(&leaving_, &QTimer::timeout, this, &MeasureJobs::leaveIfWaiting);
}

MeasureJobs::~MeasureJobs() {
    if (!running()) return;
    task_->requestStop();
    try {
        (void)task_->take();
    } catch (...) {  // the window is going: nothing is left to show it in
    }
}

std::size_t MeasureJobs::leftJobsWaiting() {
    std::size_t waiting = 0;
    for (const auto& task : leftTasks()) {
        pollfd done{task->doneDescriptor(), POLLIN, 0};
        if (::poll(&done, 1, 0) == 0) ++waiting;
    }
    return waiting;
}

void MeasureJobs::requestStop() {
    task_->requestStop();
    if (running() && !leaving_.isActive()) leaving_.start();
}

void MeasureJobs::stopJob() {
    task_->stopJob();
    if (running() && !leaving_.isActive()) leaving_.start();
}

// The job has not answered its stop: it waits in the kernel, and holds its task. Both are left
// to it (the task is never destroyed, since its thread may go on using it), and a new task
// takes the next job.
void MeasureJobs::leaveIfWaiting() {
    pollfd done{task_->doneDescriptor(), POLLIN, 0};
    if (!running() || ::poll(&done, 1, 0) != 0) return;  // done: its record comes by deliver()
    std::unique_ptr<measure::MeasureTask> fresh;
    try {
        fresh = std::make_unique<measure::MeasureTask>();
    } catch (const std::exception&) {  // no descriptor to be had: the job is waited for, as before
        return;
    }
    jobLeft_->store(true);
    QStringList hiddenPaths;
    for (const std::string& name : measure::hiddenNamesHeld())
        hiddenPaths << QString::fromStdString(destinationFolder_ + name);
    if (task_->stopRequested()) fresh->requestStop();  // the program is ending: so does every later job
    leftTasks().push_back(std::exchange(task_, std::move(fresh)));
    ticks_.stop();
    left_.reset();
    emit jobEnded();
    emit jobLeftWaiting(hiddenPaths);
}

void MeasureJobs::run(const measure::TransferPaths& paths, bool keep, const measure::RunChoices& choices) {
    destinationFolder_.clear();  // the preparation makes nothing hidden
    paths_ = paths;
    keep_ = keep;
    ++runs_;
    start(Kind::Run, [&files = files_, paths, choices](measure::MeasureRunner&, Left& left) {
        left.prepared = measure::prepareTransfer(paths, files, {}, true, choices);
        return left.prepared->record;
    });
}

// The answer goes on on the task's thread too: the delete and what comes after it.
void MeasureJobs::answer(measure::Answer answer) {
    if (!asked_ || running()) return;
    measure::OverwriteAsked asked = std::move(*asked_);
    asked_.reset();
    start(Kind::Run, [&files = files_, asked = std::move(asked), answer](measure::MeasureRunner&, Left& left) mutable {
        left.prepared = measure::answerPreparation(std::move(asked), answer, files);
        return left.prepared->record;
    });
}

// A prepared run's measurement, as a job of its own: the window has shown what the run set
// before its first byte moves.
void MeasureJobs::measureRun(measure::TransferRequest request) {
    // Whatever the job uses outlives these jobs but for its own: a stop may leave it running.
    destinationFolder_ = folderOf(request.ends);
    start(Kind::Run, [&files = files_, &clock = clock_, request = std::move(request)](measure::MeasureRunner& steps,
                                                                                      Left&) mutable {
        return measure::performTransfer(files, clock, std::move(request), {}, steps);
    });
}

void MeasureJobs::verify(const measure::KeptCopy& copy, const measure::TransferEnds& held) {
    action(Kind::Verify, copy, held);
}

void MeasureJobs::sides(const measure::KeptCopy& copy, const measure::TransferEnds& held) {
    action(Kind::Sides, copy, held);
}

// The copy is looked at first: one that is gone, or replaced at its name, is refused.
void MeasureJobs::action(Kind kind, const measure::KeptCopy& copy, const measure::TransferEnds& held) {
    destinationFolder_ = folderOf(held);
    start(kind, [&files = files_, &clock = clock_, kind, copy, held](measure::MeasureRunner& steps, Left& left) {
        const measure::KeptCopyEnds found = measure::openKeptCopy(copy, files, held);
        if (found.state != measure::KeptCopyState::There) {
            left.refused = found.state;
            return measure::RunRecord{};
        }
        if (kind == Kind::Verify) return measure::verifyKeptCopy(copy, found.ends, steps);
        return measure::measureSidesAfterCopy(files, clock, copy, found.ends, steps);
    });
}

void MeasureJobs::start(Kind kind, std::function<measure::RunRecord(measure::MeasureRunner&, Left&)> job) {
    if (running()) return;  // one job at a time
    kind_ = kind;
    left_ = std::make_shared<Left>();
    if (kind == Kind::Verify) emit verifyStarted();
    if (kind == Kind::Sides) emit sidesStarted();
    jobLeft_ = std::make_shared<std::atomic<bool>>(false);
    task_->start([job = std::move(job), left = left_](measure::MeasureRunner& steps) { return job(steps, *left); },
                 [this, jobLeft = jobLeft_] {
                     if (!jobLeft->load()) QMetaObject::invokeMethod(this, &MeasureJobs::deliver, Qt::QueuedConnection);
                 });
    ticks_.start();
    if (task_->stopRequested()) leaving_.start();  // the program is ending: this job stops at once
}

void MeasureJobs::tick() {
    const measure::CourseRecorder::Snapshot progress = recorder().snapshot(measure::CourseRecorder::Clock::now());
    switch (kind_) {
    case Kind::Run:
        if (progress.started) emit runProgress(progress);  // a copy's figures start with its data
        break;
    case Kind::Verify: emit verifyProgress(progress); break;
    case Kind::Sides: emit sidesProgress(progress); break;
    }
}

void MeasureJobs::deliver() {
    if (!running()) return;  // taken already, as the jobs went
    ticks_.stop();
    leaving_.stop();
    std::optional<measure::RunRecord> record;
    QString failure;
    try {
        record = task_->take();
    } catch (const std::exception& thrown) {
        failure = QString::fromStdString(measure::errorReason(thrown));
    }
    const std::shared_ptr<Left> left = std::move(left_);
    if (record && left->prepared && left->prepared->question) {
        asked_ = std::move(left->prepared->question);
        emit runQuestion(QString::fromStdString(asked_->text));
        return;  // the run goes on with the answer
    }
    if (record && left->prepared && left->prepared->request) {
        emit runPrepared(left->prepared->request->sourceBytes, left->prepared->request->tree);
        measureRun(std::move(*left->prepared->request));
        return;
    }
    emit jobEnded();
    if (!record)
        emit jobFailed(failure);
    else if (left->refused)
        emit actionRefused(*left->refused);
    else if (kind_ == Kind::Verify)
        emit verifyFinished(*record);
    else if (kind_ == Kind::Sides)
        emit sidesFinished(*record);
    else {
        emit runFinished(*record);
        keep(*record);
    }
}

// Kept beside the window: compared with the earlier runs, then stored; runKept tells.
// What a later run has overtaken is told to no one: its window shows the later run.
void MeasureJobs::keep(const measure::RunRecord& record) {
    if (!keep_ || !measure::RunHistory::keeps(record)) {
        emit runKept(record, {});
        return;
    }
    history_.post(
        this,
        [record, paths = measure::copiedPaths(paths_, record.ends)](HistoryThread::Stores stores) {
            return stores.runs.keep(record, paths.source, paths.destination);
        },
        [this, record, number = runs_](const measure::Kept& kept) {
            if (number == runs_) emit runKept(record, kept);
        });
}
