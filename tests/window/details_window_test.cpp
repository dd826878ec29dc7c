// The details window "速度の推移" beyond its chart: the run's lines under it, the whole result on
// the clipboard as the command line prints it, the previous run drawn behind, the history switch,
// and the history's list with its filter by drive and its delete; each on a history of its own.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QHeaderView>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTimer>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <thread>

#include "form_under_test.h"
#include "measure/history/history.h"
#include "measure/history/history_file.h"
#include "measure/text/messages.h"
#include "modal_script.h"
#include "support/silent_mount.h"
#include "support/slow_files.h"
#include "support/temp_dir.h"
#include "test_main.h"
#include "window/Unit1.h"
#include "window/history_panel.h"
#include "window/measure_jobs.h"
#include "window/program_settings.h"
#include "window/speed_chart.h"

using testsupport::TempDir;

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

measure::DriveEnd disk(const char* name) {
    return {.kind = measure::EndKind::Disks,
            .disks = {{.name = name, .fingerprint = std::string("fp-") + name}},
            .fileSystem = "ext4"};
}

// How many pixels are close to `colour`.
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

// A run that did everything the command line can say of it: a course of two phases, each side
// alone and the verdict, the read-back, a note and both drives.
measure::RunRecord everythingSaid() {
    measure::RunRecord record{.sourceBytes = 250'000'000};
    measure::Measurement copy{.seconds = 8, .elapsed = std::chrono::seconds(8)};
    copy.copy.copied = true;
    copy.copy.bytes = 250'000'000;
    copy.course = {{0, 0}};
    for (int s = 1; s <= 8; ++s)
        copy.course.push_back({double(s), copy.course.back().bytes + (s <= 4 ? 50'000'000u : 12'500'000u)});
    record.analysis = measure::analyseCourse(copy.course);
    record.measurement = copy;
    measure::Measurement reading{.elapsed = std::chrono::seconds(2)}, writing{.elapsed = std::chrono::seconds(4)};
    reading.copy.copied = writing.copy.copied = true;
    reading.copy.bytes = writing.copy.bytes = 250'000'000;
    record.sides = measure::SidesAlone{reading, writing};
    record.limitedBy = measure::LimitingSide::Destination;
    record.verified = measure::ReadBack{.read = true, .equal = true, .bytes = 250'000'000, .seconds = 2};
    record.notes = {{"memory_destination", "注意: 転送先はメモリ上にあります"}};
    record.sourceDrive = disk("vda");
    record.destinationDrive = disk("vdb");
    record.figures = measure::figuresOf(record);
    return record;
}

}  // namespace

class DetailsWindowTest : public QObject {
    Q_OBJECT

    FormUnderTest under;
    TempDir*& dir = under.dir;
    TForm1*& form = under.form;
    testsupport::SlowFiles* files = nullptr;
    testsupport::ScriptedClock clock;
    TempDir* state = nullptr;  // the history's home, a fresh one for each test

    DetailsWindow* window() const { return form->courseWindow(); }
    QString path(const char* name) const { return under.path(name); }
    std::string historyPath() const { return state->path() / "transfer-speed/history.sqlite3"; }

