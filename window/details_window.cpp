#include "window/details_window.h"

#include <QApplication>
#include <QBoxLayout>
#include <QBuffer>
#include <QPainter>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTreeWidget>
#include <algorithm>

#include "measure/copy/output_file.h"
#include "measure/course/course_csv.h"
#include "measure/course/course_summary.h"
#include "measure/course/phases.h"
#include "measure/history/comparison.h"
#include "measure/history/stored_record.h"
#include "measure/report/record_lines.h"
#include "measure/text/amount_text.h"
#include "window/course_texts.h"
#include "window/history_panel.h"
#include "window/measure_jobs.h"
#include "window/program_settings.h"
#include "window/speed_chart.h"
#include "window/toolkit/message_boxes.h"

namespace {

QString shown(const char* text) { return QString::fromUtf8(text); }

QString joined(const std::vector<std::string>& lines) {
    QStringList all;
    for (const std::string& line : lines) all << QString::fromStdString(line);
    return all.join(QLatin1Char('\n'));
}

// As every file the program writes: a hidden file renamed over the name at the end, never
// through a link there, never over a folder, device or FIFO.
bool writeWhole(const QString& path, const QByteArray& bytes, QString* error) {
    const measure::OutputError failed = measure::writeOutputFile(
        QFile::encodeName(path).toStdString(), std::string_view(bytes.data(), std::size_t(bytes.size())));
    if (failed && error) *error = QString::fromStdString(measure::outputFailureDetail(failed));
    return !failed;
}

// A group of lines under the chart: plain text that can be selected and copied, by mouse or keys.
// A screen reader reads its text as its name, and what the group is as its description.
TLabel* linesLabel(const char* name, const char* what, QWidget* parent) {
    auto* label = new TLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAccessibleDescription(shown(what));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFocusPolicy(Qt::StrongFocus);  // reached by Tab, to be read or selected from the keys
    label->hide();
    return label;
}

// Of a folder: what it holds, then its files per second and time per file, and how many of its
// files were in flight, as the core says them.
QString treeLines(const measure::RunRecord& record) {
    std::vector<std::string> lines;
    for (const std::optional<std::string>& line :
         {measure::treeContentsLine(record), measure::filesLine(record), measure::inFlightLine(record)})
        if (line) lines.push_back(*line);
    return joined(lines);
}

void setLines(TLabel* label, const QString& text) {
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

}  // namespace

DetailsWindow::DetailsWindow(MeasureJobs& jobs, measure::FileSystem& files, QWidget* parent)
    : QWidget(parent, Qt::Window), jobs_(jobs) {
    setWindowTitle(shown(coursetexts::kTitle));
    // The main window's font and face, which a window of its own does not take from it.
    setFont(parent->font());
    setPalette(parent->palette());
    setAutoFillBackground(true);

    SummaryLabel = new TLabel(this);
    SummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
    SummaryLabel->setTextFormat(Qt::PlainText);
    // Selectable by mouse; a screen reader has it also as the chart's description.
    SummaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SummaryLabel->setAccessibleDescription(shown(coursetexts::kSummaryName));
    Chart = new SpeedChart(this);
    Chart->setObjectName(QStringLiteral("Chart"));
    Chart->setAccessibleName(windowTitle());
    PreviousCheck = new QCheckBox(shown(coursetexts::kShowPrevious), this);
    PreviousCheck->setObjectName(QStringLiteral("PreviousCheck"));
    PreviousCheck->setChecked(true);
    PreviousCheck->setEnabled(false);
    OneAtATimeCheck = new QCheckBox(shown(coursetexts::kOneAtATime), this);
    OneAtATimeCheck->setObjectName(QStringLiteral("OneAtATimeCheck"));
    OneAtATimeCheck->setChecked(settings::oneAtATime());
    HistoryCheck = new QCheckBox(shown(coursetexts::kRecordHistory), this);
    HistoryCheck->setObjectName(QStringLiteral("HistoryCheck"));
    HistoryCheck->setChecked(settings::historyRecorded());
    TreeLabel = linesLabel("TreeLabel", coursetexts::kTreeName, this);
    DrivesLabel = linesLabel("DrivesLabel", coursetexts::kDrivesName, this);
    NotesLabel = linesLabel("NotesLabel", coursetexts::kNotesName, this);
    SidesLabel = linesLabel("SidesLabel", coursetexts::kSidesName, this);
    VerifiedLabel = linesLabel("VerifiedLabel", coursetexts::kVerifiedName, this);
    VerifyButton = new TButton(shown(coursetexts::kVerifyCopy), this);
    VerifyButton->setObjectName(QStringLiteral("VerifyButton"));
    SidesButton = new TButton(shown(coursetexts::kMeasureSides), this);
    SidesButton->setObjectName(QStringLiteral("SidesButton"));
    ActionProgress = new QProgressBar(this);
    ActionProgress->setObjectName(QStringLiteral("ActionProgress"));
    ActionProgress->setAccessibleName(shown(coursetexts::kProgressName));
    ActionProgress->setRange(0, 1000);
    ActionProgress->setTextVisible(false);
    ActionProgress->setMaximumHeight(fontMetrics().height() / 2 + 2);
    ActionLabel = new TLabel(this);
    ActionLabel->setObjectName(QStringLiteral("ActionLabel"));
    ActionLabel->setTextFormat(Qt::PlainText);
    StopButton = new TButton(shown(coursetexts::kStop), this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    for (QWidget* live : std::initializer_list<QWidget*>{ActionProgress, ActionLabel}) {
        QSizePolicy kept = live->sizePolicy();
        kept.setRetainSizeWhenHidden(true);  // the row keeps its height when they come and go
        live->setSizePolicy(kept);
        live->hide();
    }
    CopyResultButton = new TButton(shown(coursetexts::kCopyResult), this);
    CopyResultButton->setObjectName(QStringLiteral("CopyResultButton"));
    CopyResultButton->setEnabled(false);
    SavePictureButton = new TButton(shown(coursetexts::kSavePicture), this);
    SavePictureButton->setObjectName(QStringLiteral("SavePictureButton"));
    SaveCsvButton = new TButton(shown(coursetexts::kSaveCsv), this);
    SaveCsvButton->setObjectName(QStringLiteral("SaveCsvButton"));
    for (TButton* button :
         {VerifyButton, SidesButton, StopButton, CopyResultButton, SavePictureButton, SaveCsvButton}) {
        button->setAutoDefault(false);
        button->setAccessibleName(button->text());
    }
    for (QCheckBox* box : {PreviousCheck, OneAtATimeCheck, HistoryCheck}) box->setAccessibleName(box->text());
    PictureDialog = new TSaveDialog(this);
    CsvDialog = new TSaveDialog(this);
    History = new HistoryPanel(jobs.history(), files, this);

    auto* run = new QWidget(this);
    auto* checks = new QHBoxLayout;
    checks->addWidget(PreviousCheck);
    checks->addStretch();
    checks->addWidget(OneAtATimeCheck);
    checks->addWidget(HistoryCheck);
    auto* actions = new QHBoxLayout;
    actions->addWidget(VerifyButton);
    actions->addWidget(SidesButton);
    actions->addWidget(ActionProgress, 1);
    actions->addWidget(ActionLabel);
    actions->addWidget(StopButton);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CopyResultButton);
    buttons->addStretch();
    buttons->addWidget(SavePictureButton);
    buttons->addWidget(SaveCsvButton);
    auto* layout = new QVBoxLayout(run);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(SummaryLabel);
    layout->addWidget(Chart, 1);
    layout->addLayout(checks);
    for (TLabel* lines : {TreeLabel, DrivesLabel, NotesLabel, SidesLabel, VerifiedLabel}) layout->addWidget(lines);
    layout->addLayout(actions);
    layout->addLayout(buttons);
    // The run above, the history below; the user moves the line between them.
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(run);
    split->addWidget(History);
    split->setCollapsible(0, false);  // the history may be pushed out of the way, the run not
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto* whole = new QVBoxLayout(this);
    whole->addWidget(split);
    // The focus goes as the controls are laid out: top to bottom, left to right.
    const QList<QWidget*> order{PreviousCheck,
                                OneAtATimeCheck,
                                HistoryCheck,
                                TreeLabel,
                                DrivesLabel,
                                NotesLabel,
                                SidesLabel,
                                VerifiedLabel,
                                VerifyButton,
                                SidesButton,
                                StopButton,
                                CopyResultButton,
                                SavePictureButton,
                                SaveCsvButton,
                                History->FilterButton,
                                History->AllDrivesButton,
                                History->RunList,
                                History->ForgetButton};
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
    // Beside the main window on a screen 1,024 pixels wide, its history list showing every
    // column but the drives, which scroll into view.
    resize(720, 720);

    connect(SavePictureButton, &QPushButton::clicked, this, &DetailsWindow::savePictureClick);
    connect(SaveCsvButton, &QPushButton::clicked, this, &DetailsWindow::saveCsvClick);
    connect(CopyResultButton, &QPushButton::clicked, this, &DetailsWindow::copyResultClick);
    connect(VerifyButton, &QPushButton::clicked, this, [this] { actOnCopy(true); });
    connect(SidesButton, &QPushButton::clicked, this, [this] { actOnCopy(false); });
    connect(StopButton, &QPushButton::clicked, &jobs, &MeasureJobs::stopJob);
    connect(PreviousCheck, &QCheckBox::toggled, Chart, &SpeedChart::setPreviousShown);
    connect(OneAtATimeCheck, &QCheckBox::toggled, this, [](bool on) { settings::setOneAtATime(on); });
    connect(HistoryCheck, &QCheckBox::toggled, this, [](bool on) { settings::setHistoryRecorded(on); });
    connect(History, &HistoryPanel::runChosen, this, &DetailsWindow::showStored);
    // Ctrl+C where no text is selected: the whole result, as the button copies it.
    auto* copy = new QShortcut(QKeySequence::Copy, this);
    connect(copy, &QShortcut::activated, this, &DetailsWindow::copyShortcut);
    connect(&jobs, &MeasureJobs::runPrepared, this, &DetailsWindow::copyStarting);
    for (auto started : {&MeasureJobs::verifyStarted, &MeasureJobs::sidesStarted})
        connect(&jobs, started, this, &DetailsWindow::actionStarting);
    for (auto progress : {&MeasureJobs::runProgress, &MeasureJobs::verifyProgress, &MeasureJobs::sidesProgress})
        connect(&jobs, progress, this, &DetailsWindow::showProgress);
    connect(&jobs, &MeasureJobs::jobEnded, this, &DetailsWindow::jobEnded);
    for (auto finished : {&MeasureJobs::verifyFinished, &MeasureJobs::sidesFinished})
        connect(&jobs, finished, this, &DetailsWindow::actionEnded);
    connect(&jobs, &MeasureJobs::actionRefused, this,
            [](measure::KeptCopyState state) { toolkit::showErrorBox(shown(measure::keptCopyRefusal(state))); });
    busy_ = jobs.running();
    copying_ = busy_;  // made as the first copy starts
    showCourse(jobs.recorder().course());
    enableActions();
}

// Beside the main window, where the copy's own figures stay in sight; on a screen too small for
// both, as far that way as the screen allows.
QPoint DetailsWindow::besideOwner() const {
    const QWidget* owner = parentWidget();
    const QSize frame = owner->frameGeometry().size() - owner->size();
    QRect placed(owner->frameGeometry().topRight() + QPoint(8, 0), size() + frame);
    if (const QScreen* screen = owner->screen()) {
        const QRect area = screen->availableGeometry();
        placed.moveRight(std::min(placed.right(), area.right()));
        placed.moveBottom(std::min(placed.bottom(), area.bottom()));
        placed.moveTopLeft({std::max(placed.left(), area.left()), std::max(placed.top(), area.top())});
    }
    return placed.topLeft();
}

void DetailsWindow::ownerGrew() {
    if (!isVisible() || !frameGeometry().intersects(parentWidget()->frameGeometry())) return;
    move(besideOwner());
}

void DetailsWindow::open() {
    if (!opened_) {
        opened_ = true;
        const QWidget* owner = parentWidget();
        const QSize frame = owner->frameGeometry().size() - owner->size();
        // On a screen lower or narrower than the window, as large as it allows, so that its
        // lower controls are not out of reach.
        if (const QScreen* screen = owner->screen())
            resize(size().boundedTo(screen->availableGeometry().size() - frame).expandedTo(minimumSize()));
        move(besideOwner());
    }
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// The history as it is now, each time the window comes up.
void DetailsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    History->refresh();
}

void DetailsWindow::showCourse(std::vector<measure::CoursePoint> course, const measure::RunRecord* ended) {
    course_ = std::move(course);
    courseOfTree_ = ended ? ended->ofTree()
                          : std::any_of(course_.begin(), course_.end(),
                                        [](const measure::CoursePoint& point) { return point.files > 0; });
    // A course still growing is analysed as it is drawn; an ended run's was, as it ended.
    measure::CourseAnalysis analysis = ended ? ended->analysis : measure::analyseCourse(course_);
    const QString summary = joined(measure::drawnCourseSummary(
        course_, analysis, ended ? ended->figures.reachedShownBitsPerSecond : std::nullopt, copying_ && !ended));
    SummaryLabel->setText(summary);
    Chart->setAccessibleDescription(summary);
    Chart->setCourse(course_, std::move(analysis));
    // What is kept is a finished course.
    for (TButton* button : {SavePictureButton, SaveCsvButton}) button->setEnabled(!copying_ && !course_.empty());
}

void DetailsWindow::showRun(const measure::RunRecord& record, const measure::TransferPaths& paths,
                            const std::vector<std::string>& comparison, const QStringList& notes,
                            std::optional<std::int64_t> previous, std::optional<std::int64_t> kept) {
    if (record.measurement) showCourse(record.measurement->course, &record);
    showLines(record, comparison, notes);
    showPrevious(previous);
    shown_ = ShownRun{record, comparison, notes, measure::keptCopyOf(record, paths), record.ends, kept};
    // The copy's own name, where a folder was typed for it.
    const measure::TransferPaths copied = measure::copiedPaths(paths, record.ends);
    setCaption(record, copied.source, copied.destination,
               runStarted_.isValid() ? runStarted_ : QDateTime::currentDateTime());
    enableActions();
    if (isVisible()) History->refresh();
}

void DetailsWindow::showStored(const measure::StoredRun& run) {
    runStarted_ = QDateTime::fromString(QString::fromStdString(run.atUtc), Qt::ISODate).toLocalTime();
    if (run.damaged) {  // nothing of it to show, nor to act on
        showCourse({});
        for (TLabel* label : {TreeLabel, DrivesLabel, SidesLabel, VerifiedLabel}) setLines(label, {});
        setLines(NotesLabel, shown(coursetexts::kDamagedRun));
        resultText_.clear();
        CopyResultButton->setEnabled(false);
        showPrevious(std::nullopt);
        shown_.reset();
        enableActions();
        return;
    }
    const measure::RunRecord record = measure::storedRecord(run);  // with the figures the history kept
    showCourse(run.course, &record);
    setCaption(record, run.sourcePath, run.destinationPath, runStarted_);
    QStringList notes;
    for (const std::string& line : measure::noteLines(record)) notes << QString::fromStdString(line);
    showLines(record, {}, notes);
    showPrevious(std::nullopt);
    shown_ = ShownRun{record, {}, notes, measure::keptCopyOf(run), {}, run.id};
    enableActions();
}

void DetailsWindow::showLines(const measure::RunRecord& record, const std::vector<std::string>& comparison,
                              const QStringList& notes) {
    std::vector<std::string> drives = measure::driveLines(record);
    drives.insert(drives.end(), comparison.begin(), comparison.end());
    setLines(TreeLabel, treeLines(record));
    setLines(DrivesLabel, joined(drives));
    setLines(NotesLabel, notes.join(QLatin1Char('\n')));
    setLines(SidesLabel, joined(measure::sideLines(record)));
    setLines(VerifiedLabel, record.verified ? joined(measure::verifiedLines(*record.verified)) : QString());
    const std::vector<std::string> lines = measure::runLines(record, comparison);
    resultText_ = lines.empty() ? QString() : joined(lines) + QLatin1Char('\n');
    CopyResultButton->setEnabled(!resultText_.isEmpty());
}

// The last run on the same drives, with its course from the history, behind this one's.
void DetailsWindow::showPrevious(std::optional<std::int64_t> previous) {
    const unsigned number = ++shownCount_;
    Chart->setPrevious({}, {});
    PreviousCheck->setEnabled(false);
    if (!previous) return;
    History->find(*previous, [this, number](const std::optional<measure::StoredRun>& run) {
        if (number == shownCount_) drawPrevious(run);
    });
}

void DetailsWindow::drawPrevious(const std::optional<measure::StoredRun>& run) {
    if (run && !run->course.empty())
        Chart->setPrevious(run->course, shown(coursetexts::kPreviousLabel) +
                                            QString::fromStdString(measure::localTimeText(run->atUtc)) +
                                            QLatin1Char(')'));
    else
        Chart->setPrevious({}, {});
    PreviousCheck->setEnabled(run && !run->course.empty());
}

void DetailsWindow::copyResultClick() {
    if (!resultText_.isEmpty()) QApplication::clipboard()->setText(resultText_);
}

// A label with a selection copies that itself; anywhere else Ctrl+C copies the whole result.
void DetailsWindow::copyShortcut() {
    if (const auto* label = qobject_cast<const QLabel*>(focusWidget()); label && label->hasSelectedText()) {
        QApplication::clipboard()->setText(label->selectedText());
        return;
    }
    copyResultClick();
}

void DetailsWindow::setCaption(const measure::RunRecord& record, const std::string& source,
                               const std::string& destination, const QDateTime& at) {
    caption_.clear();
    const std::string when = at.toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString();
    for (const std::string& line : measure::chartCaptionLines(record, source, destination, when))
        caption_ << QString::fromStdString(line);
}

QImage DetailsWindow::picture() const {
    const QPixmap chart = Chart->grab();
    const QFontMetrics metrics(font());
    const int gap = metrics.height() / 2;
    const int captionHeight = caption_.isEmpty() ? 0 : gap + int(caption_.size()) * metrics.height() + gap;
    const qreal ratio = chart.devicePixelRatio();
    QImage image(QSize(Chart->width(), Chart->height() + captionHeight) * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Chart->palette().color(QPalette::Base));
    QPainter painter(&image);
    painter.drawPixmap(0, 0, chart);
    painter.setFont(font());
    painter.setPen(Chart->palette().color(QPalette::Text));
    int y = Chart->height() + gap;
    for (const QString& line : caption_) {
        painter.drawText(QRect(gap, y, Chart->width() - 2 * gap, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(line, Qt::ElideMiddle, Chart->width() - 2 * gap));
        y += metrics.height();
    }
    return image;
}

bool DetailsWindow::savePicture(const QString& path, QString* error) const {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture().save(&buffer, "PNG");
    return writeWhole(path, png, error);
}

bool DetailsWindow::saveCsv(const QString& path, QString* error) const {
    return writeWhole(path, QByteArray::fromStdString(measure::courseCsv(course_, courseOfTree_)), error);
}

void DetailsWindow::savePictureClick() { save(*PictureDialog, QStringLiteral(".png"), &DetailsWindow::savePicture); }

void DetailsWindow::saveCsvClick() { save(*CsvDialog, QStringLiteral(".csv"), &DetailsWindow::saveCsv); }

// The dialog starts in the folder saved to last (the home folder the first time), on a name
// that tells the run by its start.
void DetailsWindow::save(TSaveDialog& dialog, const QString& extension, Writer write) {
    const QString folder = dialog.FileName.isEmpty() ? QDir::homePath() : QFileInfo(dialog.FileName).absolutePath();
    const QDateTime started = runStarted_.isValid() ? runStarted_ : QDateTime::currentDateTime();
    dialog.FileName = QDir(folder).filePath(shown(coursetexts::kFileNamePrefix) +
                                            started.toString(QStringLiteral("yyyyMMdd-HHmmss")) + extension);
    if (!dialog.Execute()) return;
    QString error;
    if (!(this->*write)(dialog.FileName, &error)) toolkit::showErrorBox(shown(coursetexts::kSaveFailed), error);
}

// A new run's copy: nothing of the last one stays.
void DetailsWindow::copyStarting() {
    copying_ = true;
    runStarted_ = QDateTime::currentDateTime();
    showCourse({});
    showLines({}, {}, {});
    showPrevious(std::nullopt);
    shown_.reset();
    actionStarting();
}

void DetailsWindow::actionStarting() {
    busy_ = true;
    ActionProgress->setValue(0);
    ActionProgress->show();
    ActionLabel->show();
    showProgress({});
    if (!copying_) ActionLabel->clear();  // its step is said once it began
    enableActions();
}

// The step under way and how far it got; a copy's course as it goes.
void DetailsWindow::showProgress(const measure::CourseRecorder::Snapshot& progress) {
    if (copying_) showCourse(jobs_.recorder().course());
    ActionProgress->setValue(progress.total ? int(progress.done * 1000 / progress.total) : 0);
    const char* step = coursetexts::kStepCopy;
    switch (jobs_.step().value_or(measure::RunStep::Copy)) {
    case measure::RunStep::ReadingAlone: step = coursetexts::kStepReadingAlone; break;
    case measure::RunStep::WritingAlone: step = coursetexts::kStepWritingAlone; break;
    case measure::RunStep::Verify: step = coursetexts::kStepVerify; break;
    case measure::RunStep::Copy: break;
    }
    ActionLabel->setText(shown(step));
}

void DetailsWindow::jobEnded() {
    busy_ = false;
    ActionProgress->hide();
    ActionLabel->hide();
    if (copying_) {
        copying_ = false;
        showCourse(jobs_.recorder().course());
    }
    enableActions();
}

// The actions need a copy to act on and the task free; the stop, something under way.
void DetailsWindow::enableActions() {
    const bool running = busy_;
    for (TButton* action : {VerifyButton, SidesButton}) action->setEnabled(!running && shown_ && shown_->copy);
    StopButton->setEnabled(running);
}

// The copy is looked at first, beside the window: one that is gone, or replaced at its name, is
// refused with why (actionRefused).
void DetailsWindow::actOnCopy(bool verify) {
    if (busy_ || jobs_.running() || !shown_ || !shown_->copy) return;
    if (verify)
        jobs_.verify(*shown_->copy, shown_->held);
    else
        jobs_.sides(*shown_->copy, shown_->held);
}

// What the action found joins the run's record, its lines and its stored entry.
void DetailsWindow::actionEnded(const measure::RunRecord& found) {
    if (!shown_) return;
    shown_->held = found.ends;
    measure::joinAfterCopy(shown_->record, found);
    showLines(shown_->record, shown_->comparison, shown_->notes);
    if ((found.verified || found.sides) && shown_->kept && settings::historyRecorded())
        History->update(*shown_->kept, found, [](const std::optional<std::string>& failed) {
            if (failed) toolkit::showErrorBox(shown(coursetexts::kHistoryNotUpdated), QString::fromStdString(*failed));
        });
}
