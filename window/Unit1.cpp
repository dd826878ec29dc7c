#include "window/Unit1.h"

#include <QAction>
#include <QCloseEvent>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>
#include <string>
#include <utility>

#include <unistd.h>

#include "measure/history/history_file.h"
#include "measure/report/record_texts.h"
#include "measure/run/source_size.h"
#include "measure/run/transfer_run.h"
#include "measure/system/stop_signals.h"
#include "measure/text/amount_text.h"
#include "measure/text/error_reason.h"
#include "measure/text/messages.h"
#include "measure/text/separators.h"
#include "window/course_texts.h"
#include "window/program_settings.h"
#include "window/toolkit/message_boxes.h"
#include "window/toolkit/path_drop.h"
#include "window/toolkit/unix_signals.h"

TForm1* Form1 = nullptr;

// The layout's icon is compiled into this library; a static library must ask for it by name.
static void loadResources() { Q_INIT_RESOURCE(resources); }

namespace {

// Paths go to the system as the bytes Qt would use for them.
std::string pathBytes(const QString& text) { return QFile::encodeName(text).toStdString(); }

QString shown(const std::string& text) { return QString::fromStdString(text); }

// A failure that nothing below caught is shown with its own text, and the window goes on.
// Caught here, inside the handler: an exception must not unwind through Qt's event dispatch.
template <typename Action>
void guarded(Action action) {
    try {
        action();
    } catch (const std::exception& failure) {
        toolkit::showErrorBox(QString::fromStdString(measure::errorReason(failure)));
    }
}

}  // namespace

TForm1::TForm1(measure::FileSystem* files, measure::Clock* clock, QWidget* parent, Showing showing)
    // The layout's pointers start as null: a resize may come before setupUi() has made them.
    : TForm(parent),
      Ui::TForm1(),
      files_(files ? *files : posixFiles_),
      clock_(clock ? *clock : steadyClock_),
      jobs_(files_, clock_, measure::defaultHistoryPath()),
      sizing_(files_) {
    loadResources();
    if (showing == Showing::atOnce) showFrame(QStringLiteral(":/Unit1.ui"));
    setupUi(this);  // builds the controls from the layout and binds the buttons to the handlers
    SourceMenu = new QMenu(Button1);
    SourceMenu->setObjectName(QStringLiteral("SourceMenu"));
    ChooseFileAction =
        SourceMenu->addAction(QString::fromUtf8(coursetexts::kChooseFile), this, &TForm1::ChooseFileClick);
    ChooseFolderAction =
        SourceMenu->addAction(QString::fromUtf8(coursetexts::kChooseFolder), this, &TForm1::ChooseFolderClick);
    OpenDialog1 = new TOpenDialog(this);
    FolderDialog1 = new TFolderDialog(this);
    SaveDialog1 = new TSaveDialog(this);
    DestinationFolderDialog = new TFolderDialog(this);
    connect(new toolkit::PathDrop(Edit1), &toolkit::PathDrop::dropped, this,
            [this](const QString& path) { guarded([this, &path] { WriteFileSize(path); }); });
    connect(&sizing_, &SourceSizing::found, this, &TForm1::SourceSized);
    // In the free strip above the results, as wide as they are; the window at rest has none.
    ProgressBar1 = new TProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(16, 153, 240, 6);
    ProgressBar1->setProperty("anchors", QStringLiteral("left,top,right"));
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    connect(&jobs_, &MeasureJobs::runQuestion, this, &TForm1::AskOverwrite);
    connect(&jobs_, &MeasureJobs::runPrepared, this, &TForm1::RunPrepared);
    connect(&jobs_, &MeasureJobs::runProgress, this, &TForm1::CopyProgress);
    connect(&jobs_, &MeasureJobs::runFinished, this, &TForm1::RunEnded);
    connect(&jobs_, &MeasureJobs::runKept, this, &TForm1::RunKept);
    // An action on the copy from the details window, which shows what it found; the paths and
    // the start button wait for it as for a copy.
    for (auto started : {&MeasureJobs::verifyStarted, &MeasureJobs::sidesStarted})
        connect(&jobs_, started, this, &TForm1::CopyStarting);
    connect(&jobs_, &MeasureJobs::jobFailed, this, &TForm1::JobFailed);
    connect(&jobs_, &MeasureJobs::jobEnded, this, &TForm1::JobEnded);
    connect(&jobs_, &MeasureJobs::jobLeftWaiting, this, &TForm1::JobLeftWaiting);
    formCreated();
    showControls();
}

