/*
 * Derives a run's figures from its copy, its two clocks and its course analysis, and picks the
 * median run of a series. figuresOf reads run.analysis as it stands and medianRun reads the
 * figures stored in each run, so the analysis comes first, then the figures, then the median.
 */
#include "measure/run/run_figures.h"

#include <algorithm>
#include <numeric>

#include "measure/course/rate.h"
#include "measure/run/run_record.h"

namespace measure {

RunFigures figuresOf(const RunRecord& run) {
    RunFigures figures;
    figures.bytes = run.bytes();
    figures.tree = run.tree();
    if (!run.measurement) return figures;
    figures.shownSeconds = run.measurement->seconds;
    figures.seconds = run.elapsedSeconds();
    if (run.measurement->copy.copied) {
        figures.shownBitsPerSecond = bitsPerSecond(double(figures.bytes), figures.shownSeconds);
        figures.bitsPerSecond = bitsPerSecond(double(figures.bytes), figures.seconds);
    }
    // After an incomplete copy figures.bytes is the source's size, so the bytes that arrived are
    // taken from the copy itself.
    figures.reachedShownBitsPerSecond = bitsPerSecond(double(run.measurement->copy.bytes), figures.shownSeconds);
    const CourseAnalysis& analysis = run.analysis;
    if (analysis.phases.size() > 1) figures.lastPhaseBitsPerSecond = analysis.phases.back().bitsPerSecond;
    if (!analysis.phases.empty()) {
        figures.slowestSecondBitsPerSecond = analysis.slowest.bitsPerSecond;
        figures.fastestSecondBitsPerSecond = analysis.fastest.bitsPerSecond;
    }
    for (const Stall& stall : analysis.stalls) figures.stalledSeconds += stall.seconds();
    if (figures.tree && run.measurement->copy.copied && figures.shownSeconds > 0 && figures.tree->files > 0) {
        const double files = double(figures.tree->files);
        figures.filesPerSecond = files / figures.shownSeconds;
        // The time the data alone takes at the copy's data rate; the rest went to the files as such.
        // A copy too short for a fastest second cannot tell the two apart, unless it had no data.
        const std::optional<double>& rate = figures.fastestSecondBitsPerSecond;
        // 1000 files holding 1e9 bytes in 10 s, with a fastest second of 2e9 bits/s: the data
        // takes 4 s, leaving 6 s, or 6 ms a file.
        if (figures.bytes == 0)
            figures.perFileSeconds = figures.shownSeconds / files;
        else if (rate && *rate > 0)
            figures.perFileSeconds = std::max(0.0, figures.shownSeconds - double(figures.bytes) * 8 / *rate) / files;
    }
    return figures;
}

std::optional<std::size_t> medianIndex(const std::vector<double>& rates) {
    if (rates.empty()) return std::nullopt;
    std::vector<std::size_t> order(rates.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rates[a] < rates[b]; });
    // Four rates give position 1, the slower of the middle two; the value there is an index into
    // the unsorted rates.
    return order[(order.size() - 1) / 2];
}

}  // namespace measure

namespace measure {

const RunRecord* medianRun(const std::vector<RunRecord>& runs) {
    std::vector<double> rates;
    // A run without a rate counts as 0; leaving it out would shift the later indices away from
    // their runs.
    for (const RunRecord& run : runs) rates.push_back(run.figures.shownBitsPerSecond.value_or(0));
    const std::optional<std::size_t> median = medianIndex(rates);
    return median ? &runs[*median] : nullptr;
}

}  // namespace measure
