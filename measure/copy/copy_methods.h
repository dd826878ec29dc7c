#pragma once
// The three ways the copy moves data, one call's worth at a time. Each says what came of its
// call, and decides beside the call which errors mean that it cannot work for these two files
// (a refusal: the copy falls back on the next method) rather than that the copy failed.
#include <cstddef>
#include <cstdint>

#include "measure/copy/copy_calls.h"
#include "measure/copy/unique_fd.h"

namespace measure {

struct Piece {
    enum class End {
        Moved,        // bytes were written
        Nothing,      // the call moved no more; from a read, the source has ended
        Interrupted,  // a signal came before anything moved: look at the stop request, then again
        Refused,      // this method cannot move data between these files
        Failed,       // a real failure, with its errno
    };
    End end = End::Moved;
    std::uint64_t bytes = 0;  // written to the destination, also by a call that then failed
    int error = 0;
};

// The pipe splice moves the data through, as large as one piece where the system lets it be: the
// kernel's default of 64 KiB would make the writes to the destination small. A user past the
// system's limit for pipes keeps the default size.
class Pipe {
public:
    Pipe(CopyCalls& calls, std::size_t wanted);
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool ok() const { return bool(read_); }
    int error() const { return error_; }  // why there is none
    int readEnd() const { return read_.get(); }
    int writeEnd() const { return write_.get(); }
    std::size_t capacity() const { return capacity_; }

private:
    UniqueFd read_, write_;
    int error_ = 0;
    std::size_t capacity_ = 0;
};

// Into the pipe from the source, then out of it into the destination until it is empty. What a
// failure leaves in the pipe is not written: a method to fall back on reads it again.
Piece spliceThroughPipe(CopyCalls& calls, const Pipe& pipe, int in, int out, std::size_t wanted);
Piece sendfileOnce(CopyCalls& calls, int in, int out, std::size_t wanted);
// Through the buffer, whose size is the most one call reads.
Piece readThenWrite(CopyCalls& calls, char* buffer, std::size_t bufferSize, int in, int out, std::size_t wanted);

}  // namespace measure
