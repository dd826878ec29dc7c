// The window with a destination whose server stops answering part way (frozen, not gone): the
// copy's thread waits in the kernel, where no stop reaches it. A stop still ends the job in a
// few seconds: the window says that the copy was left waiting, with the hidden name it may
// leave, and goes on; a stop signal still ends the program.
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>

#include "form_under_test.h"
#include "measure/text/messages.h"
#include "modal_script.h"
#include "support/altering_mount.h"
#include "support/hidden_file.h"
#include "support/temp_dir.h"
#include "test_main.h"
#include "window/Unit1.h"
#include "window/measure_jobs.h"

namespace {

constexpr std::size_t kMiB = std::size_t(1) << 20;

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

class FrozenShareWindowTest : public QObject {
    Q_OBJECT

    FormUnderTest under;
    TForm1*& form = under.form;
    std::optional<testsupport::AlteringMount> share;

    // A copy of 32 MiB to the share at 2 MiB/s, under way on the server; then the server freezes.
    bool copyingWhenFrozen(std::string& hidden) {
        testsupport::writeFile(*under.dir / "a.bin", testsupport::patternBytes(32 * kMiB));
        form->Edit1->setText(under.path("a.bin"));
        form->Edit2->setText(QString::fromStdString(share->mount() + "/copy.bin"));
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        QElapsedTimer waited;
        waited.start();
        while (testsupport::hiddenFileIn(share->back()).second < off_t(2 * kMiB) && waited.elapsed() < 30000)
            QTest::qWait(20);
        hidden = testsupport::hiddenFileIn(share->back()).first;
        if (hidden.empty()) return false;
        share->freeze();
        QTest::qWait(300);  // the write under way is the server's
        return true;
    }

private slots:
    void init() {
        share.emplace(testsupport::AlteringMount::kNoChange, 2 * kMiB);
        if (!share->mounted()) QSKIP(share->reason().c_str());
        QVERIFY(under.open());
    }
    // The server answers again before the window goes: the left copy ends as a stop does, its
    // hidden file removed, and nothing of it is still running.
    void cleanup() {
        if (share && share->mounted()) {
            share->thaw();
            QTRY_VERIFY_WITH_TIMEOUT(testsupport::hiddenFileIn(share->back()).first.empty(), 30000);
            QTRY_COMPARE_WITH_TIMEOUT(MeasureJobs::leftJobsWaiting(), std::size_t(0), 30000);
        }
        if (form) under.close();
        share.reset();
    }

    // The stop button's stop: the job ends once it has had its time to answer, the box says the copy was left, which
    // process waits and the hidden name; the window takes the next run, to a drive that answers.
    void aStopTheCopyDoesNotAnswerLeavesItAndTheWindowGoesOn() {
        std::string hidden;
        QVERIFY(copyingWhenFrozen(hidden));
        QString boxText, boxDetail;
        ModalScript script;
        script.then([&](QWidget* box) {
            boxText = qobject_cast<QMessageBox*>(box)->text();
            boxDetail = qobject_cast<QMessageBox*>(box)->detailedText();
            box->close();
        });
        QElapsedTimer stopped;
        stopped.start();
        form->jobs().stopJob();  // what the details window's 中止 does
        QTRY_VERIFY_WITH_TIMEOUT(form->Button3->isEnabled(), 10000);
        QVERIFY2(stopped.elapsed() < MeasureJobs::kAnswerWithinMilliseconds + 1000,
                 qPrintable(QString::number(stopped.elapsed())));
        QTRY_VERIFY(script.done());
        QCOMPARE(boxText, text(measure::messages::kCopyLeftWaiting));
        QVERIFY2(boxDetail.contains(text(measure::messages::kLeftWaitingProcess) + QString::number(::getpid())),
                 qPrintable(boxDetail));
        QVERIFY2(boxDetail.contains(QString::fromStdString(share->mount() + "/" + hidden)), qPrintable(boxDetail));
        QCOMPARE(testsupport::hiddenFileIn(share->back()).first, hidden);  // still the waiting copy's
        QCOMPARE(MeasureJobs::leftJobsWaiting(), std::size_t(1));

        const std::string bytes = testsupport::patternBytes(kMiB);
        testsupport::writeFile(*under.dir / "c.bin", bytes);
        form->Edit1->setText(under.path("c.bin"));
        form->Edit2->setText(under.path("d.bin"));
        QVERIFY(clickStart(*form));
        QCOMPARE(testsupport::readFile(*under.dir / "d.bin"), bytes);
    }

    // SIGTERM while the copy waits: the program's event loop ends as soon, with 143.
    void aSignalEndsTheProgramWhileTheCopyWaits() {
        std::string hidden;
        QVERIFY(copyingWhenFrozen(hidden));
        endOnSignals(*form);
        QElapsedTimer stopped;
        QTimer::singleShot(0, form, [&stopped] {
            stopped.start();
            ::raise(SIGTERM);
        });
        QTimer watchdog;  // the program did not end: fail rather than hang
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(20000);
        const int ended = QApplication::exec();
        QCOMPARE(ended, 128 + SIGTERM);
        QVERIFY2(stopped.elapsed() < MeasureJobs::kAnswerWithinMilliseconds + 1000,
                 qPrintable(QString::number(stopped.elapsed())));
    }
};

TRANSFER_SPEED_TEST_MAIN(FrozenShareWindowTest)
#include "frozen_share_window_test.moc"
