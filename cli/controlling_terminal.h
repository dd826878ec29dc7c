#pragma once
// The process's controlling terminal (/dev/tty) to write to: where the overwrite question is
// asked when standard error is redirected, as password prompts are, while the answer is read
// from standard input, the same terminal.
#include <ostream>
#include <streambuf>

namespace cli {

class ControllingTerminal {
public:
    ControllingTerminal();  // open() is false when the process has no controlling terminal
    ~ControllingTerminal();
    ControllingTerminal(const ControllingTerminal&) = delete;
    ControllingTerminal& operator=(const ControllingTerminal&) = delete;

    bool open() const { return buffer_.fd >= 0; }
    std::ostream& stream() { return stream_; }

private:
    // Unbuffered: each text goes to the terminal as it is written.
    struct Writer : std::streambuf {
        int fd = -1;
        int overflow(int c) override;
        std::streamsize xsputn(const char* text, std::streamsize count) override;
    };
    Writer buffer_;
    std::ostream stream_{&buffer_};
};

}  // namespace cli
