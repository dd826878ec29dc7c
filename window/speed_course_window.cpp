/*
 * Shows a copy's speed course as a chart with text around it, and saves it as PNG or CSV. The
 * worker's signals drive it: start, progress and end each lead to showCourse, which keeps the
 * points, analyses them and refreshes summary, chart and save buttons together. Both buttons go
 * through one save routine, which proposes a name, asks for the path and calls the writer it was
 * handed. The flag for a running copy must be set before showCourse is called, since that is where
 * the buttons' state is decided.
 */
#include "window/speed_course_window.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QScreen>
#include <algorithm>

#include "measure/copy/output_file.h"
#include "measure/course/course_csv.h"
#include "measure/course/course_summary.h"
#include "measure/course/phases.h"
#include "window/copy_worker.h"
#include "window/course_texts.h"
#include "window/speed_chart.h"
#include "window/toolkit/message_boxes.h"

namespace {

QString shown(const char* text) { return QString::fromUtf8(text); }

// As every file the program writes: a hidden file renamed over the name at the end, never
// through a link there, never over a folder, device or FIFO.
bool writeWhole(const QString& path, const QByteArray& bytes, QString* error) {
    // The string_view only borrows the bytes, which the caller's array keeps alive throughout the
    // call. The result converts to true on failure, hence the negated return below.
    const measure::OutputError failed =
        measure::writeOutputFile(QFile::encodeName(path).toStdString(), std::string_view(bytes.data(), std::size_t(bytes.size())));
    if (failed && error) *error = QString::fromStdString(measure::outputFailureDetail(failed));
    return !failed;
}

}  // namespace

// `parent` must not be null: its font and palette are read here and its geometry in open(). The
// worker is kept by reference and must outlive the use of this window.
SpeedCourseWindow::SpeedCourseWindow(const CopyWorker& worker, QWidget* parent)
    : QWidget(parent, Qt::Window), worker_(worker) {
    setWindowTitle(shown(coursetexts::kTitle));
    // The main window's font and face, which a window of its own does not take from it.
    setFont(parent->font());
    setPalette(parent->palette());
    setAutoFillBackground(true);

    SummaryLabel = new TLabel(this);
    SummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
    // Plain text keeps Qt from guessing at markup, so a "<" in a line is shown as it is.
    SummaryLabel->setTextFormat(Qt::PlainText);
    DrivesLabel = new TLabel(this);
    DrivesLabel->setObjectName(QStringLiteral("DrivesLabel"));
    DrivesLabel->setTextFormat(Qt::PlainText);
    DrivesLabel->setWordWrap(true);
    DrivesLabel->hide();
    NotesLabel = new TLabel(this);
    NotesLabel->setObjectName(QStringLiteral("NotesLabel"));
    NotesLabel->setTextFormat(Qt::PlainText);
    NotesLabel->setWordWrap(true);
    NotesLabel->hide();
    Chart = new SpeedChart(this);
    Chart->setObjectName(QStringLiteral("Chart"));
    Chart->setAccessibleName(windowTitle());
    SavePictureButton = new TButton(shown(coursetexts::kSavePicture), this);
    SavePictureButton->setObjectName(QStringLiteral("SavePictureButton"));
    SaveCsvButton = new TButton(shown(coursetexts::kSaveCsv), this);
    SaveCsvButton->setObjectName(QStringLiteral("SaveCsvButton"));
    for (TButton* button : {SavePictureButton, SaveCsvButton}) button->setAutoDefault(false);
    PictureDialog = new TSaveDialog(this);
    CsvDialog = new TSaveDialog(this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SavePictureButton);
    buttons->addWidget(SaveCsvButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SummaryLabel);
    // The only stretch factor in this layout: height gained by enlarging the window goes to the
    // chart.
    layout->addWidget(Chart, 1);
    layout->addWidget(DrivesLabel);
    layout->addWidget(NotesLabel);
    layout->addLayout(buttons);
    resize(560, 360);

    connect(SavePictureButton, &QPushButton::clicked, this, &SpeedCourseWindow::savePictureClick);
    connect(SaveCsvButton, &QPushButton::clicked, this, &SpeedCourseWindow::saveCsvClick);
    connect(&worker, &CopyWorker::copyStarting, this, &SpeedCourseWindow::copyStarting);
    connect(&worker, &CopyWorker::copyProgress, this, &SpeedCourseWindow::copyProgress);
    connect(&worker, &CopyWorker::copyEnded, this, &SpeedCourseWindow::copyEnded);
    // Shows what the recorder holds already, so a window built after a copy does not wait for the
    // next signal to fill.
    showCourse(worker.recorder().course());
}

