/*
 * Turns a copy's progress reports into a bounded list of timed points and a live snapshot. Reports
 * are timed from the first one, and the kept points are thinned as they grow in number, while the
 * latest is held apart so that the course still ends on it. One mutex guards this state, so
 * reporting and reading may happen on different threads.
 */
#include "measure/course/course_recorder.h"

#include <algorithm>

#include "measure/course/rate.h"

namespace measure {

namespace {

double secondsBetween(CourseRecorder::Clock::time_point from, CourseRecorder::Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

// Divides by the latest report's time, not the snapshot's, so the rate holds still between
// reports.
double CourseRecorder::Snapshot::liveBitsPerSecond() const { return bitsPerSecondOrZero(double(done), doneSeconds); }

void CourseRecorder::record(std::uint64_t onDrive, std::uint64_t total, Clock::time_point at) {
    const std::lock_guard lock(mutex_);
    if (!started_) {
        started_ = true;
        origin_ = at;
    }
    // The course's times never go back, whichever thread read the clock first.
    const CoursePoint point{std::max(secondsBetween(origin_, at), latest_.seconds), onDrive, files_};
    if (reports_ % stride_ == 0) keep(point);
    ++reports_;
    latest_ = point;
    total_ = total;
}

// Adds no point: the count enters the course with the next report.
void CourseRecorder::recordFiles(std::uint64_t files) {
    const std::lock_guard lock(mutex_);
    files_ = files;
}

// Needs mutex_ held. Kept points are the reports numbered in multiples of stride_. With seven kept
// as the limit, reports 0 to 6 thin to 0, 2, 4 and 6, the stride becomes 2, and report 7 is
// skipped.
void CourseRecorder::keep(const CoursePoint& point) {
    // One place stays free for the latest report, which is kept apart.
    if (kept_.size() == kMaxPoints - 1) {
        std::size_t to = 0;
        for (std::size_t from = 0; from < kept_.size(); from += 2) kept_[to++] = kept_[from];
        kept_.resize(to);
        stride_ *= 2;
        if (reports_ % stride_ != 0) return;
    }
    kept_.push_back(point);
}

// The function holds a bare pointer to the recorder, which must outlive it.
std::function<void(std::uint64_t, std::uint64_t)> CourseRecorder::sink() {
    return [this](std::uint64_t done, std::uint64_t total) { record(done, total, Clock::now()); };
}

CourseRecorder::Snapshot CourseRecorder::snapshot(Clock::time_point now) const {
    const std::lock_guard lock(mutex_);
    Snapshot s;
    if (!started_) return s;
    s.started = true;
    s.seconds = std::max(secondsBetween(origin_, now), latest_.seconds);
    s.doneSeconds = latest_.seconds;
    s.done = latest_.bytes;
    s.total = total_;
    s.files = files_;
    return s;
}

std::vector<CoursePoint> CourseRecorder::course() const {
    const std::lock_guard lock(mutex_);
    std::vector<CoursePoint> points;
    if (!started_) return points;
    points.reserve(kept_.size() + 1);
    points.assign(kept_.begin(), kept_.end());
    // The latest report is in kept_ already when its number fell on the spacing.
    if ((reports_ - 1) % stride_ != 0) points.push_back(latest_);
    return points;
}

void CourseRecorder::reset() {
    const std::lock_guard lock(mutex_);
    started_ = false;
    origin_ = {};
    total_ = 0;
    files_ = 0;
    latest_ = {};
    reports_ = 0;
    stride_ = 1;
    kept_.clear();
}

}  // namespace measure
