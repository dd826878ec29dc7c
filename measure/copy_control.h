#pragma once
// What a front end hands the copy: a way to ask it to stop, and where it hears how far it got.
// Neither knows about threads or windows; the front end supplies both.
#include <cstdint>
#include <functional>
#include <stop_token>

namespace measure {

struct CopyControl {
    // Looked at between the pieces the copy moves and after every interrupted call.
    std::stop_token stop;
    // Bytes that have reached the destination's drive so far, and the source's size. Called on
    // the copy's own thread with 0 as the data starts to move, once per window, and once at the
    // end: keep it cheap.
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
};

}  // namespace measure
