#pragma once
// What a front end hands the copy: a way to ask it to stop, and where it hears how far it got.
// Neither knows about threads or windows; the front end supplies both.
#include <cstdint>
#include <functional>
#include <stop_token>

namespace measure {

class CourseRecorder;

struct CopyControl {
    // Looked at between the pieces the copy moves and after every interrupted call.
    std::stop_token stop;
    // Bytes that have reached the destination's drive so far, and the source's size. Called with
    // 0 as the data starts to move, once per window, and once at the end; one call at a time,
    // but the windows' calls come from the thread that hands them to the drive: keep it cheap,
    // and let it only store what another thread reads.
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    // Where the run records the copy's course, for a front end that reads it while the copy
    // runs; the run keeps a recorder of its own when there is none.
    CourseRecorder* recorder = nullptr;
    // Of a folder's copy: the files complete so far, after each. Cheap, as above.
    std::function<void(std::uint64_t files)> filesDone;
};

}  // namespace measure
