#pragma once
// A blkio group (cgroup v1) that limits a device's reads and writes, so that a copy on it takes
// long enough to be stopped in the middle. Removed with the object.
#include <cstdint>
#include <string>

namespace bench {

class Throttle {
public:
    Throttle(const std::string& device, std::uint64_t bytesPerSecond);
    Throttle(const Throttle&) = delete;
    Throttle& operator=(const Throttle&) = delete;
    ~Throttle();
    // Whether the system offers the throttling at all.
    bool works() const { return !group_.empty(); }
    // Moves the calling thread into the group.
    void join() const;
    // The file a process writes its id to, to move itself (and the threads it starts) into the group.
    std::string processesFile() const { return group_ + "/cgroup.procs"; }

private:
    std::string group_;
};

}  // namespace bench
