#pragma once
// The window "速度の推移": the course of the copy under way or of the last one, as a chart with
// its summary above and everything else the command line says of the run below it, each group
// as selectable text; the whole result copied as the command line prints it; two ways to keep
// the course (the chart as a picture, its points as CSV); and the history of runs, any of which
// it shows the same way. It follows the main window's copies: afresh when one starts, redrawn at
// each progress report, filled in when its record comes back.
#include <QDateTime>
#include <QImage>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "measure/course/course_point.h"
#include "measure/course/course_recorder.h"
#include "measure/history/history.h"
#include "measure/run/after_copy.h"
#include "measure/run/run_record.h"
#include "measure/run/transfer_run.h"
#include "measure/system/file_system.h"
#include "window/toolkit/controls.h"
#include "window/toolkit/file_dialogs.h"

class MeasureJobs;
class HistoryPanel;
class QCheckBox;
class QProgressBar;
class SpeedChart;

class DetailsWindow : public QWidget {
    Q_OBJECT

public:
    // A window of its own that `parent` owns; hidden until opened. It follows the runs of `jobs`,
    // runs the actions on a copy there, and reads the history through its thread; the drive the
    // history list is narrowed to is looked up through `files`.
    DetailsWindow(MeasureJobs& jobs, measure::FileSystem& files, QWidget* parent);

    TLabel* SummaryLabel;
    SpeedChart* Chart;
    // The last run on the same drives behind the course; whether a folder's files are copied one
    // at a time; whether the window's runs are kept.
    QCheckBox* PreviousCheck;
    QCheckBox* OneAtATimeCheck;
    QCheckBox* HistoryCheck;
    // Below the chart, in this order, each hidden while it has nothing to say: of a folder, what
    // its copy made (files, folders, links, what it skipped), its files per second and how many
    // of its files were in flight at once; the drive
    // behind each end ("転送元: …", "転送先: …") and how the copy compares with the earlier ones
    // on them; every note on what may flatter the number; each side alone and the verdict; the
    // copy read back.
    TLabel* TreeLabel;
    TLabel* DrivesLabel;
    TLabel* NotesLabel;
    TLabel* SidesLabel;
    TLabel* VerifiedLabel;
    // On the copy of the run shown: read it back, or measure each side alone beside it; with
    // their progress and the step under way, and the stop (of a copy under way too).
    TButton* VerifyButton;
    TButton* SidesButton;
    QProgressBar* ActionProgress;
    TLabel* ActionLabel;
    TButton* StopButton;
    TButton* CopyResultButton;
    TButton* SavePictureButton;
    TButton* SaveCsvButton;
    TSaveDialog* PictureDialog;
    TSaveDialog* CsvDialog;
    HistoryPanel* History;

    // Shows the window, or brings it to the front; the first time beside its owner.
    void open();
    // The main window grew over this one: it moves beside it again, where the window system
    // lets a program place its windows (X11; not Wayland).
    void ownerGrew();
    // Shows `course`: its chart, and its summary above; for the course of `ended`, a run that has
    // ended, with that run's analysis and its results' rate.
    void showCourse(std::vector<measure::CoursePoint> course, const measure::RunRecord* ended = nullptr);
    // A run's record once it came back from the copy of `paths`: its course and lines,
    // `comparison` with the earlier runs, `notes` (the record's and what the window adds),
    // `previous`, the last run on the same drives, drawn behind; `kept`, its number in the
    // history, which the actions on its copy add to.
    void showRun(const measure::RunRecord& record, const measure::TransferPaths& paths,
                 const std::vector<std::string>& comparison, const QStringList& notes,
                 std::optional<std::int64_t> previous, std::optional<std::int64_t> kept = std::nullopt);
    // A run from the history, as it was shown when it ran.
    void showStored(const measure::StoredRun& run);
    // The lines of the run shown, as the command line prints them; empty before the first.
    const QString& resultText() const { return resultText_; }

    // The chart as PNG, as it is shown; the course as CSV. False, with the system's reason, when
    // the file could not be written whole; a file that was there stays as it was then.
    bool savePicture(const QString& path, QString* error = nullptr) const;
    // The chart as saved: with the shown run's caption under it (its paths, size, rate, time and
    // drives), so that the picture says what it is of.
    QImage picture() const;
    const QStringList& pictureCaption() const { return caption_; }
    bool saveCsv(const QString& path, QString* error = nullptr) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setCaption(const measure::RunRecord& record, const std::string& source, const std::string& destination,
                    const QDateTime& at);
    QPoint besideOwner() const;
    void savePictureClick();
    void saveCsvClick();
    void copyResultClick();
    void copyShortcut();
    void copyStarting();
    void actionStarting();
    void showProgress(const measure::CourseRecorder::Snapshot& progress);
    void jobEnded();
    void actOnCopy(bool verify);
    void actionEnded(const measure::RunRecord& found);
    void enableActions();
    void showLines(const measure::RunRecord& record, const std::vector<std::string>& comparison,
                   const QStringList& notes);
    void showPrevious(std::optional<std::int64_t> previous);
    void drawPrevious(const std::optional<measure::StoredRun>& run);

    using Writer = bool (DetailsWindow::*)(const QString&, QString*) const;
    void save(TSaveDialog& dialog, const QString& extension, Writer write);

    // The run whose details are shown, as the actions on its copy need it.
    struct ShownRun {
        measure::RunRecord record;
        std::vector<std::string> comparison;
        QStringList notes;
        std::optional<measure::KeptCopy> copy;
        measure::TransferEnds held;  // what its run held, or an action opened
        std::optional<std::int64_t> kept;
    };

    MeasureJobs& jobs_;
    std::optional<ShownRun> shown_;
    QStringList caption_;
    unsigned shownCount_ = 0;  // runs shown so far: the last run behind only the last one
    std::vector<measure::CoursePoint> course_;
    bool courseOfTree_ = false;  // a folder's course: its CSV has the files column
    QDateTime runStarted_;
    QString resultText_;
    bool copying_ = false;
    bool busy_ = false;  // a job is under way: from its start to its end
    bool opened_ = false;
};
