#pragma once
// The real file system, with switches to make single operations fail where no real file can
// be made to fail reliably, a hook that runs just before the copy (where a hostile program would
// strike), and a clock that returns the readings it is given.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "measure/system/posix_file_system.h"

namespace testsupport {

class FaultFiles : public measure::PosixFileSystem {
public:
    bool failDelete = false;
    bool failCopy = false;                          // fails before creating anything, as a refused open would
    std::function<void()> beforeCopy;               // runs between the question and the copy
    std::function<void(std::uint64_t)> duringCopy;  // runs at each progress report of the copy
    std::vector<std::string> dropped;               // paths whose cached pages were dropped
    // The drive behind each end as a test scripts it: the source's first, then the destination's
    // folder's; the real look-up where unset.
    std::function<measure::DriveEnd(int fd)> drives;
    // The destination's free space as a file system that reports none gives it: nothing to
    // check before the copy, which then meets a full drive as it would one filled meanwhile.
    bool spaceUnknown = false;

    std::optional<measure::SpaceOnDrive> spaceAt(const measure::Destination& destination) override {
        return spaceUnknown ? std::nullopt : PosixFileSystem::spaceAt(destination);
    }

    bool deleteDestination(const measure::Destination& destination) override {
        return failDelete ? false : PosixFileSystem::deleteDestination(destination);
    }
    void dropCachedPages(const measure::Source& source) override {
        dropped.push_back(source.path());
        PosixFileSystem::dropCachedPages(source);
    }
    measure::CopyResult copyFile(const measure::Source& source, const measure::Destination& destination,
                                 const measure::CopyControl& control) override {
        return faulty(control, [&](const measure::CopyControl& watched) {
            return PosixFileSystem::copyFile(source, destination, watched);
        });
    }
    measure::CopyResult copyDiscarded(const measure::Source& source, const measure::Destination& destination,
                                      const measure::CopyControl& control,
                                      std::shared_ptr<const measure::DiscardedCopy>& kept) override {
        return faulty(control, [&](const measure::CopyControl& watched) {
            return PosixFileSystem::copyDiscarded(source, destination, watched, kept);
        });
    }
    measure::DriveEnd lookUpDrive(int fd) override { return drives ? drives(fd) : PosixFileSystem::lookUpDrive(fd); }

private:
    // Either copy, with the switches and hooks above.
    template <class Copy>
    measure::CopyResult faulty(const measure::CopyControl& control, Copy copy) {
        if (beforeCopy) beforeCopy();
        if (failCopy) return {.failedStep = measure::CopyStep::CreateDestination, .error = EACCES};
        if (!duringCopy) return copy(control);
        measure::CopyControl watched = control;
        watched.progress = [&](std::uint64_t done, std::uint64_t total) {
            duringCopy(done);
            if (control.progress) control.progress(done, total);
        };
        return copy(watched);
    }
};

class ScriptedClock : public measure::Clock {
public:
    static constexpr double kSecond = 1.0 / (24 * 3600);
    std::deque<double> readings;  // in days

    // Two readings `seconds` apart, starting somewhere in the middle of a day.
    void span(double seconds) { readings = {45000.5, 45000.5 + seconds * kSecond}; }

    // Each reading to the nearest millisecond, as the readings are written in days.
    TimePoint now() override {
        if (readings.empty()) throw std::logic_error("the clock was read more often than expected");
        const double days = readings.front();
        readings.pop_front();
        return TimePoint(std::chrono::milliseconds(std::llround(days * 24 * 3600 * 1000)));
    }
};

}  // namespace testsupport
