// The window while a copy runs: it stays live, shows how far the copy got, takes no input, and
// closing it or a signal stops the copy, removes the partial file and ends the program.
#include <QCloseEvent>
#include <QFileDialog>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <vector>

#include <sys/resource.h>

#include "form_under_test.h"
#include "measure/text/amount_text.h"
#include "measure/text/messages.h"
#include "modal_script.h"
#include "support/slow_files.h"
#include "support/temp_dir.h"
#include "test_main.h"
#include "window/Unit1.h"
#include "window/details_window.h"

using testsupport::TempDir;

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// Every paint of the watched controls: what they showed, and whether the copy had begun.
class PaintLog : public QObject {
public:
    struct Paint {
        QString name, text;
        bool enabled;
        bool copyBegun;
    };
    std::vector<Paint> paints;

    PaintLog(const std::atomic<bool>& copyBegun, std::initializer_list<QWidget*> watched) : copyBegun_(copyBegun) {
        for (QWidget* w : watched) w->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* w = static_cast<QWidget*>(watched);
            const auto* label = qobject_cast<QLabel*>(w);
            paints.push_back({w->objectName(), label ? label->text() : QString(), w->isEnabled(), copyBegun_.load()});
        }
        return false;
    }
    bool painted(const QString& name, const QString& text, bool enabled, bool copyBegun) const {
        for (const Paint& p : paints)
            if (p.name == name && (text.isNull() || p.text == text) && p.enabled == enabled && p.copyBegun == copyBegun)
                return true;
        return false;
    }

private:
    const std::atomic<bool>& copyBegun_;
};

// The desktop's close (title bar, Alt+F4, the system menu) arrives at the window like this.
void closeFromTheDesktop(TForm1* form) {
    QCloseEvent close;
    QApplication::sendEvent(form->windowHandle(), &close);
}

}  // namespace

class LiveCopyTest : public QObject {
    Q_OBJECT

    FormUnderTest under;
    TempDir*& dir = under.dir;
    TForm1*& form = under.form;
    testsupport::SlowFiles* files = nullptr;
    testsupport::ScriptedClock clock;
    int dialogsOpened = 0;

    QString path(const char* name) const { return under.path(name); }
    QList<QWidget*> pathControls() const { return {form->Edit1, form->Button1, form->Edit2, form->Button2}; }

private slots:
    void init() {
        dialogsOpened = 0;
        files = new testsupport::SlowFiles;
        QVERIFY(under.open(files, &clock));
        // A browse button that reacted would open its dialog: counted, never shown.
        form->OpenDialog1->runModal = form->SaveDialog1->runModal = [this](QFileDialog&) {
            ++dialogsOpened;
            return int(QDialog::Rejected);
        };
    }
    void cleanup() {
        under.close();
        delete files;
    }

