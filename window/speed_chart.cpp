#include "window/speed_chart.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {

// The least room for each tick's step, so that labels like "3,500" never touch.
constexpr int kTimeTickSpacing = 70;
constexpr int kRateTickSpacing = 36;
constexpr int kTickLength = 4;
constexpr int kGap = 6;

QString shown(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

SpeedChart::SpeedChart(QWidget* parent) : QWidget(parent) {
    // Qt fills the widget with the palette's Base colour before paintEvent() runs, so the painting
    // starts on a clean area that follows the theme.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void SpeedChart::setCourse(std::vector<measure::CoursePoint> course, measure::CourseAnalysis analysis) {
    course_ = std::move(course);
    analysis_ = std::move(analysis);
    update();
}

// Room for the titles and the legend above, the time's labels and title below, the rate's labels
// to the left, and half the last time label to the right. Without a model, room for typical labels.
SpeedChart::Margins SpeedChart::margins(const measure::ChartModel* model) const {
    const QFontMetrics metrics = fontMetrics();
    int rateLabels = metrics.horizontalAdvance(QStringLiteral("0,000"));
    int lastTimeLabel = metrics.horizontalAdvance(QStringLiteral("00"));
    if (model) {
        for (const measure::ChartTick& tick : model->rate.ticks)
            rateLabels = std::max(rateLabels, metrics.horizontalAdvance(shown(tick.label)));
        if (!model->time.ticks.empty())
            lastTimeLabel = metrics.horizontalAdvance(shown(model->time.ticks.back().label));
    }
    const int line = metrics.height();
    // The earlier course's label has a row of its own under the titles'.
    const int earlierRow = model && !model->earlier.empty() ? line + kGap : 0;
    return {kGap + rateLabels + kGap + kTickLength, kGap + line + kGap + earlierRow, kGap + lastTimeLabel / 2 + kGap,
            kTickLength + 2 + line + kGap + line + kGap};
}

QRectF SpeedChart::plotArea(const measure::ChartModel& chart) const {
    const Margins room = margins(&chart);
    return QRectF(rect()).adjusted(room.left, room.top, -room.right, -room.bottom);
}

QRectF SpeedChart::plotArea() const { return plotArea(model()); }

// At the right of its row, under the legend: a stroke of the earlier line before it.
QRectF SpeedChart::previousLabelArea(const measure::ChartModel& chart) const {
    if (chart.empty() || chart.earlier.empty()) return {};
    const QFontMetrics metrics = fontMetrics();
    const double width = metrics.horizontalAdvance(previousLabel_) + 1;
    const QRectF plot = plotArea(chart);
    return {plot.right() - width, double(kGap + metrics.height() + kGap), width, double(metrics.height())};
}

QRectF SpeedChart::previousLabelArea() const { return previousLabelArea(model()); }

void SpeedChart::setPrevious(const std::vector<measure::CoursePoint>& course, QString label) {
    previousRates_ = measure::chartRates(course);
    previousLabel_ = std::move(label);
    update();
}

void SpeedChart::setPreviousShown(bool shown) {
    previousShown_ = shown;
    update();
}

// How many steps of each axis fit the plot.
std::pair<int, int> SpeedChart::intervals() const {
    // No model is passed because none exists yet: model() needs these counts to build one.
    const Margins room = margins(nullptr);
    const int plotWidth = width() - room.left - room.right;
    const int plotHeight = height() - room.top - room.bottom;
    // A plot 469 wide and 182 high gives 469 / 70 = 6 time steps and 182 / 36 = 5 rate steps. The
    // floor of 2 also holds when the widget is smaller than its margins and the division gives
    // zero or less.
    return {std::max(2, plotWidth / kTimeTickSpacing), std::max(2, plotHeight / kRateTickSpacing)};
}

measure::ChartModel SpeedChart::model() const {
    const auto [timeIntervals, rateIntervals] = intervals();
    measure::ChartModel chart = measure::anyLengthChartModel(course_, analysis_, timeIntervals, rateIntervals);
    if (previousShown_) measure::drawBehind(chart, previousRates_, timeIntervals);
    return chart;
}

void SpeedChart::paintEvent(QPaintEvent*) {
    const measure::ChartModel chart = model();
    const QRectF plot = plotArea(chart);
    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height();
    QPainter painter(this);
    const QColor text = palette().color(QPalette::Text);
    QColor grid = text;
    grid.setAlpha(40);

    // The titles: the rate's over its labels, the time's centred under its own.
    painter.setPen(text);
    painter.drawText(QRectF(kGap, kGap, plot.right(), line), Qt::AlignLeft | Qt::AlignVCenter, shown(chart.rate.title));
    painter.drawText(QRectF(plot.left(), height() - kGap - line, plot.width(), line), Qt::AlignCenter,
                     shown(chart.time.title));

    auto x = [&](double seconds) { return plot.left() + seconds / chart.time.max * plot.width(); };
    auto y = [&](double bitsPerSecond) { return plot.bottom() - bitsPerSecond / chart.rate.max * plot.height(); };
    if (!chart.empty()) {
        for (const measure::ChartTick& tick : chart.time.ticks) {
            const double at = x(tick.value);
            painter.setPen(grid);
            painter.drawLine(QPointF(at, plot.top()), QPointF(at, plot.bottom()));
            painter.setPen(text);
            painter.drawLine(QPointF(at, plot.bottom()), QPointF(at, plot.bottom() + kTickLength));
            painter.drawText(QRectF(at - 50, plot.bottom() + kTickLength + 2, 100, line), Qt::AlignCenter,
                             shown(tick.label));
        }
        for (const measure::ChartTick& tick : chart.rate.ticks) {
            const double at = y(tick.value);
            painter.setPen(grid);
            painter.drawLine(QPointF(plot.left(), at), QPointF(plot.right(), at));
            painter.setPen(text);
            painter.drawLine(QPointF(plot.left() - kTickLength, at), QPointF(plot.left(), at));
            painter.drawText(QRectF(0, at - line / 2.0, plot.left() - kTickLength - kGap, line),
                             Qt::AlignRight | Qt::AlignVCenter, shown(tick.label));
        }
    }
    painter.setPen(text);
    painter.drawRect(plot);
    if (chart.empty()) return;

    painter.save();
    painter.setClipRect(plot);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool previous = !chart.earlier.empty();
    if (previous) {  // behind everything of the copy's own
        QPolygonF earlier;
        for (const measure::RatePoint& p : chart.earlier) earlier << QPointF(x(p.seconds), y(p.bitsPerSecond));
        painter.setPen(QPen(kPreviousColour, 1.5));
        painter.drawPolyline(earlier);
    }
    // The stalls' bands behind both lines.
    for (const measure::ChartSpan& stall : chart.stalls)
        painter.fillRect(QRectF(QPointF(x(stall.fromSeconds), plot.top()), QPointF(x(stall.toSeconds), plot.bottom())),
                         kStallColour);
    // The phases' levels under the measured line, which they must not hide.
    painter.setPen(QPen(kPhaseColour, 3, Qt::SolidLine, Qt::FlatCap));
    for (const measure::ChartSegment& phase : chart.phases)
        painter.drawLine(QPointF(x(phase.fromSeconds), y(phase.bitsPerSecond)),
                         QPointF(x(phase.toSeconds), y(phase.bitsPerSecond)));
    QPolygonF rates;
    for (const measure::RatePoint& p : chart.rates) rates << QPointF(x(p.seconds), y(p.bitsPerSecond));
    painter.setPen(QPen(kRateColour, 1.5));
    painter.drawPolyline(rates);
    painter.restore();

    // The earlier course's label, in its row above the plot.
    if (previous) {
        const int sample = 18;
        const QRectF label = previousLabelArea(chart);
        painter.setPen(QPen(kPreviousColour, 1.5));
        painter.drawLine(QPointF(label.left() - kGap - sample, label.center().y()),
                         QPointF(label.left() - kGap, label.center().y()));
        painter.setPen(text);
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, previousLabel_);
    }

    // The legend, at the right in the titles' row, where the rate's title leaves room for it: a
    // short stroke of each line drawn, then its name.
    const int sample = 18;
    const QString phaseName = shown(chart.phaseLine), rateName = shown(chart.rateLine);
    const bool phases = !phaseName.isEmpty();
    const double phaseAt = plot.right() - metrics.horizontalAdvance(phaseName);
    const double rateAt = (phases ? phaseAt - 3 * kGap - sample : plot.right()) - metrics.horizontalAdvance(rateName);
    if (rateAt - kGap - sample < kGap + metrics.horizontalAdvance(shown(chart.rate.title)) + 2 * kGap) return;
    const double middle = kGap + line / 2.0;
    auto entry = [&](const QString& name, const QPen& pen, double at) {
        painter.setPen(pen);
        painter.drawLine(QPointF(at - kGap - sample, middle), QPointF(at - kGap, middle));
        painter.setPen(text);
        painter.drawText(QRectF(at, kGap, metrics.horizontalAdvance(name) + 1, line), Qt::AlignLeft | Qt::AlignVCenter,
                         name);
    };
    entry(rateName, QPen(kRateColour, 1.5), rateAt);
    if (phases) entry(phaseName, QPen(kPhaseColour, 3, Qt::SolidLine, Qt::FlatCap), phaseAt);
}
