/*
 * Opens the controlling terminal for writing and puts an unbuffered output stream over its
 * descriptor. Text sent to the stream reaches write(2) through xsputn; a single character comes by
 * overflow, which hands it on as a text of one byte.
 */
#include "cli/controlling_terminal.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace cli {

// Never O_CREAT: where /dev/tty is missing (a bare container), root would make a file of it.
ControllingTerminal::ControllingTerminal() { buffer_.fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC); }

ControllingTerminal::~ControllingTerminal() {
    if (buffer_.fd >= 0) ::close(buffer_.fd);
}

int ControllingTerminal::Writer::overflow(int c) {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize ControllingTerminal::Writer::xsputn(const char* text, std::streamsize count) {
    std::streamsize written = 0;
    while (written < count) {
        const ssize_t n = ::write(fd, text + written, std::size_t(count - written));
        // A signal can interrupt write before a byte has gone out, so the same rest is tried
        // again. Any other failure ends the loop, and the short count tells the stream that its
        // output failed.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += n;
    }
    return written;
}

}  // namespace cli
