/*
 * Buffers output and keeps the first write error instead of reporting it to the stream. Everything
 * goes out through put, which does nothing once error_ is set. finish must come last, since it
 * flushes, closes and returns that error.
 */
#include "cli/standard_output.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace cli {

bool reserveStandardDescriptors() {
    bool outputClosed = false;
    // Going upwards matters: open gives the lowest free number, so each gap is filled before the
    // next is looked at.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free number is this one: the ones below it are open.
        const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) ::close(null);
        if (fd == STDOUT_FILENO) outputClosed = true;
    }
    return outputClosed;
}

// With `closed` the error is set from the start, as writes to a /dev/null put in its place would
// succeed and hide the loss.
StandardOutput::StandardOutput(int fd, bool closed) : fd_(fd), error_(closed ? EBADF : 0) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

void StandardOutput::put(const char* bytes, std::size_t count) {
    while (count > 0 && error_ == 0) {
        const ssize_t written = ::write(fd_, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        // A write may take only part, and the loop sends the rest; one that takes nothing counts
        // as EIO, so the loop ends.
        if (written <= 0) {
            error_ = written < 0 ? errno : EIO;
            break;
        }
        bytes += written;
        count -= std::size_t(written);
    }
}

int StandardOutput::sync() {
    put(pbase(), std::size_t(pptr() - pbase()));
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return 0;  // the stream goes on: the failure is kept for the end
}

StandardOutput::int_type StandardOutput::overflow(int_type c) {
    sync();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize StandardOutput::xsputn(const char* bytes, std::streamsize count) {
    // A block larger than the room left goes straight out, after the buffered bytes so that the
    // order holds.
    if (count > epptr() - pptr()) {
        sync();
        put(bytes, std::size_t(count));
    } else {
        std::memcpy(pptr(), bytes, std::size_t(count));
        pbump(int(count));
    }
    return count;
}

int StandardOutput::finish() {
    sync();
    // On Linux an interrupted close has already released the descriptor, so EINTR is no error
    // here.
    if (fd_ >= 0 && ::close(fd_) != 0 && error_ == 0 && errno != EINTR) error_ = errno;
    fd_ = -1;
    return error_;
}

}  // namespace cli
