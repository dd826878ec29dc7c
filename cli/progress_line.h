#pragma once
// The copy's progress as one line on a terminal, redrawn in place and cleared at the end:
// bytes on the destination's drive, per cent, seconds so far, the rate so far and the time left.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "measure/separators.h"

namespace cli {

std::string progressText(std::uint64_t done, std::uint64_t total, double seconds,
                         const measure::Separators& separators = measure::currentSeparators());

class ProgressLine {
public:
    // `expectedBytes` is the source's size as the run looked it up, used until the copy reports
    // its own total.
    ProgressLine(std::ostream& terminal, const double& expectedBytes) : terminal_(terminal), expected_(expectedBytes) {}

    void draw(std::uint64_t done, std::uint64_t total, double seconds);
    void clear();

private:
    std::ostream& terminal_;
    const double& expected_;
    bool drawn_ = false;
};

}  // namespace cli