void SpeedCourseWindow::open() {
    if (!opened_) {
        opened_ = true;
        // Beside the main window, where the copy's own figures stay in sight; on a screen too
        // small for both, as far that way as the screen allows.
        const QWidget* owner = parentWidget();
        // Before its first showing this window has no frame to measure, so the owner's stands in
        // for it: an owner of 800x600 framed as 802x632 gives 2x32, and 560x360 is then placed as
        // 562x392.
        const QSize frame = owner->frameGeometry().size() - owner->size();
        QRect placed(owner->frameGeometry().topRight() + QPoint(8, 0), size() + frame);
        if (const QScreen* screen = owner->screen()) {
            const QRect area = screen->availableGeometry();
            // Right and bottom are pulled in first, left and top last, so a window larger than the
            // screen keeps its top left corner in sight. With an area from 0 to 1919, a left edge
            // at 1500 and a width of 562, the right edge moves from 2061 to 1919 and the left to
            // 1358.
            placed.moveRight(std::min(placed.right(), area.right()));
            placed.moveBottom(std::min(placed.bottom(), area.bottom()));
            placed.moveTopLeft({std::max(placed.left(), area.left()), std::max(placed.top(), area.top())});
        }
        // For a window, move() places the frame's corner, which is why the rectangle above
        // includes the frame.
        move(placed.topLeft());
    }
    // Clears the minimized flag alone, so a maximized window comes back maximized.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void SpeedCourseWindow::showCourse(std::vector<measure::CoursePoint> course) {
    course_ = std::move(course);
    measure::CourseAnalysis analysis = measure::analyseCourse(course_);
    QStringList lines;
    // The summary has to be made before the analysis is moved into the chart below.
    for (const std::string& line : measure::drawnCourseSummary(course_, analysis)) lines << QString::fromStdString(line);
    SummaryLabel->setText(lines.join(QLatin1Char('\n')));
    Chart->setCourse(course_, std::move(analysis));
    // What is kept is a finished course.
    for (TButton* button : {SavePictureButton, SaveCsvButton}) button->setEnabled(!copying_ && !course_.empty());
}

void SpeedCourseWindow::showNotes(const QStringList& notes) {
    NotesLabel->setText(notes.join(QLatin1Char('\n')));
    // A hidden label takes no room in the layout, so without notes the chart gets its height.
    NotesLabel->setVisible(!notes.isEmpty());
}

void SpeedCourseWindow::showDrives(const QStringList& lines) {
    DrivesLabel->setText(lines.join(QLatin1Char('\n')));
    DrivesLabel->setVisible(!lines.isEmpty());
}

bool SpeedCourseWindow::savePicture(const QString& path, QString* error) const {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // grab() renders the widget at its present size, so the picture follows the window's size. It
    // is encoded in memory first, as writeWhole takes the finished bytes.
    Chart->grab().save(&buffer, "PNG");
    return writeWhole(path, png, error);
}

bool SpeedCourseWindow::saveCsv(const QString& path, QString* error) const {
    // Written from the kept points, not from the chart, so the window's size has no effect on it.
    return writeWhole(path, QByteArray::fromStdString(measure::courseCsv(course_)), error);
}

void SpeedCourseWindow::savePictureClick() { save(*PictureDialog, QStringLiteral(".png"), &SpeedCourseWindow::savePicture); }

void SpeedCourseWindow::saveCsvClick() { save(*CsvDialog, QStringLiteral(".csv"), &SpeedCourseWindow::saveCsv); }

// The dialog starts in the folder saved to last (the home folder the first time), on a name
// that tells the run by its start.
void SpeedCourseWindow::save(TSaveDialog& dialog, const QString& extension, Writer write) {
    // Each dialog holds its own FileName, so pictures and CSV files remember their folders
    // separately.
    const QString folder = dialog.FileName.isEmpty() ? QDir::homePath() : QFileInfo(dialog.FileName).absolutePath();
    // No start is known until copyStarting has run once; the present time then names the file. A
    // start at 14:07:09 ends the name in "-140709" before the extension.
    const QDateTime started = runStarted_.isValid() ? runStarted_ : QDateTime::currentDateTime();
    dialog.FileName = QDir(folder).filePath(shown(coursetexts::kFileNamePrefix) +
                                            started.toString(QStringLiteral("yyyyMMdd-HHmmss")) + extension);
    // Cancelling ends here, with nothing written and no message.
    if (!dialog.Execute()) return;
    QString error;
    if (!(this->*write)(dialog.FileName, &error)) toolkit::showErrorBox(shown(coursetexts::kSaveFailed), error);
}

void SpeedCourseWindow::copyStarting() {
    copying_ = true;
    runStarted_ = QDateTime::currentDateTime();
    // The empty course clears the previous run's chart and disables both save buttons.
    showCourse({});
}

// Takes the recorder's whole course each time and analyses it afresh, so a report that was missed
// leaves no gap.
void SpeedCourseWindow::copyProgress() { showCourse(worker_.recorder().course()); }

void SpeedCourseWindow::copyEnded() {
    // Cleared before showCourse, which would otherwise leave the save buttons disabled after the
    // copy's end.
    copying_ = false;
    showCourse(worker_.recorder().course());
}
