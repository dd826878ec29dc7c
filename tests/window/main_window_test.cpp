// The main window as a user meets it: start state, layout, resizing, font, accessibility,
// and transfers run through its own buttons with every box answered.
#include <QAccessible>
#include <QFontDatabase>
#include <QFontInfo>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <clocale>
#include <filesystem>
#include <stdexcept>

#include <unistd.h>

#include "form_under_test.h"
#include "measure/text/amount_text.h"
#include "measure/text/messages.h"
#include "modal_script.h"
#include "support/fault_files.h"
#include "support/temp_dir.h"
#include "support/tmpfs_mount.h"
#include "test_main.h"
#include "window/Unit1.h"
#include "window/details_window.h"
#include "window/toolkit/label_rows.h"

using testsupport::TempDir;

namespace {

// Runs the main window mostly on a scripted clock and a file system that can be told to fail, and
// compares captions, geometry, focus, boxes and result labels with fixed expectations. Before each
// test init() makes a fresh form on the shared files and clock; cleanup() deletes it and clears
// the fault flags. A test of a run sets paths and clock first, queues an answer for each box it
// expects, then presses start, which returns once the run is shown. Layout positions are given for
// this client width and adjusted by however much wider the form is.
constexpr int kDesignedClientWidth = 272;

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// The results' values, each on the row of its caption.
bool isValueLabel(const QString& name) { return name == "Label4" || name == "Label6" || name == "Label8"; }

// A proportional face gives its small kana less room than its full ones; a face whose kana and
// kanji are all one width gives them the same.
bool proportionalKana(const QFont& font) {
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(QString::fromUtf8("ィ")) < metrics.horizontalAdvance(QString::fromUtf8("ア"));
}

// Which kind of face the test's fontconfig file leaves the machine (tests/window/fonts/): with
// none, the machine's own, which the setup gives IPA's proportional face.
bool onlyOneWidthFaces() { return qEnvironmentVariable("TRANSFER_SPEED_TEST_FACES") == "one-width"; }

// Records whether the start button was enabled while the copy ran. The copy runs on a worker:
// the button is asked on its own thread, which keeps handling events meanwhile.
class WatchingFiles : public testsupport::FaultFiles {
public:
    // Set again by init() for each form, since the previous button was deleted with its window.
    QPushButton* button = nullptr;
    // Starts true, so the check for a disabled button can pass only once a copy has looked.
    bool enabledDuringCopy = true;
    bool throwOnCopy = false;
    measure::CopyResult copyFile(const measure::Source& from, const measure::Destination& to,
                                 const measure::CopyControl& control) override {
        // The worker blocks until the window's thread has run the lambda, so the flag is written
        // before the copy goes on. Called on the button's own thread, this connection type would
        // deadlock.
        QMetaObject::invokeMethod(
            button, [this] { enabledDuringCopy = button->isEnabled(); }, Qt::BlockingQueuedConnection);
        // Leaves as an exception instead of a CopyResult, before any data is written, to exercise
        // the path for failures the copy does not report itself.
        if (throwOnCopy) throw std::runtime_error("something broke");
        return FaultFiles::copyFile(from, to, control);
    }
};

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

    FormUnderTest under;
    TempDir*& dir = under.dir;
    TForm1*& form = under.form;
    // The files and the clock belong to the test object and outlive each form that holds pointers
    // to them.
    WatchingFiles files;
    testsupport::ScriptedClock clock;

    void typePaths(const QString& source, const QString& destination) {
        form->Edit1->setText(source);
        form->Edit2->setText(destination);
    }
    QString path(const char* name) const { return under.path(name); }

private slots:
    void init() {
        QVERIFY(under.open(&files, &clock));
        files.button = form->Button3;
    }
    void cleanup() {
        // The form goes first: deleting it waits for a run still under way, which may still read
        // the flags reset below.
        under.close();
        files.failCopy = files.failDelete = files.throwOnCopy = false;
    }

