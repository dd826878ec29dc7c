#pragma once
// The copy's progress as one line on a terminal, redrawn in place and cleared at the end:
// bytes on the destination's drive, per cent, seconds so far, the rate so far and the time left.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "measure/separators.h"

namespace cli {

// `bitsPerSecond` is nothing until a rate can be told.
std::string progressText(std::uint64_t done, std::uint64_t total, double seconds, std::optional<double> bitsPerSecond,
                         const measure::Separators& separators = measure::currentSeparators());

class ProgressLine {
public:
    // `expectedBytes` is the source's size as the run looked it up, used until the copy reports
    // its own total.
    ProgressLine(std::ostream& terminal, const double& expectedBytes) : terminal_(terminal), expected_(expectedBytes) {}

    // `seconds` since the run began. `done` bytes were on the drive `doneSeconds` after the copy
    // itself began: the rate is theirs at that moment, so it neither counts the source's cache
    // drop as copying nor lags behind the copy's reports. Nothing yet before the copy's first report.
    void draw(std::uint64_t done, std::uint64_t total, double seconds, std::optional<double> doneSeconds);
    void clear();

private:
    std::ostream& terminal_;
    const double& expected_;
    bool drawn_ = false;
};

}  // namespace cli
