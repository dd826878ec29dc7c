/*
 * Draws a copy's course as a row of blocks: its time span is cut into equal cells, and each cell's
 * rate, relative to the top rate, picks the block.
 */
#include "cli/sparkline.h"

#include <algorithm>
#include <cmath>

#include "measure/course/course_reading.h"

namespace cli {
namespace {

constexpr const char* kBlocks[] = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};

}  // namespace

std::string sparkline(const std::vector<measure::CoursePoint>& course, double fastestBitsPerSecond, std::size_t cells) {
    if (course.size() < 2 || cells == 0) return "";
    const double start = course.front().seconds, length = course.back().seconds - start;
    // Points that span no time would give cells of zero width.
    if (length <= 0) return "";
    const double cell = length / double(cells);
    std::vector<double> rates;
    for (std::size_t i = 0; i < cells; ++i) {
        const double from = start + cell * double(i), to = from + cell;
        rates.push_back(measure::rateBetween(course, from, to));
    }
    // A cell shorter than a second can be faster than the fastest second: it stays at the top.
    const double top = fastestBitsPerSecond > 0 ? fastestBitsPerSecond : *std::max_element(rates.begin(), rates.end());
    std::string line;
    for (const double rate : rates) {
        const double height = top > 0 ? std::clamp(rate / top, 0.0, 1.0) : 0;
        // Rounds to the nearest of indexes 0 to 7: half the top rate gives 3.5, rounded to 4, the
        // fifth block.
        line += kBlocks[std::size_t(std::lround(height * 7))];
    }
    return line;
}

}  // namespace cli