// After the form's own controls are laid out and given its font, which it then takes.
DetailsWindow* TForm1::courseWindow() {
    if (!CourseWindow) CourseWindow = new DetailsWindow(jobs_, files_, this);
    return CourseWindow;
}

// The icon once the window is painted: reading it loads the image plugins, which the first
// paint does not need (a call queued at the show would still run before it).
void TForm1::paintEvent(QPaintEvent* event) {
    TForm::paintEvent(event);
    if (std::exchange(iconSet_, true)) return;
    QTimer::singleShot(0, this, [this] {
        const QIcon icon(QStringLiteral(":/MAINICON.png"));
        setWindowIcon(icon);
        QApplication::setWindowIcon(icon);
    });
}

// Under the button, as a menu button's; it does not wait for the choice.
void TForm1::Button1Click() { SourceMenu->popup(Button1->mapToGlobal(QPoint(0, Button1->height()))); }

void TForm1::ChooseFileClick() {
    guarded([this] {
        if (!OpenDialog1->Execute()) return;
        Edit1->setText(OpenDialog1->FileName);
        WriteFileSize(OpenDialog1->FileName);
    });
}

void TForm1::ChooseFolderClick() {
    guarded([this] {
        if (!FolderDialog1->Execute()) return;
        Edit1->setText(FolderDialog1->FileName);
        WriteFileSize(FolderDialog1->FileName);
    });
}

// The destination's dialog opens where the copy would go: in the folder the box names, or in the
// folder of the file it names, or, with the box empty, where the last one was chosen while it is
// still there (a drive that was removed is not), else in the source's folder; the name it
// proposes is the source's own, as a copy into a folder gets.
// For a folder source it chooses the folder the copy is made in, under the source's name.
void TForm1::Button2Click() {
    guarded([this] {
        const QFileInfo source(Edit1->text()), destination(Edit2->text());
        QString folder = Edit2->text().isEmpty() ? settings::lastDestinationFolder()
                         : destination.isDir()   ? destination.absoluteFilePath()
                                                 : destination.absolutePath();
        if (Edit2->text().isEmpty() && !folder.isEmpty() && !QFileInfo(folder).isDir()) folder.clear();
        if (folder.isEmpty() && !Edit1->text().isEmpty()) folder = source.absolutePath();
        if (!Edit1->text().isEmpty() && source.isDir()) {
            ChooseDestinationFolder(folder);
            return;
        }
        SaveDialog1->StartFolder = folder;
        SaveDialog1->FileName = source.fileName().isEmpty() ? QString() : QDir(folder).filePath(source.fileName());
        if (!SaveDialog1->Execute()) return;
        Edit2->setText(SaveDialog1->FileName);
        settings::setLastDestinationFolder(QFileInfo(SaveDialog1->FileName).absolutePath());
    });
}

void TForm1::ChooseDestinationFolder(const QString& folder) {
    DestinationFolderDialog->StartFolder = folder;
    DestinationFolderDialog->FileName.clear();
    if (!DestinationFolderDialog->Execute()) return;
    Edit2->setText(DestinationFolderDialog->FileName);
    settings::setLastDestinationFolder(DestinationFolderDialog->FileName);
}

