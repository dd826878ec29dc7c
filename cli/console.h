#pragma once
// Where the command line reads and writes, and what each end is: the real standard streams in
// the program, string streams with chosen flags in the tests.
#include <iosfwd>

namespace cli {

struct Console {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool inIsTerminal = false;         // the overwrite question may wait for an answer (standard input is
                                       // a terminal, with a terminal to show the question on)
    bool errIsTerminal = false;        // the progress line may be drawn
    bool catchSignals = false;         // signals reach this process and `in` is standard input: the
                                       // question takes a signal as its "no"
    std::ostream* question = nullptr;  // where the question is shown when not on `err`: the
                                       // controlling terminal, when standard error is redirected
    bool outIsTerminal = false;        // the course may be drawn as a line of blocks
};

}  // namespace cli