    void startState() {
        QCOMPARE(form->windowTitle(), text("転送速度計算"));
        QCOMPARE(form->Label4->text(), text("0 バイト"));
        QCOMPARE(form->Label6->text(), text("0 秒"));
        QCOMPARE(form->Label8->text(), text("0 bps"));
        QVERIFY(form->Edit1->text().isEmpty() && form->Edit2->text().isEmpty());
        QVERIFY(!form->Edit1->isReadOnly() && !form->Edit2->isReadOnly());
        QVERIFY(form->Button3->isEnabled());
        QVERIFY(form->ProgressBar1->isHidden());  // shown only during a copy
        // In a Qt dialog, Enter typed in a line edit presses the default button, which could start
        // a copy or open a browse dialog unasked.
        QVERIFY(!form->Button1->isDefault() && !form->Button3->isDefault() && !form->Button3->autoDefault());
        // An inactive window has no focus widget, so the focus can be checked only after
        // activation.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QCOMPARE(QApplication::focusWidget(), form->Edit1);
        QTRY_VERIFY(!form->windowIcon().isNull());  // set once the window is painted
        // value(0) yields an invalid size when the icon has none, so an empty list fails the
        // comparison instead of asserting.
        QCOMPARE(form->windowIcon().availableSizes().value(0), QSize(32, 32));
        // On a denser screen Qt scales the whole window, limits included; sizes here stay as designed.
        if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
            QCOMPARE(form->devicePixelRatioF(), qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    }

    // Every control's place, size and text, with the right-anchored ones following the width.
    void layout_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("designed");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("anchors");
        auto row = [](const char* n, const char* p, QRect r, const char* t, const char* a) {
            QTest::newRow(n) << n << p << r << QString::fromUtf8(t) << a;
        };
        row("Label1", "TForm1", {16, 10, 77, 12}, "転送元ファイル", "");
        row("Label2", "TForm1", {16, 64, 79, 12}, "転送先フォルダ", "");
        row("Edit1", "TForm1", {16, 30, 184, 20}, "", "stretch");
        row("Button1", "TForm1", {215, 30, 41, 20}, "参照", "move");
        row("Edit2", "TForm1", {16, 84, 184, 20}, "", "stretch");
        row("Button2", "TForm1", {215, 84, 41, 20}, "参照", "move");
        row("GroupBox1", "TForm1", {16, 164, 240, 89}, "処理結果", "stretch");
        row("Label3", "GroupBox1", {8, 16, 75, 12}, "ファイルサイズ", "");
        row("Label4", "GroupBox1", {96, 16, 40, 12}, "0 バイト", "");
        row("Label5", "GroupBox1", {8, 40, 48, 12}, "処理時間", "");
        row("Label6", "GroupBox1", {96, 40, 22, 12}, "0 秒", "");
        row("Label7", "GroupBox1", {8, 64, 48, 12}, "転送速度", "");
        row("Label8", "GroupBox1", {96, 64, 28, 12}, "0 bps", "");
        row("Button3", "TForm1", {100, 122, 81, 25}, "転送開始", "");
        row("Button4", "TForm1", {215, 124, 41, 20}, "グラフ", "move");   // level with Button3
        row("ProgressBar1", "TForm1", {16, 153, 240, 6}, "", "stretch");  // between Button3 and GroupBox1
    }
    void layout() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, designed);
        QFETCH(QString, caption);
        QFETCH(QString, anchors);
        for (const int width : {form->width(), 333, 500}) {
            form->resize(width, form->height());
            QCOMPARE(form->width(), width);
            auto* w = form->findChild<QWidget*>(name);
            QVERIFY(w);
            QCOMPARE(w->parentWidget()->objectName(), parent);
            const int grown = form->width() - kDesignedClientWidth;
            QRect expected = designed;
            if (anchors == "stretch") expected.setWidth(designed.width() + grown);
            if (anchors == "move") expected.translate(grown, 0);
            if (auto* label = qobject_cast<QLabel*>(w)) {
                QCOMPARE(label->text(), caption);
                expected.setWidth(label->sizeHint().width());  // labels fit their text
                // A value stands where the layout put it, or further right where its caption
                // needs the room in the face this machine shows (a caption's end is checked in
                // captionsEndBeforeTheirValues): the pixel is the font's, not the layout's.
                if (label->x() > designed.x() && isValueLabel(name)) expected.moveLeft(label->x());
            } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                QCOMPARE(button->text(), caption);
            } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
                QCOMPARE(box->title(), caption);
            }
            QCOMPARE(w->geometry(), expected);
            QCOMPARE(w->font().pixelSize(), 12);
            // Screen readers and desktop test tools find each control by its text.
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            QVERIFY(a);
            if (!caption.isEmpty()) QCOMPARE(a->text(QAccessible::Name), caption);
        }
    }

    void editBoxesAreNamedByTheirCaptions() {
        QCOMPARE(QAccessible::queryAccessibleInterface(form->Edit1)->text(QAccessible::Name), text("転送元ファイル"));
        QCOMPARE(QAccessible::queryAccessibleInterface(form->Edit2)->text(QAccessible::Name), text("転送先フォルダ"));
    }

    void tabOrder() {
        QList<QWidget*> order;
        // The focus chain is a ring, so walking on from Edit1 until it comes round again visits
        // each widget once.
        QWidget* w = form->Edit1;
        do {
            // The chain also holds widgets that Tab passes over, such as labels. Testing the bit
            // accepts any policy that includes Tab, not just TabFocus itself.
            if (w->focusPolicy() & Qt::TabFocus) order << w;
            w = w->nextInFocusChain();
        } while (w != form->Edit1);
        QCOMPARE(order, (QList<QWidget*>{form->Edit1, form->Button1, form->Edit2, form->Button2, form->Button3,
                                         form->Button4}));
        QCOMPARE(form->GroupBox1->focusPolicy(), Qt::NoFocus);
    }

    void outerSizeAndLimits() {
        // What the window frame adds on each axis. Qt's limits apply to the client area, while the
        // design gives the outer size: a frame 8 wide turns the outer 280 into a client width of
        // 272.
        const QSize frame = form->frameGeometry().size() - form->size();
        QCOMPARE(form->frameGeometry().size(), QSize(280, 300));
        QCOMPARE(form->minimumSize(), QSize(280, 300) - frame);
        QCOMPARE(form->maximumHeight(), 300 - frame.height());
        QCOMPARE(form->maximumWidth(), QWIDGETSIZE_MAX);
        form->resize(100, 500);  // neither narrower than the limit nor any taller
        QCOMPARE(form->frameGeometry().size(), QSize(280, 300));
        // Height is fixed, so 200 is raised to the same outer 300, while a width of 900 is
        // accepted as asked.
        form->resize(900, 200);
        QCOMPARE(form->frameGeometry().size(), QSize(900 + frame.width(), 300));
        // Button3 has no anchor, so it keeps its place even in the much wider window.
        QCOMPARE(form->Button3->geometry(), QRect(100, 122, 81, 25));
    }

    // The program's start: the window is on the screen, with its title and outer size, before
    // its first control is made; once made, it is the form shown the usual way, control by control.
    void shownBeforeItsControlsAreBuilt() {
        // Records the form's state at the moment its first child widget is added; later controls
        // are ignored, or they would overwrite it with a later state.
        struct FirstControl : QObject {
            bool seen = false, formVisible = false;
            QString title;
            QSize outer;
            bool eventFilter(QObject* watched, QEvent* event) override {
                // The cast yields null for other objects, and also for the form itself until
                // TForm1's own constructor has begun.
                auto* shell = qobject_cast<TForm1*>(watched);
                if (!seen && shell && event->type() == QEvent::ChildAdded &&
                    static_cast<QChildEvent*>(event)->child()->isWidgetType()) {
                    seen = true;
                    formVisible = shell->isVisible();
                    title = shell->windowTitle();
                    outer = shell->frameGeometry().size();
                }
                // The event is only observed and goes on to its receiver.
                return false;
            }
        } first;
        // Installed on the application because the form to be watched does not exist yet: its
        // constructor is what builds the controls. It is removed straight afterwards, so that only
        // this construction is recorded.
        qApp->installEventFilter(&first);
        TForm1 atOnce(&files, &clock, nullptr, TForm1::Showing::atOnce);
        qApp->removeEventFilter(&first);
        QVERIFY(first.seen && first.formVisible);
        QCOMPARE(first.title, text("転送速度計算"));
        QCOMPARE(first.outer, QSize(280, 300));
        QVERIFY(QTest::qWaitForWindowExposed(&atOnce));
        QCOMPARE(atOnce.frameGeometry().size(), form->frameGeometry().size());
        QCOMPARE(atOnce.maximumSize(), form->maximumSize());
        const QList<QWidget*> controls = form->findChildren<QWidget*>();
        // An empty or nearly empty list would let the loop below pass without comparing much.
        QVERIFY(controls.size() > 15);
        for (QWidget* usual : controls) {
            // Unnamed widgets cannot be looked up in the other form, and separate windows are not
            // part of this one's layout.
            if (usual->isWindow() || usual->objectName().isEmpty()) continue;
            auto* control = atOnce.findChild<QWidget*>(usual->objectName());
            QVERIFY2(control, qPrintable(usual->objectName()));
            QCOMPARE(control->isVisible(), usual->isVisible());
            QCOMPARE(control->geometry(), usual->geometry());
            QCOMPARE(control->font(), usual->font());
        }
        QVERIFY(atOnce.ProgressBar1->isHidden());
    }

    void faceColourAndJapaneseFont() {
        QCOMPARE(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));
        QCOMPARE(form->font().family(), text("ＭＳ Ｐゴシック"));
        const QString shown = QFontInfo(form->Label1->font()).family();
        QVERIFY2(QFontDatabase::families(QFontDatabase::Japanese).contains(shown), qPrintable(shown));
        // The layout was made for a proportional face: one is shown wherever one is installed,
        // whichever face fontconfig ranks first; the boxes and the windows without a font of
        // their own show one too.
        QCOMPARE(proportionalKana(form->Label1->font()), !onlyOneWidthFaces());
        QCOMPARE(proportionalKana(QApplication::font()), !onlyOneWidthFaces());
        QCOMPARE(proportionalKana(QApplication::font("QMessageBox")), !onlyOneWidthFaces());
        if (!onlyOneWidthFaces() && QFontDatabase::hasFamily("IPAPGothic"))
            QCOMPARE(shown, QFontInfo(QFont(QStringLiteral("IPAPGothic"))).family());
    }

    // Nothing overlaps, at any width: neither two controls of the window nor two of the results.
    void controlsDoNotOverlap() {
        for (const int width : {form->width(), 333, 500}) {
            form->resize(width, form->height());
            for (QWidget* parent : {static_cast<QWidget*>(form), static_cast<QWidget*>(form->GroupBox1)}) {
                QList<QWidget*> shown;
                for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    if (!w->isWindow() && !w->isHidden() && !w->objectName().isEmpty()) shown << w;
                for (qsizetype i = 0; i < shown.size(); ++i)
                    for (qsizetype j = i + 1; j < shown.size(); ++j)
                        QVERIFY2(!shown[i]->geometry().intersects(shown[j]->geometry()),
                                 qPrintable(shown[i]->objectName() + " / " + shown[j]->objectName()));
                // and each inside its parent, where the layout's values have room to grow
                for (QWidget* w : shown) QVERIFY2(parent->rect().contains(w->geometry()), qPrintable(w->objectName()));
            }
        }
    }

    // Each caption in the results ends before its value starts, measured in the font the window
    // has under this run's locale (the tests run it under C.UTF-8 and ja_JP.UTF-8, at 1× and 2×);
    // the values stay where the layout put them where their captions leave the room.
    void captionsEndBeforeTheirValues() {
        const QByteArray asked = qgetenv("LC_ALL");
        if (!asked.isEmpty() && asked != std::setlocale(LC_CTYPE, nullptr))
            QSKIP(qPrintable(QStringLiteral("the locale %1 is not there").arg(QString::fromLatin1(asked))));
        const std::pair<TLabel*, TLabel*> rows[] = {
            {form->Label3, form->Label4}, {form->Label5, form->Label6}, {form->Label7, form->Label8}};
        for (const auto& [caption, value] : rows) {
            const int textEnd = caption->x() + caption->fontMetrics().horizontalAdvance(caption->text());
            QVERIFY2(std::max(caption->geometry().right(), textEnd) < value->x(), qPrintable(caption->text()));
            QVERIFY(value->x() >= 96);
            // and no further than a full-width character after its caption's text
            const int fullWidth = caption->fontMetrics().horizontalAdvance(QChar(0x3000));
            QVERIFY2(value->x() <= std::max(96, textEnd + fullWidth), qPrintable(caption->text()));
        }
    }

    // A caption wider than the layout made room for (here in a larger font) moves its own value
    // right, and only that one; back in its font, the value goes back to where the layout put it.
    void aWiderCaptionMovesOnlyItsValue() {
        const QFont designed = form->Label3->font();
        QFont wider = designed;
        wider.setPixelSize(designed.pixelSize() * 2);
        // Where the layout's face puts them: 96, or further right where this machine's face is wider.
        const int size = form->Label4->x(), time = form->Label6->x(), rate = form->Label8->x();
        for (const QFont& font : {wider, designed}) {
            form->Label3->setFont(font);
            TForm::fitToText(form->Label3);
            toolkit::spaceLabelRows(form);
            QVERIFY(form->Label3->geometry().right() < form->Label4->x());
            QCOMPARE(form->Label4->x() > size, font == wider);
            QCOMPARE(form->Label6->x(), time);
            QCOMPARE(form->Label8->x(), rate);
        }
    }

    void resultLabelsGrowToTheRight() {
        // The left edge must stay at 96 while the label outgrows 28, its designed width for "0
        // bps".
        form->setRateText("1,234,567.89 Mbps");
        QCOMPARE(form->Label8->x(), 96);
        QCOMPARE(form->Label8->width(), form->Label8->sizeHint().width());
        QVERIFY(form->Label8->width() > 28);
    }

    void runThroughTheStartButton() {
        testsupport::writeFile(*dir / "a.bin", testsupport::patternBytes(10485760));
        typePaths(path("a.bin"), path("b.bin"));
        clock.span(0.8);
        // A script without steps: no box is expected, and its record must stay empty.
        ModalScript none;
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        // Qt takes the focus from a widget that is disabled, and the button is disabled during the
        // run, so having it at the end means it was given back.
        form->Button3->setFocus();
        QVERIFY(clickStart(*form));
        QVERIFY(form->Button3->hasFocus());  // the focus is back where the user left it
        QVERIFY(none.seen.empty());
        QCOMPARE(form->Label4->text(), text("10 Mバイト"));
        QCOMPARE(form->Label6->text(), text("0.8 秒"));
        // 10,485,760 bytes are 83,886,080 bits; over 0.8 s that is 104,857,600 bps. Rates count in
        // steps of 1,000, whereas the size above counts in steps of 1,024 and comes out as exactly
        // 10.
        QCOMPARE(form->Label8->text(), text("104.86 Mbps"));
        QCOMPARE(form->SourceFileSize, 10485760.0);
        QVERIFY(!files.enabledDuringCopy);
        QVERIFY(form->Button3->isEnabled());
        QCOMPARE(testsupport::readFile(*dir / "b.bin").size(), size_t(10485760));
    }

    // Every note is shown whole under the results after a run, the window grown to hold them,
    // at any width; the notes are also under the chart of "速度の推移". A run without notes
    // takes them away and the window back to its height.
    void notesAfterARun() {
        testsupport::TmpfsMount memory("16m");
        if (!memory.mounted()) QSKIP("mounting a tmpfs needs root");
        const int restingHeight = form->height();
        // 1 MiB of data, then a 1 MiB hole.
        testsupport::writeFile(*dir / "a.bin", testsupport::patternBytes(1 << 20));
        QVERIFY(::truncate((*dir / "a.bin").c_str(), 2 << 20) == 0);
        QVERIFY(form->NoteLabels.isEmpty());
        typePaths(path("a.bin"), QString::fromStdString(memory / "b.bin"));
        clock.span(0.8);
        QVERIFY(clickStart(*form));
        const QStringList both{
            text(measure::messages::kSparseSource) + text("1 Mバイト") + text(measure::messages::kSparseSourceEnd),
            text(measure::messages::kMemoryDestination)};
        for (const int width : {form->width(), 500, form->minimumWidth()}) {
            form->resize(width, form->height());
            QStringList shown;
            int top = form->GroupBox1->geometry().bottom();
            for (TLabel* label : std::as_const(form->NoteLabels)) {
                shown << label->text();
                QVERIFY(label->isVisible());
                // Below what is above it, not against it, and inside the window.
                QVERIFY(label->y() > top + 1);
                top = label->geometry().bottom();
                QVERIFY(form->rect().contains(label->geometry()));
                // The wrapped text fits its rectangle.
                const QRect room = label->contentsRect();
                const QRect needed = label->fontMetrics().boundingRect(room, Qt::TextWordWrap, label->text());
                QVERIFY2(room.contains(needed), qPrintable(label->text()));
            }
            QCOMPARE(shown, both);
            QCOMPARE(form->height(), form->maximumHeight());
            QVERIFY(form->height() > restingHeight);
        }
        QCOMPARE(form->CourseWindow->NotesLabel->text(), both.join(QLatin1Char('\n')));
        QVERIFY(!form->CourseWindow->NotesLabel->isHidden());

        testsupport::writeFile(*dir / "c.bin", testsupport::patternBytes(1 << 20));
        typePaths(path("c.bin"), path("b.bin"));
        clock.span(0.8);
        QVERIFY(clickStart(*form));
        QVERIFY(form->NoteLabels.isEmpty());
        QCOMPARE(form->height(), restingHeight);
        QCOMPARE(form->maximumHeight(), restingHeight);
        QVERIFY(form->CourseWindow->NotesLabel->isHidden());
    }

    // After a run each path box's tooltip names its drive, and "速度の推移" says both.
    void drivesAfterARun() {
        testsupport::writeFile(*dir / "a.bin", testsupport::patternBytes(1 << 20));
        typePaths(path("a.bin"), path("b.bin"));
        clock.span(0.8);
        const auto disk = [](const char* name) {
            return measure::DriveEnd{.kind = measure::EndKind::Disks, .disks = {{.name = name}}, .fileSystem = "ext4"};
        };
        int looked = 0;
        files.drives = [&](int) { return disk(looked++ == 0 ? "vda" : "vdb"); };
        QVERIFY(!form->CourseWindow);  // made only once it is needed
        QVERIFY(clickStart(*form));
        files.drives = nullptr;
        const QString source = QString::fromStdString(measure::driveText(disk("vda")));
        const QString destination = QString::fromStdString(measure::driveText(disk("vdb")));
        QCOMPARE(form->Edit1->toolTip(), source);
        QCOMPARE(form->Edit2->toolTip(), destination);
        QVERIFY2(form->CourseWindow->DrivesLabel->text().startsWith(text("転送元: ") + source + QLatin1Char('\n') +
                                                                    text("転送先: ") + destination),
                 qPrintable(form->CourseWindow->DrivesLabel->text()));
        QVERIFY(!form->CourseWindow->DrivesLabel->isHidden());

        // The same copy again is compared with the last one on these drives, under the drives.
        looked = 0;
        files.drives = [&](int) { return disk(looked++ == 0 ? "vda" : "vdb"); };
        std::filesystem::remove(*dir / "b.bin");
        clock.span(0.4);
        QVERIFY(clickStart(*form));
        files.drives = nullptr;
        QVERIFY2(form->CourseWindow->DrivesLabel->text().contains(QStringLiteral("): 10.49 Mbps → 今回 +100 %")),
                 qPrintable(form->CourseWindow->DrivesLabel->text()));
    }

    void runWithTheRealClock() {
        TForm1 real;  // the program's own file system and clock
        testsupport::writeFile(*dir / "a.bin", testsupport::patternBytes(1 << 20));
        real.Edit1->setText(path("a.bin"));
        real.Edit2->setText(path("b.bin"));
        ModalScript script;
        // This step may go unused, which is why the script is not checked for completion.
        script.then(ModalScript::key(Qt::Key_Return));  // a zero-time box, should the copy be that fast
        QVERIFY(clickStart(real));
        // Real time differs from run to run, so only the units are compared, not the figures.
        QVERIFY(real.Label6->text().endsWith(text(" 秒")));
        QVERIFY(real.Label8->text().endsWith(text("bps")));
        QCOMPARE(testsupport::readFile(*dir / "b.bin"), testsupport::patternBytes(1 << 20));
    }

    void overwriteQuestionThroughTheWindow() {
        testsupport::writeFile(*dir / "a.bin", "new");
        testsupport::writeFile(*dir / "b.bin", "old");
        typePaths(path("a.bin"), path("b.bin"));
        {
            ModalScript script;
            script.then(ModalScript::key(Qt::Key_Escape));
            QVERIFY(clickStart(*form));
            QVERIFY(script.done());
            QCOMPARE(script.seen.at(0).title, text("警告"));
            QCOMPARE(testsupport::readFile(*dir / "b.bin"), std::string("old"));
            // Declining leaves the time at its start value, as no copy was measured.
            QCOMPARE(form->Label6->text(), text("0 秒"));
        }
        {
            clock.span(2);
            ModalScript script;
            script.then(ModalScript::key(Qt::Key_Return));
            QVERIFY(clickStart(*form));
            QVERIFY(script.done());
            QCOMPARE(testsupport::readFile(*dir / "b.bin"), std::string("new"));
            QCOMPARE(form->Label6->text(), text("2 秒"));
            // "new" is 3 bytes, 24 bits, and over 2 seconds that gives 12 bps.
            QCOMPARE(form->Label8->text(), text("12 bps"));
        }
    }

    // The question is a box over the main window alone, opened and returned from: the click has
    // returned and the window's own loop (its timers, its queued calls) goes on while it is up,
    // and the old file is there until the answer.
    void overwriteQuestionLeavesTheWindowsLoopRunning() {
        testsupport::writeFile(*dir / "a.bin", "new");
        testsupport::writeFile(*dir / "b.bin", "old");
        typePaths(path("a.bin"), path("b.bin"));
        clock.span(2);
        bool clickReturned = false;
        int ticks = 0;
        QTimer ticking;
        ticking.setInterval(1);
        connect(&ticking, &QTimer::timeout, [&ticks] { ++ticks; });
        bool returnedWhenAsked = false;
        int ticksWhenAsked = 0;
        bool oldFileWhenAsked = false;
        bool overTheWindowAlone = false;
        const int loops = QThread::currentThread()->loopLevel();
        int loopsWhenAsked = -1;
        ModalScript script;
        script.then([&](QWidget* box) {
            loopsWhenAsked = QThread::currentThread()->loopLevel();
            returnedWhenAsked = clickReturned;
            ticksWhenAsked = ticks;
            oldFileWhenAsked = testsupport::readFile(*dir / "b.bin") == "old";
            overTheWindowAlone = box->windowModality() == Qt::WindowModal && box->parentWidget() == form;
            ModalScript::key(Qt::Key_Return)(box);
        });
        QSignalSpy shown(form, &TForm1::runShown);
        ticking.start();
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        clickReturned = true;
        QTRY_VERIFY(script.done());
        QVERIFY(!shown.isEmpty() || shown.wait(60000));
        QVERIFY(returnedWhenAsked);  // a nested loop would have answered before the click returned
        // Nor is one under the box: it is answered from the loop that delivered it (the test's
        // own wait, at most one level in), not from one of its own.
        QVERIFY2(loopsWhenAsked <= loops + 1, qPrintable(QString::number(loopsWhenAsked)));
        QVERIFY(ticksWhenAsked > 0);
        QVERIFY(oldFileWhenAsked);
        QVERIFY(overTheWindowAlone);
        QCOMPARE(testsupport::readFile(*dir / "b.bin"), std::string("new"));
        QVERIFY(!form->OverwriteBox);
    }

    void everyErrorBoxThroughTheWindow_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("zeroTime");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("rate");
        QTest::newRow("no source") << ""
                                   << "b.bin" << false << QStringList{text(measure::messages::kSourceMissing)}
                                   << text("0 bps");
        QTest::newRow("same file") << "a.bin"
                                   << "a.bin" << false << QStringList{text(measure::messages::kSameFile)}
                                   << text("0 bps");
        // Nothing reached the destination: no time or rate stands for it, whatever the clock.
        QTest::newRow("copy fails") << "a.bin"
                                    << "missing/b.bin" << false << QStringList{text(measure::messages::kCopyFailed)}
                                    << QString();
        QTest::newRow("zero time") << "a.bin"
                                   << "b.bin" << true << QStringList{text(measure::messages::kZeroTime)}
                                   << text("∞ bps");
        QTest::newRow("zero time and copy fails")
            << "a.bin"
            << "missing/b.bin" << true << QStringList{text(measure::messages::kCopyFailed)} << QString();
    }
    void everyErrorBoxThroughTheWindow() {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(bool, zeroTime);
        QFETCH(QStringList, boxes);
        QFETCH(QString, rate);
        testsupport::writeFile(*dir / "a.bin", "data");
        typePaths(source.isEmpty() ? source : path(source.toUtf8()), path(destination.toUtf8()));
        if (zeroTime)
            clock.readings = {1.0, 1.0};
        else
            clock.span(1);
        ModalScript script;
        for (int i = 0; i < boxes.size(); ++i) script.then(ModalScript::key(Qt::Key_Return));
        QVERIFY(clickStart(*form));
        QVERIFY(script.done());
        QStringList seen;
        for (const auto& box : script.seen) {
            QCOMPARE(box.title, text("エラー"));
            seen << box.text;
        }
        QCOMPARE(seen, boxes);
        QCOMPARE(form->Label8->text(), rate);
        if (rate.isEmpty()) QCOMPARE(form->Label6->text(), QString());  // nor a time
    }

    void deletionFailureThroughTheWindow() {
        testsupport::writeFile(*dir / "a.bin", "new");
        testsupport::writeFile(*dir / "b.bin", "old");
        typePaths(path("a.bin"), path("b.bin"));
        files.failDelete = true;
        ModalScript script;
        // The first Return agrees to the overwrite, the second closes the box about the failed
        // deletion, which is why that box is entry 1.
        script.then(ModalScript::key(Qt::Key_Return)).then(ModalScript::key(Qt::Key_Return));
        QVERIFY(clickStart(*form));
        QVERIFY(script.done());
        QCOMPARE(script.seen.at(1).text, text(measure::messages::kDeleteFailed));
        QCOMPARE(testsupport::readFile(*dir / "b.bin"), std::string("old"));
    }

    void unexpectedFailureIsShownAndTheProgramGoesOn() {
        testsupport::writeFile(*dir / "a.bin", "data");
        typePaths(path("a.bin"), path("b.bin"));
        // The exception is thrown on the worker thread, yet its message has to arrive in a box of
        // the window.
        files.throwOnCopy = true;
        clock.span(1);
        ModalScript script;
        script.then(ModalScript::key(Qt::Key_Return));
        QVERIFY(clickStart(*form));
        QVERIFY(script.done());
        QCOMPARE(script.seen.at(0).text, QStringLiteral("something broke"));
        QCOMPARE(script.seen.at(0).title, text("エラー"));
        QVERIFY(form->isVisible());
        QVERIFY(form->Button3->isEnabled());  // not left disabled by the failure
    }

    void separatorsFollowALocaleChange() {
        TempDir locales;
        const std::string command = "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8") + "' >/dev/null 2>&1";
        // The exit status is ignored on purpose: whether the locale was really built is decided by
        // the check for its folder.
        [[maybe_unused]] int status = std::system(command.c_str());
        if (!std::filesystem::exists(locales / "de_DE.UTF-8")) QSKIP("localedef cannot build de_DE");
        // An unset LC_ALL is put back later as an empty value, which the C library treats like an
        // unset one.
        const QByteArray oldAll = qgetenv("LC_ALL");
        // Makes the C library look for locales in the temporary folder, so nothing has to be
        // installed on the system.
        qputenv("LOCPATH", locales.path().c_str());
        qputenv("LC_ALL", "de_DE.UTF-8");
        QEvent change(QEvent::LocaleChange);
        // Changing the environment alone does not reach the window; the event tells it to take up
        // the new locale, and it is sent again after the restore.
        QApplication::sendEvent(form, &change);
        form->setTimeText(measure::timeText(1234.5));
        // Restored before the first comparison, since a failing QCOMPARE returns at once and would
        // leave later tests in the German locale. The label keeps the text already formatted.
        qputenv("LC_ALL", oldAll);
        qunsetenv("LOCPATH");
        QApplication::sendEvent(form, &change);
        QCOMPARE(form->Label6->text(), text("1.234,5 秒"));
        form->setTimeText(measure::timeText(1234.5));
        QCOMPARE(form->Label6->text(), text("1,234.5 秒"));
    }
};

TRANSFER_SPEED_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