void TForm1::WriteFileSize(const QString& path) {
    if (!sizing_.busy()) sizeBefore_ = Label4->text();
    sizing_.lookUp(pathBytes(path));
    setSizeText(coursetexts::kSizing);
}

// A size that cannot be found leaves the label as it was before, and says why.
void TForm1::SourceSized(const measure::ChosenSize& chosen) {
    guarded([this, &chosen] {
        if (chosen.error) {
            setSizeText(sizeBefore_.toStdString());
            return showError(chosen.error);
        }
        SourceFileSize = double(*chosen.bytes);
        setSizeText(measure::sizeBeforeCopy(*chosen.bytes, chosen.tree));
    });
}

// A run looks up what it copies itself, and shows that: a lookup still under way is let go.
void TForm1::stopSizing() {
    if (!sizing_.busy()) return;
    sizing_.drop();
    setSizeText(sizeBefore_.toStdString());
}

// Hands the run to the jobs and returns: it is prepared beside the window, which shows its
// question (AskOverwrite) and its record (RunEnded) when they come.
void TForm1::Button3Click() {
    if (jobs_.running() || jobs_.asking()) return;  // one run at a time
    guarded([this] {
        runPaths_ = {pathBytes(Edit1->text()), pathBytes(Edit2->text())};
        stopSizing();
        lockInputs();    // from the click on: the run is prepared beside the window
        courseWindow();  // follows the copy from its start
        runUnderWay_ = true;
        jobs_.run(runPaths_, settings::historyRecorded(), {.oneAtATime = settings::oneAtATime()});
    });
}

// Window-modal and open: the window's event loop goes on while the user thinks; the answer goes
// back to the jobs, which delete and copy beside it.
void TForm1::AskOverwrite(const QString& text) {
    if (ending_) return jobs_.answer(measure::Answer::No);
    OverwriteBox = toolkit::openOverwriteBox(text, this, [this](measure::Answer answer) {
        OverwriteBox = nullptr;
        jobs_.answer(ending_ ? measure::Answer::No : answer);
    });
}

void TForm1::RunPrepared(std::uint64_t sourceBytes, const std::optional<measure::TreeCounts>& tree) {
    setSizeText(measure::sizeBeforeCopy(sourceBytes, tree));
    SourceFileSize = double(sourceBytes);
    CopyStarting();
}

// The record at once; what the history makes of it follows (RunKept).
void TForm1::RunEnded(const measure::RunRecord& record) {
    guarded([this, &record] {
        showRecord(record);
        showDrives(record);
        if (!record.measurement) return;
        QStringList notes;
        for (const measure::RunNote& note : record.notes) notes << shown(note.text);
        showRun(record, {}, notes);
    });
}

// Kept, unless the user turned the history off; a history that cannot be written is one more
// note, and nothing else.
void TForm1::RunKept(const measure::RunRecord& record, const measure::Kept& kept) {
    guarded([this, &record, &kept] {
        if (!record.measurement && !kept.sayError) return;
        QStringList notes;
        for (const measure::RunNote& note : record.notes) notes << shown(note.text);
        if (kept.sayError) notes << shown(measure::historyNote(kept));
        if (record.measurement && (kept.comparison || kept.id || kept.sayError))
            showRun(record, kept, notes);
        else if (kept.sayError)
            showNotes(notes);
    });
    runUnderWay_ = false;
    emit runShown();
}

void TForm1::showRun(const measure::RunRecord& record, const measure::Kept& kept, const QStringList& notes) {
    showNotes(notes);
    const std::optional<measure::StoredRun>& previous = kept.comparison ? kept.comparison->previous : std::nullopt;
    courseWindow()->showRun(record, runPaths_,
                            kept.comparison ? measure::comparisonLines(*kept.comparison) : std::vector<std::string>{},
                            notes, previous ? std::optional(previous->id) : std::nullopt, kept.id);
}

// A failure that nothing below caught, thrown on the task's thread: shown with its own text.
void TForm1::JobFailed(const QString& what) {
    if (!ending_) toolkit::showErrorBox(what);
    if (!std::exchange(runUnderWay_, false)) return;
    emit runShown();
}

