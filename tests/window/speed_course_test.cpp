// The button "グラフ" and the window "速度の推移" it opens: when the button can be used, the one
// window it opens and how that follows the copies, what it says of a course, the files it saves.
#include <QAccessible>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <vector>

#include <sys/stat.h>

#include "form_under_test.h"
#include "measure/text/messages.h"
#include "modal_script.h"
#include "support/decimal_comma_locale.h"
#include "support/slow_files.h"
#include "support/temp_dir.h"
#include "test_main.h"
#include "window/Unit1.h"
#include "window/speed_chart.h"

using testsupport::TempDir;

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

using Course = std::vector<measure::CoursePoint>;

// A course reported once a second, from stretches of whole seconds at set rates.
Course course(std::initializer_list<std::pair<int, double>> stretches) {
    Course points{{0, 0}};
    for (const auto& [seconds, bytesPerSecond] : stretches)
        for (int s = 0; s < seconds; ++s)
            points.push_back({points.back().seconds + 1, points.back().bytes + std::uint64_t(bytesPerSecond)});
    return points;
}

const auto kSlowingDown = course({{4, 100e6}, {4, 25e6}});

// The folder and name a save dialog starts on; then the user chooses `path` in it.
struct Preset {
    QString folder, name;
};
TFileDialog::Runner choosing(const QString& path, Preset& preset) {
    return [path, &preset](QFileDialog& dialog) {
        const QFileInfo started(dialog.selectedFiles().value(0));
        preset = {dialog.directory().absolutePath(), started.fileName()};
        dialog.selectFile(path);
        return int(QDialog::Accepted);
    };
}

// How many pixels are close to `colour`: the lines the chart drew in it.
int pixelsOf(const QImage& image, const QColor& colour) {
    int found = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                    std::abs(pixel.blue() - colour.blue()) <
                30)
                ++found;
        }
    return found;
}

}  // namespace

class SpeedCourseTest : public QObject {
    Q_OBJECT

    FormUnderTest under;
    TempDir*& dir = under.dir;
    TForm1*& form = under.form;
    testsupport::SlowFiles* files = nullptr;
    testsupport::ScriptedClock clock;

    QString path(const char* name) const { return under.path(name); }
    DetailsWindow* window() const { return form->courseWindow(); }

    // A copy of `size` bytes through the start button, a piece of 64 KiB every `pause`.
    void copy(std::size_t size, std::chrono::milliseconds pause) {
        testsupport::writeFile(*dir / "a.bin", testsupport::patternBytes(size));
        form->Edit1->setText(path("a.bin"));
        form->Edit2->setText(path("b.bin"));
        std::filesystem::remove(*dir / "b.bin");
        files->calls.pause = pause;
        clock.span(1);
        QVERIFY(pressStart(*form, [this] { form->Button3->click(); }));
    }

private slots:
    void init() {
        files = new testsupport::SlowFiles;
        QVERIFY(under.open(files, &clock));
    }
    void cleanup() {
        under.close();
        delete files;
    }

