#pragma once
// The chart of a copy's course as SVG, drawn from the same model as the window's chart: the
// rate over time, each phase as a level line, each stall as a band, both axes with their ticks
// and titles, and above the plot the legend of the lines drawn.
#include <string>

#include "measure/course/chart_model.h"

namespace cli {

inline constexpr int kChartWidth = 560, kChartHeight = 360;

std::string chartSvg(const measure::ChartModel& chart, int width = kChartWidth, int height = kChartHeight);

}  // namespace cli
