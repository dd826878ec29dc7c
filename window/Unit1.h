#pragma once
// The main window: two path boxes with their browse buttons, the start button, the results and
// the button that opens the chart of the copy's course.
// The handlers only pass on to the measurement core, which decides everything; a run is prepared
// and measured on the jobs' thread, and kept on the history's, while the window stays live and
// shows how far it got; the question and the record come back to slots that show them.
#include "measure/run/run_record.h"
#include "measure/run/transfer_run.h"
#include "measure/system/file_system.h"
#include "measure/system/posix_file_system.h"
#include "measure/system/steady_clock.h"
#include "ui_Unit1.h"
#include "window/measure_jobs.h"
#include "window/details_window.h"
#include "window/source_sizing.h"
#include "window/toolkit/controls.h"
#include "window/toolkit/file_dialogs.h"
#include "window/toolkit/tform.h"

class QAction;
class QMenu;
class QMessageBox;

class TForm1 : public TForm, public Ui::TForm1 {
    Q_OBJECT

public:
    // Edit1, Button1, Edit2, Button2, Label1, Label2, GroupBox1, Label3 to Label8, Button3 and
    // Button4 come from the layout.
    // The source's browse button opens SourceMenu: a file (OpenDialog1) or a folder (FolderDialog1).
    QMenu* SourceMenu;
    QAction* ChooseFileAction;
    QAction* ChooseFolderAction;
    TOpenDialog* OpenDialog1;
    TFolderDialog* FolderDialog1;
    TSaveDialog* SaveDialog1;
    // The destination's browse button for a folder source: the folder the copy is made in.
    TFolderDialog* DestinationFolderDialog;
    // Between the start button and the results; shown only while a copy runs.
    TProgressBar* ProgressBar1;
    // Under the results after a run, one label to each note on what may flatter its number,
    // whole, wrapped to the results' width; the window grows to hold them. None without notes.
    QList<TLabel*> NoteLabels;
    // "速度の推移": made when first needed (by Button4, or as the first copy starts), then kept;
    // closed with the form. None before then.
    DetailsWindow* CourseWindow = nullptr;
    // The size of the source last chosen, as Label4 shows it; a run shows the size of what it
    // copied, and every rate is of that.
    double SourceFileSize = 0;

    // `atOnce`: the window is on the screen before its controls are built (the program's start);
    // `whenAsked`: by show(), as any widget.
    enum class Showing { whenAsked, atOnce };
    // The file system and clock default to the real ones; tests pass their own.
    explicit TForm1(measure::FileSystem* files = nullptr, measure::Clock* clock = nullptr, QWidget* parent = nullptr,
                    Showing showing = Showing::whenAsked);

public slots:
    void Button1Click();
    void Button2Click();

public:
    // The source chosen through the menu or dropped on its box: its size is looked up beside the
    // window ("計算中…" meanwhile), and shown as it answers (SourceSized), a folder's with its count.
    void ChooseFileClick();
    void ChooseFolderClick();
    void WriteFileSize(const QString& path);
    void ChooseDestinationFolder(const QString& folder);
    // The details window, made now where it was not yet.
    DetailsWindow* courseWindow();

public slots:
    void Button3Click();
    void Button4Click();
    // A stop signal (SIGINT, SIGTERM, SIGHUP and every other of measure/system/stop_signals.h): the
    // program ends with 128 + signo, a copy under way stopped first.
    void SignalReceived(int signo);

signals:
    // A press of the start button has been answered: its run's results and boxes are shown (at
    // once for a run that ended before its copy).
    void runShown();

public:
    // Label4, Label6 and Label8, each fitted to its new text.
    void setSizeText(const std::string& text);
    void setTimeText(const std::string& text);
    void setRateText(const std::string& text);
    // The question the run asks before an existing destination is replaced, while it is open.
    QMessageBox* OverwriteBox = nullptr;
    // The window's jobs: its runs, the actions on their copies, the history.
    MeasureJobs& jobs() { return jobs_; }
    // The lookups of the chosen source's size.
    SourceSizing& sizing() { return sizing_; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QWidget*> pathControls() const;
    void CopyStarting();
    void lockInputs();
    void CopyProgress(const measure::CourseRecorder::Snapshot& progress);
    void CopyEnded();
    void SourceSized(const measure::ChosenSize& chosen);
    void stopSizing();
    void AskOverwrite(const QString& text);
    void RunPrepared(std::uint64_t sourceBytes, const std::optional<measure::TreeCounts>& tree);
    void RunEnded(const measure::RunRecord& record);
    void RunKept(const measure::RunRecord& record, const measure::Kept& kept);
    void JobFailed(const QString& what);
    void JobEnded();
    void JobLeftWaiting(const QStringList& hiddenPaths);
    void showRun(const measure::RunRecord& record, const measure::Kept& kept, const QStringList& notes);
    void showRecord(const measure::RunRecord& record);
    void setStartButtonEnabled(bool enabled);
    void showError(const std::string& text, const std::string& detail = {});
    void endProgram(int status);
    void showNotes(const QStringList& notes);
    void showDrives(const measure::RunRecord& record);
    void fitNotes();
    void fitResults();

    measure::PosixFileSystem posixFiles_;
    measure::SteadyClock steadyClock_;
    measure::FileSystem& files_;
    measure::Clock& clock_;
    bool startHadFocus_ = false;
    MeasureJobs jobs_;
    SourceSizing sizing_;
    QString sizeBefore_;  // Label4's text before the lookup under way, shown again where it fails
    QWidget* inputFocus_ = nullptr;
    bool ending_ = false;
    int exitStatus_ = 0;
    // The paths of the run under way; whether one is, from the start button until it is shown,
    // as against an action on a copy.
    measure::TransferPaths runPaths_;
    bool runUnderWay_ = false;
    bool iconSet_ = false;
};

extern TForm1* Form1;

// The stop signals end the program through this window, for as long as it exists.
void endOnSignals(TForm1& form);