    // Disabled until a copy starts; then usable during it, with the path inputs still locked, and
    // after it. The chart follows the copy as it goes, and starts afresh with the next one.
    void theButtonAndTheWindowFollowTheCopies() {
        QVERIFY(!form->Button4->isEnabled());
        ModalScript script;
        script.then(ModalScript::key(Qt::Key_Return));
        form->Edit1->setText(path("missing.bin"));
        QVERIFY(pressStart(*form, [this] { form->Button3->click(); }));  // ends before any copy, with its box
        QVERIFY(script.done());
        QVERIFY(!form->Button4->isEnabled());

        bool buttonUsable = true, inputsLocked = true, savesLocked = true, courseShownLive = false,
             tooShortSaid = false;
        int samples = 0;
        QTimer sampler;  // fires while the run is waited for
        sampler.setInterval(5);
        connect(&sampler, &QTimer::timeout, [&] {
            if (!files->begun || !form->ProgressBar1->isVisible()) return;
            ++samples;
            buttonUsable = buttonUsable && form->Button4->isEnabled();
            for (QWidget* w : QList<QWidget*>{form->Edit1, form->Button1, form->Edit2, form->Button2})
                inputsLocked = inputsLocked && !w->isEnabled();
            savesLocked =
                savesLocked && !window()->SavePictureButton->isEnabled() && !window()->SaveCsvButton->isEnabled();
            if (!window()->isVisible()) QTest::mouseClick(form->Button4, Qt::LeftButton);
            courseShownLive = courseShownLive || !window()->Chart->model().empty();
            // A copy under way may yet grow long enough for phases.
            tooShortSaid =
                tooShortSaid || window()->SummaryLabel->text().contains(text(measure::messages::kTooShortForPhases));
        });
        sampler.start();
        const QDateTime started = QDateTime::currentDateTime();
        copy(std::size_t(12) << 20, std::chrono::milliseconds(20));  // at least 3.8 s: long enough for a course
        sampler.stop();
        QVERIFY(samples > 10);
        QVERIFY(buttonUsable);
        QVERIFY(inputsLocked);
        QVERIFY(savesLocked);
        QVERIFY(window()->isVisible());
        QVERIFY(courseShownLive);
        QVERIFY(!tooShortSaid);
        QVERIFY(form->Button4->isEnabled());
        QVERIFY(window()->SavePictureButton->isEnabled() && window()->SaveCsvButton->isEnabled());
        QCOMPARE(window()->SummaryLabel->text().count('\n'),
                 2);  // the rate, the phases, the slowest and fastest second
        QVERIFY(window()->Chart->model().time.max >= 3);

        // The files are named by the run's start, not by when they are saved.
        Preset preset;
        window()->CsvDialog->runModal = choosing(path("course.csv"), preset);
        window()->SaveCsvButton->click();
        const QDateTime named = QDateTime::fromString(preset.name.mid(15, 15), QStringLiteral("yyyyMMdd-HHmmss"));
        QVERIFY2(std::abs(named.secsTo(started)) <= 1, qPrintable(preset.name));
        QVERIFY(QFile::exists(path("course.csv")));

        copy(std::size_t(1) << 20, std::chrono::milliseconds(1));  // too short for phases
        QVERIFY(window()->isVisible());
        QCOMPARE(window()->SummaryLabel->text().section('\n', 1, 1), text(measure::messages::kTooShortForPhases));
        QVERIFY(!window()->Chart->model().empty());  // drawn all the same
        QVERIFY(form->Button4->isEnabled());
    }