// A stop the job did not answer: it waits on a file system that stopped answering and is left
// there (MeasureJobs), while the window goes on. Said as the command line says it, in the box's
// detail: the process that waits, how that ends, and the hidden names that may remain.
void TForm1::JobLeftWaiting(const QStringList& hiddenPaths) {
    std::string detail = measure::messages::kLeftWaitingProcess + std::to_string(::getpid()) + "\n" +
                         measure::messages::kLeftWaitingEnds;
    for (const QString& hidden : hiddenPaths)
        detail += "\n" + (measure::messages::kHiddenMayRemain + hidden.toStdString());
    showError(measure::messages::kCopyLeftWaiting, detail);
    if (!std::exchange(runUnderWay_, false)) return;
    emit runShown();
}

// The start button and the paths come back after every job; the program ends here where asked
// to during one.
void TForm1::JobEnded() {
    CopyEnded();
    setStartButtonEnabled(true);
    if (ending_) endProgram(exitStatus_);
}

// The record on the results and in its boxes: the texts first, then the error box, then the note.
void TForm1::showRecord(const measure::RunRecord& record) {
    const measure::ResultTexts texts = measure::resultTexts(record);
    if (texts.size) {
        setSizeText(*texts.size);
        SourceFileSize = double(record.bytes());
    }
    if (texts.time || texts.cleared) setTimeText(texts.time.value_or(""));
    if (texts.rate || texts.cleared) setRateText(texts.rate.value_or(""));
    if (const auto box = measure::errorBox(record)) showError(box->text, box->detail);
    if (const auto note = measure::noteAfter(record)) showError(*note);
}

// Made after the layout's labels were fitted to their texts and spaced: these wrap instead.
void TForm1::showNotes(const QStringList& notes) {
    qDeleteAll(NoteLabels);
    NoteLabels.clear();
    for (const QString& note : notes) {
        auto* label = new TLabel(note, this);
        label->setObjectName(QStringLiteral("NoteLabel%1").arg(NoteLabels.size() + 1));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFont(font());
        label->setToolTip(note);
        NoteLabels << label;
    }
    fitNotes();
    for (TLabel* label : std::as_const(NoteLabels)) label->show();
}

// Each path box's tooltip names the drive behind it once a run has looked; the details window
// says both, as the command line does.
void TForm1::showDrives(const measure::RunRecord& record) {
    const std::pair<const std::optional<measure::DriveEnd>&, TEdit*> ends[] = {
        {record.sourceDrive, Edit1},
        {record.destinationDrive, Edit2},
    };
    for (const auto& [end, box] : ends)
        if (end) box->setToolTip(shown(measure::driveText(*end)));
}

// Under the results, each note half a line below what is above it (a wrapped note stays apart
// from the next) and as tall as its lines; the window grows by what they take, and keeps its
// margin under the last.
void TForm1::fitNotes() {
    const QRect results = GroupBox1->geometry();
    const int gap = fontMetrics().height() / 2;
    int bottom = results.bottom() + 1;
    for (TLabel* label : std::as_const(NoteLabels)) {
        label->setGeometry(results.x(), bottom + gap, results.width(), label->heightForWidth(results.width()));
        bottom = label->geometry().bottom() + 1;
    }
    setAddedHeight(bottom - (results.bottom() + 1));
}

// A value wider than the results' box has room for (a folder's count and bytes) widens the window
// by what it needs at its least width, keeping the captions' margin on its right; the window is
// back to the layout's width once the values fit it again.
void TForm1::fitResults() {
    int right = 0;
    for (TLabel* value : {Label4, Label6, Label8}) right = std::max(right, value->geometry().right() + 1);
    const int leastRoom = GroupBox1->width() - (width() - (minimumWidth() - addedWidth())) - Label3->x();
    setAddedWidth(std::max(0, right - leastRoom));
}