    void theWindowStaysLiveShowsProgressAndTakesNoInput() {
        const std::size_t size = std::size_t(8) << 20;  // about a second and a half at the slow pace
        testsupport::writeFile(*dir / "a.bin", testsupport::patternBytes(size));
        form->Edit1->setText(path("a.bin"));
        form->Edit2->setText(path("b.bin"));
        clock.span(3);
        files->cacheDrop = std::chrono::milliseconds(400);  // longer than the first figure takes
        QVERIFY(form->ProgressBar1->isHidden());
        PaintLog log(files->begun, {form->Label4, form->Label6, form->Button3});

        QStringList liveTimes, liveRates, timesDuringCacheDrop;
        int samples = 0, barValue = 0;
        bool noInput = true, barShown = true, triedInput = false, prepared = false;
        // Connected after the window's own handler, which shows the bar: set once it is shown.
        connect(&form->jobs(), &MeasureJobs::runPrepared, form, [&prepared] { prepared = true; });
        QTimer sampler;  // fires while the run is waited for: the window's own event loop goes on
        sampler.setInterval(5);
        connect(&sampler, &QTimer::timeout, [&] {
            ++samples;
            for (QWidget* w : pathControls()) noInput = noInput && !w->isEnabled();
            noInput = noInput && !form->Button3->isEnabled();
            // From the run's preparation on, which the window hears of after the click returns.
            barShown = barShown && (!prepared || form->ProgressBar1->isVisible());
            barValue = std::max(barValue, form->ProgressBar1->value());
            if (!files->calls.moved) {
                if (files->begun) timesDuringCacheDrop << form->Label6->text();
                return;
            }
            if (!liveTimes.contains(form->Label6->text())) liveTimes << form->Label6->text();
            if (!liveRates.contains(form->Label8->text())) liveRates << form->Label8->text();
            if (!triedInput) {
                triedInput = true;
                QTest::keyClicks(form->Edit1, "x");
                QTest::mouseClick(form->Edit2, Qt::LeftButton);
                QTest::keyClicks(form->Edit2, "y");
                QTest::mouseClick(form->Button1, Qt::LeftButton);
                QTest::mouseClick(form->Button2, Qt::LeftButton);
                QTest::mouseClick(form->Button3, Qt::LeftButton);  // a second run must not start
                form->Button3->click();
            }
        });
        // Stopped with the run's end, as its job ends (the history keeps it after that): the
        // wait's event loop may still hand it a tick after that.
        connect(&form->jobs(), &MeasureJobs::jobEnded, &sampler, &QTimer::stop);
        sampler.start();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->Button3->setFocus();
        QVERIFY(clickStart(*form));
        sampler.stop();
        QCoreApplication::processEvents();  // anything left over from the copy would be handled now

        // The window's thread kept handling events during the copy, and drew what the run had set
        // before the first byte moved.
        QVERIFY(samples > 10);
        QVERIFY(triedInput);
        QVERIFY(log.painted("Label4", text("8 Mバイト"), true, false));
        QVERIFY(log.painted("Button3", QString(), false, false));
        QVERIFY(log.painted("Label6", QString(), true, true));
        // Live figures in the final texts' format, changing as the copy goes on, and counting from
        // the copy's start, as the measured time does: the cache drop before it shows none.
        QVERIFY(!timesDuringCacheDrop.isEmpty());
        for (const QString& t : timesDuringCacheDrop) QCOMPARE(t, text("0 秒"));
        QVERIFY2(liveTimes.size() >= 2, qPrintable(liveTimes.join(" | ")));
        for (const QString& t : liveTimes) QVERIFY2(t.endsWith(text(" 秒")), qPrintable(t));
        QVERIFY2(liveRates.size() >= 2, qPrintable(liveRates.join(" | ")));
        for (const QString& r : liveRates) QVERIFY2(r.endsWith("bps"), qPrintable(r));
        QVERIFY(prepared);
        QVERIFY(barShown);
        QVERIFY(barValue > 0);
        QVERIFY(noInput);
        // Then exactly the core's final texts, and the window as it was.
        QCOMPARE(form->Label6->text(), text("3 秒"));
        QCOMPARE(form->Label8->text(), QString::fromStdString(measure::rateText(double(size) * 8 / 3)));
        QVERIFY(form->ProgressBar1->isHidden());
        for (QWidget* w : pathControls()) QVERIFY(w->isEnabled());
        QVERIFY(form->Button3->isEnabled());
        QCOMPARE(QApplication::focusWidget(), form->Button3);
        QCOMPARE(form->Edit1->text(), path("a.bin"));
        QCOMPARE(form->Edit2->text(), path("b.bin"));
        QCOMPARE(dialogsOpened, 0);
        QCOMPARE(files->copies.load(), 1);
        QCOMPARE(testsupport::readFile(*dir / "b.bin").size(), size);
    }

    // Closing the window or a signal during the copy: the copy stops, the partial file is
    // removed, and the program's event loop ends with the status the program exits with.
    void stoppingMidCopy_data() {
        QTest::addColumn<int>("signo");
        QTest::addColumn<int>("status");
        QTest::newRow("window closed") << 0 << 0;
        QTest::newRow("SIGTERM") << SIGTERM << 128 + SIGTERM;
    }
    void stoppingMidCopy() {
        QFETCH(int, signo);
        QFETCH(int, status);
        const std::string destination = *dir / "b.bin";
        testsupport::writeFile(*dir / "a.bin", testsupport::patternBytes(std::size_t(32) << 20));  // some seconds
        form->Edit1->setText(path("a.bin"));
        form->Edit2->setText(QString::fromStdString(destination));
        clock.span(5);
        endOnSignals(*form);
        bool clickReturned = false, partialSeen = false;
        QTimer::singleShot(0, form, [&] {
            QTest::mouseClick(form->Button3, Qt::LeftButton);
            clickReturned = true;
        });
        QTimer stopper;
        stopper.setInterval(5);
        connect(&stopper, &QTimer::timeout, [&] {
            if (partialSeen || partialCopySize() == 0) return;
            partialSeen = true;
            if (signo)
                ::raise(signo);
            else
                closeFromTheDesktop(form);
        });
        stopper.start();
        QTimer watchdog;  // the program did not end: fail rather than hang
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(120000);
        const int ended = QApplication::exec();
        QVERIFY(partialSeen);
        QVERIFY(clickReturned);
        QCOMPARE(ended, status);
        QVERIFY(!std::filesystem::exists(destination));
        QCOMPARE(partialCopies(), 0);
        QCOMPARE(files->copies.load(), 1);
    }