    // A copy of 1 MiB from `from` to `to` under the temporary folder, through the start button, a
    // piece of 64 KiB after each pause.
    void copy(const char* from, const char* to, std::chrono::milliseconds pause = std::chrono::milliseconds(2)) {
        testsupport::writeFile(*dir / from, testsupport::patternBytes(1 << 20));
        std::filesystem::remove(*dir / to);
        form->Edit1->setText(path(from));
        form->Edit2->setText(path(to));
        files->calls.pause = pause;
        clock.span(0.5);
        QVERIFY(clickStart(*form));
    }
    // The form, with the two folders whose drives differ.
    bool open() {
        if (!under.open(files, &clock)) return false;
        std::filesystem::create_directory(*dir / "a");
        std::filesystem::create_directory(*dir / "b");
        return true;
    }
    // The clock's readings for each side alone: reading for a quarter second, writing for half.
    void sidesTimed() {
        const double second = testsupport::ScriptedClock::kSecond;
        clock.readings = {45001.0, 45001.0 + 0.25 * second, 45002.0, 45002.0 + 0.5 * second};
    }
    std::vector<measure::StoredRun> kept() const {
        if (!std::filesystem::exists(historyPath())) return {};
        auto opened = measure::History::open(historyPath());
        return std::get<measure::History>(opened).last(100).value();
    }

private slots:
    void init() {
        state = new TempDir;
        ::setenv("XDG_STATE_HOME", state->path().c_str(), 1);
        files = new testsupport::SlowFiles;
        // The drive of a path by its folder's name: "a/…" on vda, anything else on vdb.
        files->drives = [](int fd) {
            const std::filesystem::path at = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd));
            return disk(std::find(at.begin(), at.end(), "a") != at.end() ? "vda" : "vdb");
        };
        QVERIFY(open());
    }
    void cleanup() {
        under.close();
        delete files;
        settings::setHistoryRecorded(true);
        delete state;
    }

    // One run's rate reads the same in the main window, in the details window's header over a
    // course too short for phases, and on the clipboard: the copy's own, not its course's.
    void oneRateInTheMainWindowTheHeaderAndTheClipboard() {
        copy("a/source.bin", "b/copy.bin");
        const QString rate = form->Label8->text();
        QVERIFY(rate.endsWith(text("bps")));
        const QStringList header = window()->SummaryLabel->text().split(QLatin1Char('\n'));
        // ... in megabytes a second too (decimal), as drives are sold by.
        const QRegularExpression withBytes(QRegularExpression::escape(rate) + " \\(([0-9.,]+ MB/s)\\)");
        const QRegularExpressionMatch bytes = withBytes.match(header.value(0));
        QVERIFY2(bytes.hasMatch() && header.value(0).startsWith(text(measure::messages::kWholeCourseRate) + rate),
                 qPrintable(header.value(0)));
        QVERIFY(window()->resultText().contains(text(measure::messages::kRateCaption) + QLatin1Char(' ') + rate + " (" +
                                                bytes.captured(1) + ")\n"));
    }

    // Under the chart in this order, each selectable: the drives and the comparison, the notes,
    // each side alone with its verdict, the read-back. The button and Ctrl+C (with no text
    // selected) put the command line's lines on the clipboard, in its order.
    void theLinesInOrderAndTheResultOnTheClipboard() {
        const QStringList notes{text("注意: 転送先はメモリ上にあります")};
        const std::vector<std::string> comparison{"前回 (2026-12-20 21:15): 104.86 Mbps → 今回 +90 %"};
        window()->showRun(everythingSaid(), {}, comparison, notes, std::nullopt);
        window()->open();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        const QList<TLabel*> groups{window()->DrivesLabel, window()->NotesLabel, window()->SidesLabel,
                                    window()->VerifiedLabel};
        const QStringList said{
            text("転送元: vda\n転送先: vdb\n前回 (2026-12-20 21:15): 104.86 Mbps → 今回 +90 %"),
            text("注意: 転送先はメモリ上にあります"),
            text("読み込みのみ 1 Gbps\n書き込みのみ 500 Mbps\n律速: 転送先の書き込み"),
            text("検証: 一致 (読み戻し 1 Gbps)"),
        };
        int below = window()->Chart->mapTo(window(), QPoint(0, window()->Chart->height())).y();
        for (qsizetype i = 0; i < groups.size(); ++i) {
            TLabel* group = groups[i];
            QCOMPARE(group->text(), said[i]);
            QVERIFY(group->isVisible());
            QCOMPARE(group->textInteractionFlags(), Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            const int top = group->mapTo(window(), QPoint(0, 0)).y();
            QVERIFY2(top >= below, qPrintable(group->objectName()));
            below = top + group->height();
        }

        const QString expected = text(
            "ファイルサイズ 238.42 Mバイト\n"
            "処理時間 8 秒\n"
            "転送速度 250 Mbps (31.25 MB/s)\n"
            "読み込みのみ 1 Gbps\n"
            "書き込みのみ 500 Mbps\n"
            "律速: 転送先の書き込み\n"
            "速度の推移 最初の 190.73 Mバイトは 400 Mbps、その後は 100 Mbps\n"
            "転送元: vda\n"
            "転送先: vdb\n"
            "注意: 転送先はメモリ上にあります\n"
            "前回 (2026-12-20 21:15): 104.86 Mbps → 今回 +90 %\n"
            "検証: 一致 (読み戻し 1 Gbps)\n");
        QClipboard* clipboard = QApplication::clipboard();
        clipboard->clear();
        window()->CopyResultButton->click();
        QCOMPARE(clipboard->text(), expected);

        clipboard->clear();
        window()->SaveCsvButton->setFocus();
        QTest::keySequence(window(), QKeySequence::Copy);
        QCOMPARE(clipboard->text(), expected);
        // Text selected in a line is what Ctrl+C copies there.
        window()->SidesLabel->setFocus();
        window()->SidesLabel->setSelection(0, 6);
        QTest::keySequence(window()->SidesLabel, QKeySequence::Copy);
        QCOMPARE(clipboard->text(), text("読み込みのみ"));
    }

    // The last copy on the same drives, grey behind this one with its time, until unticked.
    void thePreviousRunIsDrawnBehindAndHides() {
        copy("a/x.bin", "a/y.bin", std::chrono::milliseconds(20));  // slower, and longer than the next
        QVERIFY(!window()->PreviousCheck->isEnabled());             // nothing before it
        QVERIFY(!window()->Chart->previousDrawn());
        copy("a/x.bin", "a/y.bin");
        window()->open();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        const std::vector<measure::StoredRun> runs = kept();
        QCOMPARE(runs.size(), std::size_t(2));
        QTRY_VERIFY(window()->PreviousCheck->isEnabled() && window()->PreviousCheck->isChecked());
        QVERIFY(window()->Chart->previousDrawn());
        QCOMPARE(window()->Chart->previousLabel(),
                 text("前回 (") + QString::fromStdString(measure::localTimeText(runs[1].atUtc)) + ")");
        const int shown = pixelsOf(window()->Chart->grab().toImage(), SpeedChart::kPreviousColour);
        window()->PreviousCheck->click();
        QVERIFY(!window()->Chart->previousDrawn());
        const int hidden = pixelsOf(window()->Chart->grab().toImage(), SpeedChart::kPreviousColour);
        QVERIFY2(shown - hidden > 50, qPrintable(QStringLiteral("%1 against %2").arg(shown).arg(hidden)));
        window()->PreviousCheck->click();
        QVERIFY(window()->Chart->previousDrawn());
    }

    // Off, the window's runs are neither kept nor compared; the choice outlives the window.
    void theHistorySwitchOffKeepsNothing() {
        window()->HistoryCheck->click();
        QVERIFY(!window()->HistoryCheck->isChecked());
        QVERIFY(!settings::historyRecorded());
        copy("a/x.bin", "a/y.bin");
        copy("a/x.bin", "a/y.bin");
        QVERIFY(kept().empty());
        QVERIFY(!window()->DrivesLabel->text().contains(text("前回")));
        QVERIFY(!window()->PreviousCheck->isEnabled());
        under.close();
        QVERIFY(open());
        QVERIFY(!window()->HistoryCheck->isChecked());
        window()->HistoryCheck->click();
        copy("a/x.bin", "a/y.bin");
        QCOMPARE(kept().size(), std::size_t(1));
    }

    // Newest first; narrowed to the drive under a chosen folder; a run chosen is shown above with
    // its lines; deleted only once the question is answered yes.
    void theHistoryListFiltersSelectsAndDeletes() {
        copy("a/x.bin", "a/y.bin");
        copy("b/x.bin", "b/y.bin");
        window()->open();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        HistoryPanel* history = window()->History;
        QTreeWidget* list = history->RunList;
        QTRY_COMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->headerItem()->text(7), text("結果"));
        QCOMPARE(list->topLevelItem(0)->text(8), text("vdb"));  // the newest first
        QCOMPARE(list->topLevelItem(1)->text(8), text("vda"));
        QCOMPARE(list->topLevelItem(1)->text(7), text("完了"));

        history->FolderDialog->runModal = [this](QFileDialog& dialog) {
            dialog.selectFile(path("a"));
            return int(QDialog::Accepted);
        };
        history->FilterButton->click();
        QTRY_COMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(8), text("vda"));
        QVERIFY(history->FilterLabel->text().endsWith(path("a")));

        window()->showCourse({});
        list->setCurrentItem(list->topLevelItem(0));
        QTRY_VERIFY(!window()->Chart->model().empty());  // its course, from the history
        QVERIFY(window()->DrivesLabel->text().startsWith(text("転送元: vda\n転送先: vda")));
        QVERIFY(window()->resultText().startsWith(text("ファイルサイズ 1 Mバイト\n処理時間 0.5 秒\n")));

        ModalScript no;
        no.then(ModalScript::key(Qt::Key_Escape));
        history->ForgetButton->click();
        QVERIFY(no.done());
        QCOMPARE(no.seen.at(0).text, text("選択した実行を履歴から削除します。よろしいですか？"));
        QCOMPARE(kept().size(), std::size_t(2));
        ModalScript yes;
        yes.then(ModalScript::key(Qt::Key_Return));
        history->ForgetButton->click();
        QVERIFY(yes.done());
        QTRY_COMPARE(list->topLevelItemCount(), 0);
        QCOMPARE(kept().size(), std::size_t(1));
        history->AllDrivesButton->click();
        QTRY_COMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(8), text("vdb"));
    }

    // At the window's first size every column but the paths shows its header and texts whole,
    // the drives' long descriptions too (scrolled to); each path is shown elided in the middle
    // where it is longer than its room, whole in its tooltip; the figures and the result are in
    // sight beside the paths.
    void theHistoryListShowsItsTextsWholeAndThePathsElided() {
        files->drives = [](int) {
            return measure::DriveEnd{.kind = measure::EndKind::Fuse,
                                     .fileSystem = "fuse.sshfs",
                                     .detail = "backup@nas.example.org:/srv/backup/weekly"};
        };
        const std::string deep = "a/" + std::string(80, 'p') + ".bin";
        copy(deep.c_str(), "b/y.bin");
        window()->open();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QTreeWidget* list = window()->History->RunList;
        QTRY_COMPARE(list->topLevelItemCount(), 1);
        QTreeWidgetItem* newest = list->topLevelItem(0);
        QCOMPARE(newest->text(8), text("backup@nas.example.org:/srv/backup/weekly (FUSE)"));
        const QString source = path(deep.c_str());
        QCOMPARE(newest->text(2), source);
        QCOMPARE(newest->toolTip(2), source);
        QCOMPARE(newest->text(3), path("b/y.bin"));
        QCOMPARE(newest->toolTip(3), path("b/y.bin"));

        QHeaderView* header = list->header();
        const QFontMetrics metrics = list->fontMetrics();
        // The room the item's text is drawn in, as the delegate leaves it.
        const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        for (int column = 0; column < header->count(); ++column) {
            if (column == 2 || column == 3) continue;
            const QString caption = list->headerItem()->text(column);
            QVERIFY2(header->sectionSize(column) >= header->sectionSizeHint(column), qPrintable(caption));
            for (int row = 0; row < list->topLevelItemCount(); ++row) {
                const QString shown = list->topLevelItem(row)->text(column);
                QVERIFY2(metrics.horizontalAdvance(shown) + margins <= header->sectionSize(column),
                         qPrintable(caption + ": " + shown));
            }
        }
        QVERIFY(header->sectionViewportPosition(7) + header->sectionSize(7) <= list->viewport()->width());
        // The long path has less room than it needs, but enough to tell it by; elided in the middle.
        QCOMPARE(list->textElideMode(), Qt::ElideMiddle);
        QVERIFY(header->sectionSize(2) < metrics.horizontalAdvance(source));
        QVERIFY(header->sectionSize(2) >= metrics.averageCharWidth() * 12);
        const QString elided = metrics.elidedText(source, Qt::ElideMiddle, header->sectionSize(2) - margins);
        QVERIFY2(
            elided.startsWith(QLatin1Char('/')) && elided.endsWith(text("pp.bin")) && elided.contains(QChar(0x2026)),
            qPrintable(elided));
        // A window wide enough for all of it shows the paths whole too.
        window()->resize(window()->width() + header->length() + metrics.horizontalAdvance(source), window()->height());
        QTRY_VERIFY(header->sectionSize(2) >= metrics.horizontalAdvance(source) + margins);
        QVERIFY(header->length() <= list->viewport()->width());
    }

    // A run kept by another program while the window is open (here through a History of its own
    // on the same file, as a run on the command line keeps it) is listed without the window being
    // opened again; the run chosen stays chosen.
    void aRunKeptElsewhereIsListedWhileTheWindowIsOpen() {
        copy("b/x.bin", "b/y.bin");
        window()->open();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QTreeWidget* list = window()->History->RunList;
        QTRY_COMPARE(list->topLevelItemCount(), 1);
        list->setCurrentItem(list->topLevelItem(0));
        const QString chosen = list->topLevelItem(0)->text(0);
        {
            auto opened = measure::History::open(historyPath());
            QVERIFY(std::holds_alternative<measure::History>(opened));
            QVERIFY(std::get<measure::History>(opened).record(
                everythingSaid(), {.sourcePath = "/elsewhere/in.bin", .destinationPath = "/elsewhere/out.bin"}));
        }
        QTRY_COMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(0)->text(2), text("/elsewhere/in.bin"));
        QCOMPARE(list->topLevelItem(0)->text(8), text("vda"));  // its drives as it kept them
        QCOMPARE(list->currentItem()->text(0), chosen);
        QVERIFY(list->currentItem()->isSelected());
    }

    // Each action on the last run's copy runs on the copy's task: the main window's inputs and
    // the actions locked, the stop usable, until it ends; what it found is said under the chart,
    // in the result and in the run's stored entry.
    void bothActionsRunLockTheInputsAndAreKept() {
        copy("a/x.bin", "a/y.bin");
        window()->open();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        const QList<QWidget*> inputs{form->Edit1, form->Button1, form->Edit2, form->Button2, form->Button3};
        const auto locked = [&] {
            for (QWidget* input : inputs)
                if (input->isEnabled()) return false;
            return !window()->VerifyButton->isEnabled() && !window()->SidesButton->isEnabled() &&
                   window()->StopButton->isEnabled();
        };
        const auto unlocked = [&] {
            for (QWidget* input : inputs)
                if (!input->isEnabled()) return false;
            return window()->VerifyButton->isEnabled() && !window()->StopButton->isEnabled();
        };
        QVERIFY(unlocked());

        window()->VerifyButton->click();
        QVERIFY(locked());
        QVERIFY(window()->ActionProgress->isVisible());
        QTRY_VERIFY(unlocked());
        QVERIFY2(window()->VerifiedLabel->text().startsWith(text("検証: 一致 (読み戻し ")),
                 qPrintable(window()->VerifiedLabel->text()));
        QVERIFY(window()->resultText().contains(window()->VerifiedLabel->text()));

        files->cacheDrop = std::chrono::milliseconds(600);  // reading alone starts after it
        bool stepShown = false;
        QTimer watch;
        watch.setInterval(20);
        connect(&watch, &QTimer::timeout,
                [&] { stepShown = stepShown || window()->ActionLabel->text().startsWith(text("読み込みのみ")); });
        watch.start();
        sidesTimed();
        window()->SidesButton->click();
        QVERIFY(locked());
        QTRY_VERIFY(unlocked());
        QVERIFY(stepShown);
        const QStringList sides = window()->SidesLabel->text().split('\n');
        QCOMPARE(sides.size(), 3);
        QVERIFY2(sides[0].startsWith(text("読み込みのみ ")) && sides[0].endsWith(text(" (コピーの後に測定)")),
                 qPrintable(sides[0]));
        QVERIFY(sides[1].startsWith(text("書き込みのみ ")));

        // Both joined to the stored run, as the history shows it again, once its thread has.
        QTRY_VERIFY(kept().front().record && kept().front().record->sides);
        const measure::StoredRun stored = kept().front();
        QVERIFY(stored.record && stored.record->verified && stored.record->verified->equal);
        QVERIFY(stored.record->sides && stored.record->sides->afterCopy);
    }

    // Each action's signals are its own: the run's say nothing of it, nor the other action's.
    void eachActionSignalsAsItself() {
        copy("a/x.bin", "a/y.bin");
        window()->open();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        MeasureJobs& jobs = form->jobs();
        using Finished = void (MeasureJobs::*)(const measure::RunRecord&);
        struct Case {
            TButton* button;
            Finished own, other;
        };
        files->cacheDrop = std::chrono::milliseconds(300);  // long enough for a progress report
        for (const Case& c : {Case{window()->VerifyButton, &MeasureJobs::verifyFinished, &MeasureJobs::sidesFinished},
                              Case{window()->SidesButton, &MeasureJobs::sidesFinished, &MeasureJobs::verifyFinished}}) {
            sidesTimed();
            QSignalSpy prepared(&jobs, &MeasureJobs::runPrepared);
            QSignalSpy progress(&jobs, &MeasureJobs::runProgress);
            QSignalSpy finished(&jobs, &MeasureJobs::runFinished);
            QSignalSpy keptRun(&jobs, &MeasureJobs::runKept);
            QSignalSpy own(&jobs, c.own);
            QSignalSpy other(&jobs, c.other);
            c.button->click();
            QVERIFY(own.wait(60000));
            QCOMPARE(own.size(), 1);
            for (const QSignalSpy* unheard : {&prepared, &progress, &finished, &keptRun, &other})
                QCOMPARE(unheard->size(), 0);
        }
    }

    // A history whose file never answers (a home on a share that went away) holds up its own
    // thread only: the copy is shown, the window answers, and the next run is made and shown.
    void aHistoryThatNeverAnswersLeavesTheWindowLive() {
        testsupport::SilentMount silent;
        if (!silent.mounted()) QSKIP(silent.reason().c_str());
        under.close();
        ::setenv("STATE_DIRECTORY", silent.mount().c_str(), 1);
        const bool opened = open();
        ::unsetenv("STATE_DIRECTORY");
        QVERIFY(opened);
        // Should the window's thread be held there, the file system goes after a while, so that
        // the test fails rather than hangs.
        std::atomic<bool> heldUp{false};
        std::jthread watchdog([&silent, &heldUp](std::stop_token stop) {
            std::mutex lock;
            std::condition_variable_any never;
            std::unique_lock held(lock);
            never.wait_for(held, stop, std::chrono::seconds(20), [] { return false; });
            if (stop.stop_requested()) return;
            heldUp = true;
            silent.letGo();
        });
        const std::string bytes = testsupport::patternBytes(1 << 20);
        testsupport::writeFile(*dir / "a/x.bin", bytes);
        form->Edit1->setText(path("a/x.bin"));
        for (const char* to : {"a/y.bin", "a/z.bin"}) {
            form->Edit2->setText(path(to));
            clock.span(0.5);
            QTest::mouseClick(form->Button3, Qt::LeftButton);
            QVERIFY(!form->Button3->isEnabled());
            QTRY_VERIFY_WITH_TIMEOUT(form->Button3->isEnabled(), 60000);
            QCOMPARE(form->Label6->text(), text("0.5 秒"));
            QCOMPARE(testsupport::readFile(*dir / to), bytes);
            if (std::string(to) == "a/y.bin") QVERIFY(silent.waitUntilAsked());  // the history waits on its file
        }
        bool ran = false;
        QMetaObject::invokeMethod(
            form, [&ran] { ran = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(ran);
        QVERIFY(!heldUp);
    }

    // The stop ends an action, and a copy started from the main window; the program goes on.
    void theStopEndsAnActionAndACopy() {
        copy("a/x.bin", "a/y.bin");
        window()->open();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        files->cacheDrop = std::chrono::milliseconds(1500);
        sidesTimed();
        window()->SidesButton->click();
        window()->StopButton->click();
        QTRY_VERIFY(!window()->StopButton->isEnabled());
        QVERIFY(window()->SidesLabel->isHidden());  // a stopped action adds nothing
        QVERIFY(form->Button3->isEnabled() && form->Edit1->isEnabled());

        files->cacheDrop = std::chrono::milliseconds(0);
        files->calls.pause = std::chrono::milliseconds(50);  // 16 pieces: most of a second
        std::filesystem::remove(*dir / "a/y.bin");
        bool stoppedDuringCopy = false;
        QTimer::singleShot(200, this, [&] {
            stoppedDuringCopy = window()->StopButton->isEnabled();
            window()->StopButton->click();
        });
        QVERIFY(clickStart(*form));
        QVERIFY(stoppedDuringCopy);
        QVERIFY(!std::filesystem::exists(*dir / "a/y.bin"));  // the partial copy is gone
        QVERIFY(form->isVisible() && form->Button3->isEnabled());
        QCOMPARE(kept().front().outcome, measure::Outcome::Stopped);  // kept as what it was
    }

    // A copy replaced at its name since its run, or rewritten in place at its size (the same
    // device and inode), is refused with the core's reason, from the last run and from the
    // history alike, and nothing runs.
    void aReplacedCopyIsRefused_data() {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("another file at the name") << false;
        QTest::newRow("the copy rewritten at its size") << true;
    }
    void aReplacedCopyIsRefused() {
        QFETCH(bool, inPlace);
        copy("a/x.bin", "a/y.bin");
        std::string put = "someone else's";
        if (inPlace) {
            put = testsupport::readFile(*dir / "a/y.bin");
            std::reverse(put.begin(), put.end());
            testsupport::writeFile(*dir / "a/y.bin", put);
        } else {
            // Made before the copy goes, so that it cannot take the copy's inode number again.
            testsupport::writeFile(*dir / "a/other.bin", put);
            std::filesystem::rename(*dir / "a/other.bin", *dir / "a/y.bin");
        }
        window()->open();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        for (TButton* action : {window()->VerifyButton, window()->SidesButton}) {
            ModalScript script;
            script.then(ModalScript::key(Qt::Key_Return));
            action->click();
            QTRY_VERIFY(script.done());
            QCOMPARE(script.seen.at(0).text, text(measure::messages::kKeptCopyReplaced));
            QVERIFY(!window()->StopButton->isEnabled() && form->Button3->isEnabled());
        }
        QVERIFY(window()->VerifiedLabel->isHidden());

        QTreeWidget* list = window()->History->RunList;
        QTRY_COMPARE(list->topLevelItemCount(), 1);
        list->setCurrentItem(list->topLevelItem(0));
        QTRY_VERIFY(window()->VerifyButton->isEnabled());
        ModalScript script;
        script.then(ModalScript::key(Qt::Key_Return));
        window()->VerifyButton->click();
        QTRY_VERIFY(script.done());
        QCOMPARE(script.seen.at(0).text, text(measure::messages::kKeptCopyReplaced));
        QCOMPARE(testsupport::readFile(*dir / "a/y.bin"), put);
        QCOMPARE(kept().front().outcome, measure::Outcome::Copied);
    }

    // Every control has a name for a screen reader, the chart the summary as its description,
    // and the focus moves through the controls as they are laid out: down the window, then
    // along each row.
    void accessibleNamesAndTabOrder() {
        copy("a/x.bin", "a/y.bin");
        window()->showRun(everythingSaid(), {}, {"前回"}, {text("注意")}, std::nullopt);
        window()->open();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QCOMPARE(window()->Chart->accessibleDescription(), window()->SummaryLabel->text());
        QWidget* first = window()->SummaryLabel;
        QList<QWidget*> order;
        for (QWidget* at = first; order.size() < 40;) {
            if (at->isVisibleTo(window()) && at->focusPolicy() & Qt::TabFocus && at->isEnabled()) order << at;
            at = at->nextInFocusChain();
            if (at == first) break;
        }
        QVERIFY(order.size() >= 10);
        for (QWidget* control : order) {
            const auto* accessible = QAccessible::queryAccessibleInterface(control);
            QVERIFY2(accessible && !accessible->text(QAccessible::Name).isEmpty(), qPrintable(control->objectName()));
        }
        for (qsizetype i = 1; i < order.size(); ++i) {
            const QRect before(order[i - 1]->mapTo(window(), QPoint()), order[i - 1]->size());
            const QRect after(order[i]->mapTo(window(), QPoint()), order[i]->size());
            // The next control is below the last one, or beside it on the same row.
            const bool down = after.top() >= before.bottom() - 2;
            const bool along = after.left() >= before.right() - 2 && after.top() < before.bottom();
            QVERIFY2(down || along, qPrintable(order[i - 1]->objectName() + " → " + order[i]->objectName()));
        }
    }
};

TRANSFER_SPEED_TEST_MAIN(DetailsWindowTest)
#include "details_window_test.moc"
