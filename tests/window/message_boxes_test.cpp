/*
 * Checks the error box and the overwrite question by opening each one for real and answering it
 * from inside its own event loop. A test first queues a step on a ModalScript, then makes the
 * toolkit call, which does not return until that step has closed the box. The step copies what it
 * needs from the live box into locals of the test, and the comparisons run on those copies and on
 * what the script recorded in its seen list.
 */
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "measure/text/messages.h"
#include "modal_script.h"
#include "test_main.h"
#include "window/toolkit/message_boxes.h"

using measure::Answer;

class MessageBoxesTest : public QObject {
    Q_OBJECT

    static QStringList buttonTexts(QWidget* box) {
        QStringList texts;
        // The cast is unchecked, so a step may call this only when the modal widget it receives is
        // a QMessageBox.
        for (QAbstractButton* b : static_cast<QMessageBox*>(box)->buttons()) texts << b->text();
        return texts;
    }

private slots:
    void errorBoxLooksAsSpecifiedAndEnterOrEscCloseIt() {
        // A failed copy's box keeps its text and button and holds what failed as its detail.
        const QString detail = QStringLiteral("転送先をドライブに書き出す: ドライブの空き容量が足りません");
        // Two details times two keys gives four boxes, each with a fresh script, so seen starts
        // empty every time.
        for (const QString& shownDetail : {QString(), detail})
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
                ModalScript script;
                QStringList buttons;
                QString detailedText;
                QPushButton *defaultButton = nullptr, *escapeButton = nullptr;
                bool appModal = false, centred = false;
                script.then([&](QWidget* w) {
                    auto* box = static_cast<QMessageBox*>(w);
                    buttons = buttonTexts(box);
                    defaultButton = box->defaultButton();
                    escapeButton = qobject_cast<QPushButton*>(box->escapeButton());
                    appModal = box->windowModality() == Qt::ApplicationModal;
                    detailedText = box->detailedText();
                    const QPoint screenCentre = box->screen()->availableGeometry().center();
                    // Allows for rounding: a centre off by (2, 2) gives 4 and passes, (3, 2) gives
                    // 5 and fails.
                    centred = (box->frameGeometry().center() - screenCentre).manhattanLength() <= 4;
                    // Closing comes last, since everything above reads the box while it is still
                    // open.
                    ModalScript::key(key)(w);
                });
                toolkit::showErrorBox(measure::messages::kCopyFailed, shownDetail);
                // A step leaves the queue only when a modal widget appears, so this fails if no
                // box opened.
                QVERIFY(script.done());
                QCOMPARE(detailedText, shownDetail);
                QCOMPARE(script.seen.size(), size_t(1));
                QCOMPARE(script.seen[0].title, QStringLiteral("エラー"));
                QCOMPARE(script.seen[0].text, QString::fromUtf8(measure::messages::kCopyFailed));
                QCOMPARE(script.seen[0].icon, QMessageBox::Critical);
                // With a detail, Qt adds its own button that shows it, in Japanese whatever the
                // locale (this test runs under C.UTF-8).
                QCOMPARE(buttons.size(), shownDetail.isEmpty() ? 1 : 2);
                QCOMPARE(buttons.first(), QStringLiteral("OK"));
                if (!shownDetail.isEmpty()) QCOMPARE(buttons.last(), QStringLiteral("詳細を表示..."));
                // The null check matters because two missing buttons would also compare equal.
                QVERIFY(defaultButton && defaultButton == escapeButton);
                QVERIFY(appModal);
                QVERIFY(centred);
            }
    }

    void overwriteQuestionAnswers_data() {
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("yes");
        // The number picks the case in the test's switch, the bool is whether the answer must be
        // Yes.
        QTest::newRow("Enter") << 0 << true;
        QTest::newRow("Esc") << 1 << false;
        QTest::newRow("closed") << 2 << false;
        QTest::newRow("Y key") << 3 << true;
        QTest::newRow("N key") << 4 << false;
        QTest::newRow("click No") << 5 << false;
    }
    void overwriteQuestionAnswers() {
        QFETCH(int, how);
        QFETCH(bool, yes);
        ModalScript script;
        QStringList buttons;
        script.then([&](QWidget* w) {
            buttons = buttonTexts(w);
            switch (how) {
            case 0: ModalScript::key(Qt::Key_Return)(w); break;
            case 1: ModalScript::key(Qt::Key_Escape)(w); break;
            case 2: ModalScript::closeBox()(w); break;
            // Sent to the box itself without Alt, unlike ModalScript::key, which prefers the
            // focused widget.
            case 3: QTest::keyClick(w, Qt::Key_Y); break;
            case 4: QTest::keyClick(w, Qt::Key_N); break;
            // Index 1 is No, in the button order compared below.
            case 5: static_cast<QMessageBox*>(w)->buttons().at(1)->click(); break;
            }
        });
        const Answer answer = toolkit::askOverwriteBox(measure::messages::kOverwriteQuestion);
        QVERIFY(script.done());
        // Any answer other than Yes counts as a refusal here.
        QCOMPARE(answer == Answer::Yes, yes);
        QCOMPARE(script.seen[0].title, QStringLiteral("警告"));
        QCOMPARE(script.seen[0].icon, QMessageBox::Warning);
        QCOMPARE(buttons, (QStringList{QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)")}));
        // Two lines, split where the text holds its line break.
        QCOMPARE(script.seen[0].text.split('\n'),
                 (QStringList{QStringLiteral("Warning: 転送先ファイルは既に存在します。上書きしますか？"),
                              QStringLiteral("(OKを押すと転送先ファイルはこの時点で削除されます。)")}));
    }
};

TRANSFER_SPEED_TEST_MAIN(MessageBoxesTest)
#include "message_boxes_test.moc"
