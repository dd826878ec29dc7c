#pragma once
// The record of one copy's progress: the copy writes it from its progress callback, a front end
// reads it from its own thread at any time, for the live figures and for the course drawn so far.
// Every member may be called from any thread; each holds a lock only to copy what it gives.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "measure/course/course_point.h"

namespace measure {

class CourseRecorder {
public:
    using Clock = std::chrono::steady_clock;

    // The course keeps at most this many points, however long the copy runs.
    static constexpr std::size_t kMaxPoints = 4096;

    struct Snapshot {
        bool started = false;     // any report yet
        double seconds = 0;       // from the first report to the `now` asked about, ≥ doneSeconds
        double doneSeconds = 0;   // from the first report to the latest
        std::uint64_t done = 0;   // bytes on the drive at the latest report
        std::uint64_t total = 0;  // the source's size, as the latest report gave it
        std::uint64_t files = 0;  // of a folder's copy: the files complete so far

        // The rate of what was on the drive when it was known to be there: done×8 / doneSeconds,
        // 0 before any time has passed.
        double liveBitsPerSecond() const;
    };

    // One report of the copy. The first fixes the origin, so the source's cache drop before the
    // data moves is not counted. A time before the latest report's counts as the latest's.
    void record(std::uint64_t onDrive, std::uint64_t total, Clock::time_point at);
    // Of a folder's copy: the files complete so far, carried by every later point.
    void recordFiles(std::uint64_t files);

    // A progress callback for measure::CopyControl that records at steady_clock::now(). It refers
    // to this recorder, which must outlive the copy.
    std::function<void(std::uint64_t, std::uint64_t)> sink();

    Snapshot snapshot(Clock::time_point now) const;

    // A point per report, the first and the latest exact. Past kMaxPoints the kept points are
    // halved, every other one dropped, and later reports kept at the coarser spacing, so the
    // points stay evenly spread over the reports of the whole copy.
    std::vector<CoursePoint> course() const;

    // Forgets everything, for a new run.
    void reset();

private:
    void keep(const CoursePoint& point);

    mutable std::mutex mutex_;
    bool started_ = false;
    Clock::time_point origin_{};
    std::uint64_t total_ = 0;
    std::uint64_t files_ = 0;
    CoursePoint latest_{};
    std::uint64_t reports_ = 0;      // reports recorded, the first numbered 0
    std::uint64_t stride_ = 1;       // reports numbered a multiple of it are kept
    std::vector<CoursePoint> kept_;  // the latest report is kept apart, in latest_
};

}  // namespace measure
