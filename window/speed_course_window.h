#pragma once
// The window "速度の推移": the course of the copy under way or of the last one, as a chart with
// its summary above, and two ways to keep it: the chart as a picture, the course's points as CSV.
// It follows the main window's copies: afresh when one starts, redrawn at each progress report.
#include <QDateTime>
#include <QWidget>
#include <vector>

#include "measure/course/course_point.h"
#include "window/toolkit/controls.h"
#include "window/toolkit/file_dialogs.h"

class CopyWorker;
class SpeedChart;

class SpeedCourseWindow : public QWidget {
    Q_OBJECT

public:
    // A window of its own that `parent` owns; hidden until opened.
    SpeedCourseWindow(const CopyWorker& worker, QWidget* parent);

    TLabel* SummaryLabel;
    // Below the chart: every note on what may flatter the last run's number, one a line; hidden
    // without notes.
    TLabel* NotesLabel;
    // Between the chart and the notes: the drive behind each end of the last run, a line each
    // ("転送元: …", "転送先: …"), then how the copy compares with the earlier ones on them;
    // hidden until a run has looked at them.
    TLabel* DrivesLabel;
    SpeedChart* Chart;
    TButton* SavePictureButton;
    TButton* SaveCsvButton;
    TSaveDialog* PictureDialog;
    TSaveDialog* CsvDialog;

    // Shows the window, or brings it to the front; the first time beside its owner.
    void open();
    // Shows `course`: its chart, and its summary above.
    void showCourse(std::vector<measure::CoursePoint> course);
    void showNotes(const QStringList& notes);
    void showDrives(const QStringList& lines);

    // The chart as PNG, as it is shown; the course as CSV. False, with the system's reason, when
    // the file could not be written whole; a file that was there stays as it was then.
    bool savePicture(const QString& path, QString* error = nullptr) const;
    bool saveCsv(const QString& path, QString* error = nullptr) const;

private:
    void savePictureClick();
    void saveCsvClick();
    void copyStarting();
    void copyProgress();
    void copyEnded();

    using Writer = bool (SpeedCourseWindow::*)(const QString&, QString*) const;
    void save(TSaveDialog& dialog, const QString& extension, Writer write);

    const CopyWorker& worker_;
    std::vector<measure::CoursePoint> course_;
    QDateTime runStarted_;
    bool copying_ = false;
    bool opened_ = false;
};