    // The details window's 中止 mid-copy: the results are not left at the live figures, as if
    // they were the copy's, but say that it was stopped and how far it got; nothing is left.
    void theStopButtonLeavesNoLiveFiguresAsAResult() {
        const std::size_t size = std::size_t(8) << 20;  // about a second and a half at the slow pace
        testsupport::writeFile(*dir / "a.bin", testsupport::patternBytes(size));
        form->Edit1->setText(path("a.bin"));
        form->Edit2->setText(path("b.bin"));
        clock.span(3);
        QString liveTime, liveRate;
        QTimer stopper;
        stopper.setInterval(5);
        connect(&stopper, &QTimer::timeout, [&] {
            if (partialCopySize() < (std::uintmax_t(1) << 20) || !form->courseWindow()->StopButton->isEnabled()) return;
            stopper.stop();
            liveTime = form->Label6->text();
            liveRate = form->Label8->text();
            form->courseWindow()->StopButton->click();
        });
        stopper.start();
        QVERIFY(clickStart(*form));
        QVERIFY2(liveTime.endsWith(text(" 秒")) && liveRate.endsWith("bps"), qPrintable(liveTime + " | " + liveRate));
        // The measured time, and the rate of what reached the destination, each saying it stopped at
        // the same size, short of the whole.
        const QRegularExpression stoppedTime(text("^3 秒 \\(([0-9.,]+ [KMG]?バイト) で中止\\)$"));
        const QRegularExpressionMatch time = stoppedTime.match(form->Label6->text());
        QVERIFY2(time.hasMatch(), qPrintable(form->Label6->text()));
        const QString reached = time.captured(1);
        QVERIFY(reached != text("8 Mバイト"));
        QVERIFY2(form->Label8->text().endsWith(text(" (中止するまでの ") + reached + ")"),
                 qPrintable(form->Label8->text()));
        QVERIFY(form->Label6->text() != liveTime && form->Label8->text() != liveRate);
        QCOMPARE(form->Label4->text(), text("8 Mバイト"));  // the size looked up stays
        QVERIFY(!std::filesystem::exists(*dir / "b.bin"));
        QCOMPARE(partialCopies(), 0);
        QVERIFY(form->Button3->isEnabled());
    }

    // As under "ulimit -f": a write past the limit fails the copy with its box, where SIGXFSZ
    // would end the program with the partial copy under the name.
    void aFileSizeLimitFailsTheCopy() {
        testsupport::writeFile(*dir / "a.bin", testsupport::patternBytes(std::size_t(2) << 20));
        form->Edit1->setText(path("a.bin"));
        form->Edit2->setText(path("b.bin"));
        clock.span(1);
        rlimit before{};
        ::getrlimit(RLIMIT_FSIZE, &before);
        const rlimit oneMebibyte{rlim_t(1) << 20, before.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &oneMebibyte);
        ModalScript script;
        script.then(ModalScript::key(Qt::Key_Return));
        const bool shown = clickStart(*form);
        ::setrlimit(RLIMIT_FSIZE, &before);
        QVERIFY(shown);
        QCOMPARE(script.seen.size(), std::size_t(1));
        QCOMPARE(script.seen.at(0).text, text(measure::messages::kCopyFailed));
        QVERIFY(!std::filesystem::exists(*dir / "b.bin"));
        QCOMPARE(partialCopies(), 0);
    }

private:
    // The copy under way, under its hidden temporary name beside the source.
    std::vector<std::filesystem::path> partialCopiesFound() const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir->path()))
            if (entry.path().filename().string().rfind(measure::kTemporaryNamePrefix, 0) == 0)
                found.push_back(entry.path());
        return found;
    }
    int partialCopies() const { return int(partialCopiesFound().size()); }
    std::uintmax_t partialCopySize() const {
        std::error_code ignored;
        for (const auto& found : partialCopiesFound()) {
            const auto size = std::filesystem::file_size(found, ignored);
            if (!ignored && size > 0) return size;
        }
        return 0;
    }
};

TRANSFER_SPEED_TEST_MAIN(LiveCopyTest)
#include "live_copy_test.moc"
