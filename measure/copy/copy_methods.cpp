/*
 * Moves one piece of data per call and sorts the outcome into a Piece. Both two-stage methods take
 * data in once, then loop until all of it is written, so a short write never loses bytes. Errors
 * of the kernel copies go through kernelCopyError, which separates a refusal from a failure.
 */
#include "measure/copy/copy_methods.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace measure {
namespace {

// splice or sendfile cannot move data between these two files (some special and network file
// systems, a destination opened for appending); EPERM is how seccomp filters in containers
// refuse a call.
bool refusedByKernelCopy(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

// Bytes already written are kept in the result even for a refusal: 256 KiB out of the pipe and
// then EINVAL gives Refused with 262144.
Piece kernelCopyError(int error, std::uint64_t written) {
    if (error == EINTR && written == 0) return {Piece::End::Interrupted, 0, EINTR};
    return {refusedByKernelCopy(error) ? Piece::End::Refused : Piece::End::Failed, written, error};
}

Piece moved(ssize_t bytes) { return {bytes > 0 ? Piece::End::Moved : Piece::End::Nothing, std::uint64_t(bytes), 0}; }

}  // namespace

Pipe::Pipe(CopyCalls& calls, std::size_t wanted) {
    int ends[2] = {-1, -1};
    if (calls.openPipe(ends) != 0) {
        error_ = errno;
        return;
    }
    read_.reset(ends[0]);
    write_.reset(ends[1]);
    // The clamp keeps the size within int. F_SETPIPE_SZ returns the size really set; if it is
    // refused, the current size is asked for, and the floor of 1 keeps a later splice from
    // requesting zero bytes, which would look like the source's end.
    const int size =
        ::fcntl(writeEnd(), F_SETPIPE_SZ, int(std::min<std::size_t>(std::max<std::size_t>(wanted, 1), 1u << 30)));
    capacity_ = std::size_t(std::max(size > 0 ? size : ::fcntl(writeEnd(), F_GETPIPE_SZ), 1));
}

Piece spliceThroughPipe(CopyCalls& calls, const Pipe& pipe, int in, int out, std::size_t wanted) {
    // The pipe must be empty on entry, or leftovers would reach the destination ahead of the new
    // data.
    const ssize_t got = calls.splice(in, pipe.writeEnd(), std::min(wanted, pipe.capacity()));
    if (got < 0) return kernelCopyError(errno, 0);
    if (got == 0) return moved(0);
    for (ssize_t done = 0; done < got;) {
        const ssize_t put = calls.splice(pipe.readEnd(), out, std::size_t(got - done));
        // The data has already left the source, so the write is retried here rather than reported
        // as Interrupted.
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return kernelCopyError(errno, std::uint64_t(done));
        // The destination takes no more: what it took counts, and the next method tells why.
        if (put == 0) return {Piece::End::Nothing, std::uint64_t(done), 0};
        done += put;
    }
    return moved(got);
}

Piece sendfileOnce(CopyCalls& calls, int in, int out, std::size_t wanted) {
    const ssize_t sent = calls.sendfile(out, in, wanted);
    return sent < 0 ? kernelCopyError(errno, 0) : moved(sent);
}

Piece readThenWrite(CopyCalls& calls, char* buffer, std::size_t bufferSize, int in, int out, std::size_t wanted) {
    const ssize_t got = calls.read(in, buffer, std::min(wanted, bufferSize));
    if (got < 0) return {errno == EINTR ? Piece::End::Interrupted : Piece::End::Failed, 0, errno};
    for (ssize_t done = 0; done < got;) {
        // If 4096 bytes were read and 1000 written, the next call writes 3096 from buffer + 1000.
        const ssize_t put = calls.write(out, buffer + done, std::size_t(got - done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return {Piece::End::Failed, std::uint64_t(done), errno};
        done += put;
    }
    return moved(got);
}

}  // namespace measure
