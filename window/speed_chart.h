#pragma once
// The chart of a copy's course: the core's chart model, drawn to the widget's present size, and
// behind it, where given and shown, an earlier copy's course as a grey line with its label.
// The widget only maps the models' values onto its area; how many ticks fit is all it decides.
#include <QColor>
#include <QWidget>
#include <vector>

#include "measure/course/chart_model.h"
#include "measure/course/phases.h"
#include "measure/course/course_point.h"

class SpeedChart : public QWidget {
    Q_OBJECT

public:
    explicit SpeedChart(QWidget* parent = nullptr);

    void setCourse(std::vector<measure::CoursePoint> course, measure::CourseAnalysis analysis);
    // The earlier course drawn behind, labelled `label` ("前回 (2026-12-20 21:15)"); an empty
    // course draws none.
    void setPrevious(const std::vector<measure::CoursePoint>& course, QString label);
    void setPreviousShown(bool shown);
    bool previousDrawn() const { return !model().earlier.empty(); }
    const QString& previousLabel() const { return previousLabel_; }

    // What the chart shows at its present size, the earlier course too where drawn.
    measure::ChartModel model() const;
    // Where the lines are drawn, and where the earlier course's label is: in a row of its own
    // above the plot, so that it never covers a line (empty where none is drawn).
    QRectF plotArea() const;
    QRectF previousLabelArea() const;

    QSize sizeHint() const override { return {540, 260}; }
    QSize minimumSizeHint() const override { return {300, 170}; }

    // Blue and orange: told apart also by most who confuse red and green.
    static inline const QColor kRateColour{0x15, 0x65, 0xc0};
    static inline const QColor kPhaseColour{0xef, 0x6c, 0x00};
    // Grey and translucent, so that a stall's band shows on light and dark backgrounds alike.
    static inline const QColor kStallColour{0x80, 0x80, 0x80, 0x40};
    // The earlier course: a grey apart from the stalls' bands, behind both lines.
    static inline const QColor kPreviousColour{0x9e, 0x9e, 0x9e};

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Margins {
        int left, top, right, bottom;
    };
    Margins margins(const measure::ChartModel* model) const;
    QRectF plotArea(const measure::ChartModel& chart) const;
    QRectF previousLabelArea(const measure::ChartModel& chart) const;
    std::pair<int, int> intervals() const;

    std::vector<measure::CoursePoint> course_;
    measure::CourseAnalysis analysis_;
    std::vector<measure::RatePoint> previousRates_;  // as its own chart draws it
    QString previousLabel_;
    bool previousShown_ = true;
};
