/*
 * Builds the chart as one SVG string, appended to from back to front, since SVG paints later
 * elements over earlier ones. Two closures scale seconds and rates into the plot's rectangle, two
 * more turn positions into line and text elements, and everything drawn goes through them or the
 * same number format. Nothing is kept between calls.
 */
#include "cli/chart_svg.h"

#include "measure/text/fixed_number.h"

namespace cli {
namespace {

// Japanese faces by name before the generic one: a viewer that takes only the first family it
// knows, or whose "sans-serif" has no kana (ImageMagick's), still draws the chart's Japanese.
constexpr const char* kFontFamilies =
    "'IPAPGothic', 'IPA Pゴシック', 'Noto Sans CJK JP', 'VL PGothic', 'Hiragino Sans', 'Yu Gothic', "
    "'Meiryo', sans-serif";

// Room for the tick labels at the left and bottom, and for the titles and the legend.
constexpr double kLeft = 64, kRight = 16, kTop = 28, kBottom = 44;
constexpr const char* kRateStroke = "stroke=\"#1f6fb4\" stroke-width=\"1.5\"";
constexpr const char* kPhaseStroke = "stroke=\"#d9480f\" stroke-width=\"2.5\"";

// Works byte by byte in one pass, so the "&" of an entity just written is not escaped again: "a<b"
// gives "a&lt;b". Bytes of multi-byte UTF-8 characters match none of the four and pass unchanged.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

std::string number(double value) { return measure::fixedNumber(value, 1); }

}  // namespace

std::string chartSvg(const measure::ChartModel& chart, int width, int height) {
    const double plotWidth = width - kLeft - kRight, plotHeight = height - kTop - kBottom;
    // At the default width of 560 the plot is 480 wide, so half of time.max lands at 64 + 240 =
    // 304. A maximum of 0 would divide by zero; everything then falls on the left edge.
    auto x = [&](double seconds) { return kLeft + (chart.time.max > 0 ? seconds / chart.time.max : 0) * plotWidth; };
    // SVG's y grows downwards, hence the subtraction: at the default height of 360, rate 0 is at
    // 316 and rate.max at 28.
    auto y = [&](double rate) {
        return kTop + plotHeight - (chart.rate.max > 0 ? rate / chart.rate.max : 0) * plotHeight;
    };
    auto line = [&](double x1, double y1, double x2, double y2, const char* style) {
        return "<line x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" + number(x2) + "\" y2=\"" +
               number(y2) + "\" " + style + "/>\n";
    };
    // Only `words` is escaped. `extra` goes into the tag as it is, so it must be valid attributes
    // with a leading space.
    auto text = [&](double tx, double ty, const char* anchor, const std::string& words, const char* extra = "") {
        return "<text x=\"" + number(tx) + "\" y=\"" + number(ty) + "\" text-anchor=\"" + anchor + "\"" + extra + ">" +
               escaped(words) + "</text>\n";
    };

    // The viewBox equals the size, so coordinates are in the units of width and height. The font
    // names are in single quotes because the attribute around them uses double ones.
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                      std::to_string(width) + " " + std::to_string(height) + "\" font-family=\"" +
                      std::string(kFontFamilies) +
                      "\" font-size=\"11\">\n"
                      "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    // The stalls' bands, behind the grid and the lines.
    for (const measure::ChartSpan& stall : chart.stalls)
        svg += "<rect x=\"" + number(x(stall.fromSeconds)) + "\" y=\"" + number(kTop) + "\" width=\"" +
               number(x(stall.toSeconds) - x(stall.fromSeconds)) + "\" height=\"" + number(plotHeight) +
               "\" fill=\"#e8e8e8\"/>\n";
    for (const measure::ChartTick& tick : chart.time.ticks) {
        svg += line(x(tick.value), kTop, x(tick.value), kTop + plotHeight, "stroke=\"#e0e0e0\"");
        svg += text(x(tick.value), kTop + plotHeight + 14, "middle", tick.label);
    }
    for (const measure::ChartTick& tick : chart.rate.ticks) {
        svg += line(kLeft, y(tick.value), kLeft + plotWidth, y(tick.value), "stroke=\"#e0e0e0\"");
        svg += text(kLeft - 6, y(tick.value) + 4, "end", tick.label);
    }
    // The axes come after the grid, so a grey tick line at zero does not cover them.
    svg += line(kLeft, kTop, kLeft, kTop + plotHeight, "stroke=\"black\"");
    svg += line(kLeft, kTop + plotHeight, kLeft + plotWidth, kTop + plotHeight, "stroke=\"black\"");
    svg += text(kLeft + plotWidth / 2, height - 8, "middle", chart.time.title);
    // Turning about the text's own anchor point keeps the title in place, reading upwards.
    svg += text(14, kTop + plotHeight / 2, "middle", chart.rate.title,
                (" transform=\"rotate(-90 14 " + number(kTop + plotHeight / 2) + ")\"").c_str());
    if (!chart.rates.empty()) {
        svg += std::string("<polyline fill=\"none\" ") + kRateStroke + " points=\"";
        for (const measure::RatePoint& point : chart.rates)
            svg += number(x(point.seconds)) + "," + number(y(point.bitsPerSecond)) + " ";
        svg += "\"/>\n";
    }
    // Both ends share one rate, which makes the line level; drawn after the polyline, it stays
    // visible on top.
    for (const measure::ChartSegment& phase : chart.phases)
        svg += line(x(phase.fromSeconds), y(phase.bitsPerSecond), x(phase.toSeconds), y(phase.bitsPerSecond),
                    kPhaseStroke);
    // The legend, as the window's: a short stroke of each line drawn, then its name, the rate's
    // from the plot's left and the phases' from its middle.
    auto entry = [&](double at, const char* stroke, const std::string& name) {
        svg += line(at, kTop / 2, at + 18, kTop / 2, stroke);
        svg += text(at + 24, kTop / 2 + 4, "start", name);
    };
    if (!chart.rates.empty()) entry(kLeft, kRateStroke, chart.rateLine);
    // Decided by the name, not by whether there are phases.
    if (!chart.phaseLine.empty()) entry(kLeft + plotWidth / 2, kPhaseStroke, chart.phaseLine);
    return svg + "</svg>\n";
}

}  // namespace cli
