#include "window/copy_worker.h"

#include <exception>

namespace {

// The live figures, a few times a second; a copy shorter than this shows none.
constexpr int kProgressInterval = 250;

}  // namespace

CopyWorker::CopyWorker(QObject* parent) : QObject(parent) {
    ticks_.setInterval(kProgressInterval);
    connect(&ticks_, &QTimer::timeout, this, [this] {
        const measure::CourseRecorder::Snapshot progress = recorder().snapshot(measure::CourseRecorder::Clock::now());
        // A copy's figures start with its data; an action's step is said from its start.
        if (progress.started || work_ != Work::Copy) emit copyProgress(progress);
    });
}

CopyWorker::~CopyWorker() {
    if (!running()) return;
    task_.requestStop();
    try {
        (void)task_.take();
    } catch (...) {  // the window is going: nothing is left to show it in
    }
}

void CopyWorker::start(measure::MeasureTask::Job job, Work work) {
    work_ = work;
    emit copyStarting();
    task_.start(std::move(job), [this] { QMetaObject::invokeMethod(this, &CopyWorker::deliver, Qt::QueuedConnection); });
    ticks_.start();
}

void CopyWorker::deliver() {
    if (!running()) return;  // taken already, as the worker went
    ticks_.stop();
    std::optional<measure::RunRecord> record;
    QString failure;
    try {
        record = task_.take();
    } catch (const std::exception& thrown) {
        failure = QString::fromLocal8Bit(thrown.what());
    }
    emit copyEnded();
    if (!record) emit runFailed(failure);
    else if (work_ == Work::Copy) emit runEnded(*record);
    else emit actionEnded(*record);
}