void TForm1::resizeEvent(QResizeEvent* event) {
    TForm::resizeEvent(event);  // the notes rewrap to the results' new width
    if (GroupBox1) fitNotes();
    if (CourseWindow) CourseWindow->ownerGrew();
}

void TForm1::Button4Click() { courseWindow()->open(); }

void TForm1::SignalReceived(int signo) { endProgram(measure::signalExitStatus(signo)); }

void endOnSignals(TForm1& form) {
    auto* handling = new toolkit::UnixSignals(&form);
    QObject::connect(handling, &toolkit::UnixSignals::received, &form, &TForm1::SignalReceived);
}

// The boxes and browse buttons: nothing may change the paths or the source's size under a running copy.
QList<QWidget*> TForm1::pathControls() const { return {Edit1, Button1, Edit2, Button2}; }

// The start button and the paths, until the job ends (CopyEnded gives them back).
void TForm1::lockInputs() {
    setStartButtonEnabled(false);
    inputFocus_ = focusWidget();
    for (QWidget* input : pathControls()) input->setEnabled(false);
}

void TForm1::CopyStarting() {
    // A run has locked the inputs at its click already; an action on its copy locks them here.
    if (!runUnderWay_) lockInputs();
    showNotes({});  // a new copy: the last run's notes go, and the window back to its height
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    Button4->setEnabled(true);  // the chart follows the copy as it goes
    repaint();                  // what the run has set so far is on the screen before the first byte moves
}

void TForm1::CopyProgress(const measure::CourseRecorder::Snapshot& progress) {
    setTimeText(measure::timeText(progress.seconds));
    setRateText(measure::rateText(progress.liveBitsPerSecond()));
    ProgressBar1->setValue(progress.total ? int(progress.done * 1000 / progress.total) : 0);
}

void TForm1::CopyEnded() {
    ProgressBar1->hide();
    if (runUnderWay_) Button4->setEnabled(!jobs_.recorder().course().empty());
    for (QWidget* input : pathControls()) {
        input->setEnabled(true);
        if (input == inputFocus_) input->setFocus();
    }
}

// At once, or during a copy once the copy has stopped and its partial file is gone (RunEnded
// comes back here). The first reason to end is the one the program ends with.
void TForm1::endProgram(int status) {
    if (!ending_) exitStatus_ = status;
    ending_ = true;
    jobs_.requestStop();
    if (!jobs_.running()) QCoreApplication::exit(exitStatus_);
}

void TForm1::setSizeText(const std::string& text) {
    Label4->setText(shown(text));
    fitToText(Label4);
    fitResults();
}

void TForm1::setTimeText(const std::string& text) {
    Label6->setText(shown(text));
    fitToText(Label6);
    fitResults();
}

void TForm1::setRateText(const std::string& text) {
    Label8->setText(shown(text));
    fitToText(Label8);
    fitResults();
}

void TForm1::setStartButtonEnabled(bool enabled) {
    // Disabling the focused button passes the focus on; it comes back once the copy is done.
    if (!enabled) startHadFocus_ = Button3->hasFocus();
    Button3->setEnabled(enabled);
    if (enabled && startHadFocus_) Button3->setFocus();
}

// Once the program is ending, no box opens to hold it up.
void TForm1::showError(const std::string& text, const std::string& detail) {
    if (!ending_) toolkit::showErrorBox(shown(text), shown(detail));
}

void TForm1::changeEvent(QEvent* event) {
    // The user changed the regional settings: numbers from now on use the new separators.
    if (event->type() == QEvent::LocaleChange) measure::reloadSeparators();
    TForm::changeEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Closing during a copy asks nothing: the copy stops, then the program ends.
    if (jobs_.running()) {
        event->ignore();
        endProgram(0);
        return;
    }
    if (CourseWindow) CourseWindow->close();
    TForm::closeEvent(event);
}
