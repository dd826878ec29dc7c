#include "window/measure_jobs.h"

#include <exception>

#include "measure/history/history_file.h"
#include "measure/text/error_reason.h"

namespace {

// The live figures, a few times a second; a copy shorter than this shows none.
constexpr int kProgressInterval = 250;

}  // namespace

MeasureJobs::MeasureJobs(measure::FileSystem& files, measure::Clock& clock, std::optional<std::string> historyPath,
                         QObject* parent)
    : QObject(parent), files_(files), clock_(clock),
      history_(std::move(historyPath), measure::hostName(), TRANSFER_SPEED_VERSION) {
    ticks_.setInterval(kProgressInterval);
    connect(&ticks_, &QTimer::timeout, this, &MeasureJobs::tick);
}

MeasureJobs::~MeasureJobs() {
    if (!running()) return;
    task_.requestStop();
    try {
        (void)task_.take();
    } catch (...) {  // the window is going: nothing is left to show it in
    }
}

void MeasureJobs::run(const measure::TransferPaths& paths, bool keep, const measure::RunChoices& choices) {
    paths_ = paths;
    keep_ = keep;
    ++runs_;
    start(Kind::Run, [this, paths, choices](measure::MeasureRunner&, Left& left) {
        left.prepared = measure::prepareTransfer(paths, files_, {}, true, choices);
        return left.prepared->record;
    });
}

// The answer goes on on the task's thread too: the delete and what comes after it.
void MeasureJobs::answer(measure::Answer answer) {
    if (!asked_ || running()) return;
    measure::OverwriteAsked asked = std::move(*asked_);
    asked_.reset();
    start(Kind::Run, [this, asked = std::move(asked), answer](measure::MeasureRunner&, Left& left) mutable {
        left.prepared = measure::answerPreparation(std::move(asked), answer, files_);
        return left.prepared->record;
    });
}

// A prepared run's measurement, as a job of its own: the window has shown what the run set
// before its first byte moves.
void MeasureJobs::measureRun(measure::TransferRequest request) {
    start(Kind::Run, [this, request = std::move(request)](measure::MeasureRunner& steps, Left&) mutable {
        return measure::performTransfer(files_, clock_, std::move(request), {}, steps);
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
    start(kind, [this, kind, copy, held](measure::MeasureRunner& steps, Left& left) {
        const measure::KeptCopyEnds found = measure::openKeptCopy(copy, files_, held);
        if (found.state != measure::KeptCopyState::There) {
            left.refused = found.state;
            return measure::RunRecord{};
        }
        if (kind == Kind::Verify) return measure::verifyKeptCopy(copy, found.ends, steps);
        return measure::measureSidesAfterCopy(files_, clock_, copy, found.ends, steps);
    });
}

void MeasureJobs::start(Kind kind, std::function<measure::RunRecord(measure::MeasureRunner&, Left&)> job) {
    if (running()) return;  // one job at a time
    kind_ = kind;
    left_ = std::make_shared<Left>();
    if (kind == Kind::Verify) emit verifyStarted();
    if (kind == Kind::Sides) emit sidesStarted();
    task_.start([job = std::move(job), left = left_](measure::MeasureRunner& steps) { return job(steps, *left); },
                [this] { QMetaObject::invokeMethod(this, &MeasureJobs::deliver, Qt::QueuedConnection); });
    ticks_.start();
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
    std::optional<measure::RunRecord> record;
    QString failure;
    try {
        record = task_.take();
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
    if (!record) emit jobFailed(failure);
    else if (left->refused) emit actionRefused(*left->refused);
    else if (kind_ == Kind::Verify) emit verifyFinished(*record);
    else if (kind_ == Kind::Sides) emit sidesFinished(*record);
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
