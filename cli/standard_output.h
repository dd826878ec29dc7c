#pragma once
// Standard output as the command writes it: a write that fails (a full disk, a closed descriptor,
// a reader that went away) does not stop the command's work, and is kept, the first errno of it,
// to decide the exit status once all the work is done, as the standard tools do at exit.
#include <array>
#include <streambuf>

namespace cli {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that the program was started without, so
// that no file the command opens gets their number (a copy written to as standard output).
// Whether standard output was among them.
bool reserveStandardDescriptors();

class StandardOutput : public std::streambuf {
public:
    // `closed`: the program was started without standard output; every write fails with EBADF.
    explicit StandardOutput(int fd, bool closed = false);

    // Writes what is buffered, closes the descriptor (where a network file system reports late
    // errors) and gives the first errno of all the writes and the close; 0 when every byte went.
    int finish();

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* bytes, std::streamsize count) override;
    int sync() override;

private:
    void put(const char* bytes, std::size_t count);

    int fd_;
    int error_ = 0;
    std::array<char, 4096> buffer_{};
};

}  // namespace cli
