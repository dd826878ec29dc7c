#include "cli/sparkline.h"
#include "measure/course/rate.h"

#include <algorithm>
#include <cmath>

namespace cli {
namespace {

constexpr const char* kBlocks[] = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};

// The bytes on the drive at `seconds`, taken to grow linearly between two points.
double bytesAt(const std::vector<measure::TracePoint>& course, double seconds) {
    const auto after = std::upper_bound(course.begin(), course.end(), seconds,
                                        [](double s, const measure::TracePoint& p) { return s < p.seconds; });
    if (after == course.begin()) return double(course.front().bytes);
    if (after == course.end()) return double(course.back().bytes);
    const measure::TracePoint& before = *(after - 1);
    const double span = after->seconds - before.seconds;
    const double part = span > 0 ? (seconds - before.seconds) / span : 1;
    return double(before.bytes) + part * (double(after->bytes) - double(before.bytes));
}

}  // namespace

std::string sparkline(const std::vector<measure::TracePoint>& course, double fastestBitsPerSecond,
                      std::size_t cells) {
    if (course.size() < 2 || cells == 0) return "";
    const double start = course.front().seconds, length = course.back().seconds - start;
    if (length <= 0) return "";
    const double cell = length / double(cells);
    std::vector<double> rates;
    for (std::size_t i = 0; i < cells; ++i) {
        const double from = start + cell * double(i), to = from + cell;
        rates.push_back(measure::bitsPerSecondOrZero(bytesAt(course, to) - bytesAt(course, from), cell));
    }
    // A cell shorter than a second can be faster than the fastest second: it stays at the top.
    const double top = fastestBitsPerSecond > 0 ? fastestBitsPerSecond : *std::max_element(rates.begin(), rates.end());
    std::string line;
    for (const double rate : rates) {
        const double height = top > 0 ? std::clamp(rate / top, 0.0, 1.0) : 0;
        line += kBlocks[std::size_t(std::lround(height * 7))];
    }
    return line;
}

}  // namespace cli