    void theWindowOpensOnceAndClosesWithTheMainWindow() {
        copy(std::size_t(1) << 20, std::chrono::milliseconds(1));
        QVERIFY(form->Button4->isEnabled());
        QVERIFY(window()->isHidden());
        QTest::mouseClick(form->Button4, Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QVERIFY(window()->isWindow());
        QVERIFY(!window()->isModal());
        QCOMPARE(window()->windowTitle(), text("速度の推移"));
        QCOMPARE(window()->size(), QSize(720, 720));
        QCOMPARE(window()->font(), form->font());
        window()->resize(800, 600);  // resizable, the chart growing with it
        QCOMPARE(window()->size(), QSize(800, 600));
        QVERIFY(window()->Chart->width() > 700);

        DetailsWindow* opened = window();
        window()->close();
        QTest::mouseClick(form->Button4, Qt::LeftButton);
        QTest::mouseClick(form->Button4, Qt::LeftButton);
        QCOMPARE(form->findChildren<DetailsWindow*>(), QList<DetailsWindow*>{opened});
        QVERIFY(opened->isVisible());
        QCOMPARE(opened->size(), QSize(800, 600));  // as the user left it

        // The main window grows (its notes, a long size) over the window beside it, which moves
        // beside it again; the two never overlap.
        // (The offscreen screen is 800 pixels wide: both fit on it side by side.)
        form->move(0, form->y());
        opened->resize(opened->minimumSize());
        opened->move(form->frameGeometry().topRight() + QPoint(8, 0));
        QVERIFY(!opened->frameGeometry().intersects(form->frameGeometry()));
        form->resize(form->width() + 30, form->height());
        QTRY_VERIFY(!opened->frameGeometry().intersects(form->frameGeometry()));
        QVERIFY(opened->x() > form->frameGeometry().right());

        form->close();
        QVERIFY(opened->isHidden());
    }

    // The label above the chart: the core's summary, a line each, as a screen reader reads it;
    // and the chart, with a band for each stall where the course is long enough to draw.
    void theSummaryOfACourse_data() {
        QTest::addColumn<Course>("points");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QList<double>>("bands");  // from and to seconds of each
        QTest::newRow("slowing down") << kSlowingDown
                                      << text(
                                             "最初の 381.47 Mバイトは 800 Mbps、その後は 200 Mbps\n"
                                             "1 秒ごとの最小 200 Mbps / 最大 800 Mbps")
                                      << QList<double>{};
        QTest::newRow("one speed")
            << course({{5, 40e6}})
            << text("データ転送中の速度はほぼ一定: 320 Mbps\n1 秒ごとの最小 320 Mbps / 最大 320 Mbps")
            << QList<double>{};
        QTest::newRow("stalled") << course({{4, 40e6}, {2, 0}, {4, 40e6}})
                                 << text("1 秒ごとの最小 0 bps / 最大 320 Mbps\n2 秒間の停止 (4 秒目から)")
                                 << QList<double>{4, 6};
        QTest::newRow("too short for phases")
            << course({{2, 40e6}}) << text("平均 320 Mbps\n短すぎて区間に分けられません") << QList<double>{};
        QTest::newRow("too short for phases, stalled")
            << course({{1, 40e6}, {1, 0}})
            << text("平均 160 Mbps\n短すぎて区間に分けられません\n1 秒間の停止 (1 秒目から)") << QList<double>{1, 2};
        Course quick{{0, 0}};  // 0.4 s, a report every 1/30 s
        for (int i = 1; i <= 12; ++i) quick.push_back({i / 30.0, std::uint64_t(i) * 4'000'000});
        QTest::newRow("0.4 s, a dozen reports")
            << quick << text("平均 960 Mbps\n短すぎて区間に分けられません") << QList<double>{};
        QTest::newRow("a single report") << Course{{0, 0}} << text("短すぎて推移を表示できません") << QList<double>{};
    }
    void theSummaryOfACourse() {
        QFETCH(Course, points);
        QFETCH(QString, summary);
        QFETCH(QList<double>, bands);
        window()->showCourse(points);
        QCOMPARE(window()->SummaryLabel->text(), summary);
        QCOMPARE(QAccessible::queryAccessibleInterface(window()->SummaryLabel)->text(QAccessible::Name), summary);
        const measure::ChartModel chart = window()->Chart->model();
        // Drawn however short, to its last report; without phases under three seconds.
        QCOMPARE(chart.empty(), points.size() < 2);
        if (!chart.empty()) QCOMPARE(chart.time.max, points.back().seconds);
        QCOMPARE(chart.phases.empty(), points.back().seconds < 3);
        if (points.back().seconds < 1 && !chart.empty()) {
            // Under a second, over a twentieth of the copy's time, as the legend says; from a
            // second on, over the half-second window as a long copy is. The one short course
            // here is steady, and so is its line.
            for (const measure::RatePoint& p : chart.rates)
                QVERIFY(qFuzzyCompare(p.bitsPerSecond, double(points.back().bytes) * 8 / points.back().seconds));
            QCOMPARE(chart.rateLine, std::string(measure::messages::kChartShortRateLine));
        } else if (!chart.empty()) {
            QCOMPARE(chart.rateLine, std::string(measure::messages::kChartRateLine));
        }
        QList<double> drawn;
        for (const measure::ChartSpan& stall : chart.stalls) drawn << stall.fromSeconds << stall.toSeconds;
        QCOMPARE(drawn, bands);
    }

    // The chart as it is shown, both lines in it; the dialog starts in the home folder, then in
    // the folder saved to last.
    void savesThePicture() {
        window()->showCourse(kSlowingDown);
        window()->open();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        Preset first, second;
        window()->PictureDialog->runModal = choosing(path("chart.png"), first);
        window()->SavePictureButton->click();
        QCOMPARE(first.folder, QDir::homePath());
        QVERIFY2(QRegularExpression("^transfer-speed-\\d{8}-\\d{6}\\.png$").match(first.name).hasMatch(),
                 qPrintable(first.name));
        const QImage saved(path("chart.png"), "PNG");
        QCOMPARE(saved.size(), window()->Chart->size() * window()->Chart->devicePixelRatio());
        QVERIFY(pixelsOf(saved, SpeedChart::kRateColour) > 50);
        QVERIFY(pixelsOf(saved, SpeedChart::kPhaseColour) > 50);

        window()->PictureDialog->runModal = choosing(path("again.png"), second);
        window()->SavePictureButton->click();
        QCOMPARE(second.folder, dir->path().string().c_str());

        // A run's chart is saved with what tells it from another under it: its paths, its size,
        // rate and time, its drives.
        copy(std::size_t(1) << 20, std::chrono::milliseconds(1));
        const QStringList caption = window()->pictureCaption();
        QVERIFY(caption.size() >= 2);
        QCOMPARE(caption[0], path("a.bin") + text(" → ") + path("b.bin"));
        QVERIFY2(QRegularExpression(
                     text("^1 Mバイト、[0-9.,]+ [KMG]?bps \\([0-9.,]+ MB/s\\)、\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$"))
                     .match(caption[1])
                     .hasMatch(),
                 qPrintable(caption[1]));
        Preset third;
        window()->PictureDialog->runModal = choosing(path("run.png"), third);
        window()->SavePictureButton->click();
        const QImage withCaption(path("run.png"), "PNG");
        const qreal ratio = window()->Chart->devicePixelRatio();
        QVERIFY(withCaption.height() >=
                (window()->Chart->height() + caption.size() * window()->fontMetrics().height()) * ratio);
        QCOMPARE(withCaption.width(), int(window()->Chart->width() * ratio));
    }

    // A stall's band behind the lines: the chart's background under the band's grey, over a
    // fifth of the plot.
    void drawsAStallAsABand() {
        window()->open();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        const QColor base = window()->Chart->palette().color(QPalette::Base), grey = SpeedChart::kStallColour;
        const double alpha = grey.alphaF();
        const QColor band = QColor::fromRgbF(float(base.redF() * (1 - alpha) + grey.redF() * alpha),
                                             float(base.greenF() * (1 - alpha) + grey.greenF() * alpha),
                                             float(base.blueF() * (1 - alpha) + grey.blueF() * alpha));
        auto bandPixels = [&](const Course& points) {
            window()->showCourse(points);
            return pixelsOf(window()->Chart->grab().toImage(), band);
        };
        const int stalled = bandPixels(course({{4, 40e6}, {2, 0}, {4, 40e6}}));
        const int steady = bandPixels(course({{10, 40e6}}));
        const QSize chart = window()->Chart->size() * window()->Chart->devicePixelRatio();
        QVERIFY2(stalled - steady > chart.width() * chart.height() / 20,
                 qPrintable(QStringLiteral("%1 against %2").arg(stalled).arg(steady)));
    }

    // The earlier run behind, twenty times as fast: the axis stays the shown run's, the grey line
    // cut at its top, and the legend names only the lines drawn (no phases under three seconds).
    void drawsTheEarlierRunToTheShownRunsScale_data() {
        QTest::addColumn<Course>("points");
        QTest::newRow("with phases") << course({{5, 40e6}});
        QTest::newRow("too short for phases") << course({{2, 40e6}});
    }
    void drawsTheEarlierRunToTheShownRunsScale() {
        QFETCH(Course, points);
        window()->open();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        SpeedChart* chart = window()->Chart;
        window()->showCourse(points);
        chart->setPrevious({}, {});
        const measure::ChartModel alone = chart->model();
        chart->setPrevious(course({{3, 800e6}}), text("前回"));
        const measure::ChartModel both = chart->model();
        QVERIFY(chart->previousDrawn());
        QCOMPARE(both.rate.max, alone.rate.max);
        QVERIFY(!both.earlier.empty());
        for (const measure::RatePoint& p : both.earlier) QVERIFY(p.bitsPerSecond <= both.rate.max);
        const QImage drawn = chart->grab().toImage();
        QVERIFY(pixelsOf(drawn, SpeedChart::kPreviousColour) > 100);
        // Its label is in a row of its own, above the plot and under the legend, covering no line.
        const QRectF label = chart->previousLabelArea();
        QVERIFY(!label.isEmpty());
        QVERIFY(label.bottom() < chart->plotArea().top());
        QVERIFY(label.top() >= chart->fontMetrics().height());
        QVERIFY(chart->rect().contains(label.toRect()));
        QCOMPARE(pixelsOf(drawn, SpeedChart::kPhaseColour) > 0, !both.phases.empty());
    }

    // A row a point: its time, its bytes, the rate since the point before.
    void savesTheCourseAsCsv() {
        window()->showCourse(course({{2, 100e6}, {2, 25e6}}));
        Preset preset;
        window()->CsvDialog->runModal = choosing(path("course.csv"), preset);
        window()->SaveCsvButton->click();
        QVERIFY2(QRegularExpression("^transfer-speed-\\d{8}-\\d{6}\\.csv$").match(preset.name).hasMatch(),
                 qPrintable(preset.name));
        QCOMPARE(testsupport::readFile(*dir / "course.csv"), std::string("seconds,bytes,bits_per_second\r\n"
                                                                         "0.000000000,0,0\r\n"
                                                                         "1.000000000,100000000,800000000\r\n"
                                                                         "2.000000000,200000000,800000000\r\n"
                                                                         "3.000000000,225000000,200000000\r\n"
                                                                         "4.000000000,250000000,200000000\r\n"));
    }

    // In a folder others write to: a link at the chosen name is replaced, never followed, and a
    // FIFO there is refused with the box (opening it would hang the window), left as it was.
    void aLinkAtTheNameIsReplacedAndAFifoRefused() {
        window()->showCourse(kSlowingDown);
        testsupport::writeFile(*dir / "victim.txt", "someone's own");
        std::filesystem::create_symlink(*dir / "victim.txt", *dir / "linked.csv");
        Preset preset;
        window()->CsvDialog->runModal = choosing(path("linked.csv"), preset);
        window()->SaveCsvButton->click();
        QCOMPARE(testsupport::readFile(*dir / "victim.txt"), std::string("someone's own"));
        QVERIFY(!QFileInfo(path("linked.csv")).isSymLink());
        QCOMPARE(testsupport::readFile(*dir / "linked.csv").rfind("seconds,bytes,bits_per_second\r\n", 0), 0u);

        QVERIFY(::mkfifo((*dir / "pipe.png").c_str(), 0666) == 0);
        window()->PictureDialog->runModal = choosing(path("pipe.png"), preset);
        ModalScript script;
        script.then(ModalScript::key(Qt::Key_Return));
        window()->SavePictureButton->click();
        QVERIFY(script.done());
        QCOMPARE(script.seen.at(0).text, text("ERROR: ファイルの保存に失敗しました。"));
        QVERIFY(std::filesystem::is_fifo(*dir / "pipe.png"));
    }

    // Under a locale with a decimal comma, as the program's toolkit sets it from the user's, the
    // CSV still has three fields a row, each a number with a '.' where it has decimals.
    void savesTheCourseAsCsvUnderADecimalCommaLocale() {
        window()->showCourse({{0, 0}, {0.005601227, 1 << 20}, {1.25, 3 << 20}, {2.5, 5 << 20}});
        const testsupport::DecimalCommaLocale german;
        if (!german.active()) QSKIP(german.reason().c_str());
        QString error;
        QVERIFY2(window()->saveCsv(path("course.csv"), &error), qPrintable(error));
        const QStringList rows = QString::fromStdString(testsupport::readFile(*dir / "course.csv"))
                                     .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows.at(0), QStringLiteral("seconds,bytes,bits_per_second"));
        const QRegularExpression row(QStringLiteral("^\\d+\\.\\d{9},\\d+,\\d+$"));
        for (const QString& line : rows.mid(1)) QVERIFY2(row.match(line).hasMatch(), qPrintable(line));
        QCOMPARE(rows.at(2), QStringLiteral("0.005601227,1048576,1497637571"));
    }

    // A folder gone between the choice and the writing: the box says so, and nothing is left.
    void aFileThatCannotBeWrittenIsSaidSo() {
        window()->showCourse(kSlowingDown);
        Preset preset;
        window()->CsvDialog->runModal = choosing(path("gone/course.csv"), preset);
        ModalScript script;
        script.then(ModalScript::key(Qt::Key_Return));
        window()->SaveCsvButton->click();
        QVERIFY(script.done());
        QCOMPARE(script.seen.at(0).text, text("ERROR: ファイルの保存に失敗しました。"));
        QCOMPARE(script.seen.at(0).icon, QMessageBox::Critical);
        QVERIFY(!QFileInfo::exists(path("gone")));
    }
};

TRANSFER_SPEED_TEST_MAIN(SpeedCourseTest)
#include "speed_course_test.moc"
