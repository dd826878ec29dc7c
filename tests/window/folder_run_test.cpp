// A folder measured from the main window: chosen or typed as the source, copied as a tree, its
// result in the main window and what the copy made, with its files per second, how many of its
// files were in flight (one at a time where the details window's box asks) and its notes, in the
// details window.
#include <QCheckBox>
#include <QFileDialog>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <optional>

#include "form_under_test.h"
#include "measure/report/record_lines.h"
#include "measure/report/record_texts.h"
#include "measure/text/messages.h"
#include "support/fault_files.h"
#include "support/temp_dir.h"
#include "test_main.h"
#include "window/Unit1.h"
#include "window/history_panel.h"
#include "window/program_settings.h"

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }
QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// The real file system with a folder's walk and copy that answer what the test says: the
// window's part of a folder's run, with counts no small real tree would have.
class ScriptedTree : public testsupport::FaultFiles {
public:
    measure::TreeCounts counts{};
    std::optional<measure::TreeOptions> copiedWith;  // what the last copy was asked to do

    measure::TreeCount countFolder(const measure::Source&, const std::stop_token&) override {
        return {.counts = counts};
    }
    measure::CopyResult copyTree(const measure::Source&, const measure::Destination&, const measure::CopyControl&,
                                 const measure::TreeOptions& options) override {
        copiedWith = options;
        return {.copied = true, .bytes = counts.bytes, .tree = counts};
    }
};

}  // namespace

class FolderRunTest : public QObject {
    Q_OBJECT

    FormUnderTest under;
    std::optional<testsupport::TempDir> configuration;  // the settings of this test alone
    testsupport::TempDir*& dir = under.dir;
    TForm1*& form = under.form;
    ScriptedTree files;
    testsupport::ScriptedClock clock;
    QString path(const char* name) const { return under.path(name); }

    // The folder "tree" typed as the source, copied into the folder "out" in `seconds`.
    void run(double seconds) {
        std::filesystem::create_directories(*dir / "out");
        form->Edit1->setText(path("tree"));
        form->Edit2->setText(path("out"));
        clock.span(seconds);
        QVERIFY(clickStart(*form));
    }

private slots:
    void init() {
        configuration.emplace();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configuration->path().c_str());
        QVERIFY(under.open(&files, &clock));
        std::filesystem::create_directories(*dir / "tree/sub");
    }
    void cleanup() { under.close(); }

    // The size shows the count the walk made beside the bytes, from the run's start on; the
    // details say what the copy made, its files per second, and the notes only a folder has.
    void aFolderRunShowsItsCountAndTheDetailsItsFigures() {
        files.counts = {.files = 3, .folders = 2, .links = 1, .bytes = 2048, .skipped = 1};
        std::optional<measure::RunRecord> ended;
        connect(&form->jobs(), &MeasureJobs::runFinished, form, [&ended](const measure::RunRecord& r) { ended = r; });
        run(2);
        QVERIFY(ended);
        QCOMPARE(form->Label4->text(), text("3 ファイル / 2 Kバイト"));
        const measure::ResultTexts results = measure::resultTexts(*ended);  // as for a file: the core's texts
        QCOMPARE(form->Label6->text(), text(results.time.value_or("none")));
        QCOMPARE(form->Label8->text(), text(results.rate.value_or("none")));
        DetailsWindow* details = form->courseWindow();
        const QStringList tree = details->TreeLabel->text().split('\n');
        QCOMPARE(tree.value(0), text("フォルダの内容: ファイル 3、フォルダ 2、リンク 1、スキップ 1"));
        QCOMPARE(tree.value(1), text(measure::filesLine(*ended).value_or("none")));  // the core's own line
        QVERIFY(!details->TreeLabel->isHidden());
        const QStringList notes = details->NotesLabel->text().split('\n');
        QVERIFY(notes.contains(text(measure::messages::kTreeMetadataWarm)));
        QVERIFY(notes.contains(text(measure::messages::kTreeSkipped) + "1" + text(measure::messages::kTreeSkippedEnd)));
        // A file's run after it says nothing of a folder.
        testsupport::writeFile(*dir / "a.bin", std::string(4096, 'a'));
        form->Edit1->setText(path("a.bin"));
        form->Edit2->setText(path("out/a.bin"));
        clock.span(1);
        QVERIFY(clickStart(*form));
        QCOMPARE(form->Label4->text(), text("4 Kバイト"));
        QVERIFY(details->TreeLabel->isHidden());
    }

    // The details window's box beside 「履歴を記録する」 sends the next folder's files one at a time, as
    // the copy is asked and its lines say; off, several are in flight; the choice outlives the window.
    void theOneAtATimeBoxReachesTheRun() {
        files.counts = {.files = 3, .folders = 1, .bytes = 3072};
        DetailsWindow* details = form->courseWindow();
        QVERIFY(!details->OneAtATimeCheck->isChecked());
        run(1);
        QVERIFY(files.copiedWith);
        QCOMPARE(measure::filesInFlight(*files.copiedWith), measure::kDefaultInFlight);
        QVERIFY2(details->TreeLabel->text().split('\n').contains(text("8 ファイルを同時にコピーしました")),
                 qPrintable(details->TreeLabel->text()));
        details->OneAtATimeCheck->click();
        QVERIFY(settings::oneAtATime());
        files.copiedWith.reset();
        run(1);
        QVERIFY(files.copiedWith);
        QCOMPARE(measure::filesInFlight(*files.copiedWith), 1u);
        QCOMPARE(details->TreeLabel->text().split('\n').value(2), text(measure::messages::kOneAtATimeAsked));
        under.close();
        QVERIFY(under.open(&files, &clock));
        QVERIFY(form->courseWindow()->OneAtATimeCheck->isChecked());
        form->courseWindow()->OneAtATimeCheck->click();
        QVERIFY(!settings::oneAtATime());
    }

    // With the program's own engine: a small tree with a subfolder and a link, copied whole.
    void aSmallFolderMeasuredEndToEnd() {
        under.close();  // a form on the real file system instead
        QVERIFY(under.open(nullptr, &clock));
        std::filesystem::create_directories(*dir / "tree/sub");
        testsupport::writeFile(*dir / "tree/a.bin", std::string(65536, 'a'));
        testsupport::writeFile(*dir / "tree/sub/b.bin", std::string(32768, 'b'));
        std::filesystem::create_symlink("a.bin", *dir / "tree/link");
        form->FolderDialog1->runModal = [this](QFileDialog& d) {
            d.selectFile(path("tree"));
            return int(QDialog::Accepted);
        };
        form->ChooseFolderAction->trigger();
        QTRY_COMPARE(form->Label4->text(), text("2 ファイル / 96 Kバイト"));
        run(1);
        QCOMPARE(form->Label4->text(), text("2 ファイル / 96 Kバイト"));
        QCOMPARE(form->Label6->text(), text("1 秒"));
        QCOMPARE(testsupport::readFile(*dir / "out/tree/sub/b.bin"), std::string(32768, 'b'));
        QCOMPARE(std::filesystem::read_symlink(*dir / "out/tree/link"), std::filesystem::path("a.bin"));
        DetailsWindow* details = form->courseWindow();
        QCOMPARE(details->TreeLabel->text().split('\n').value(0),
                 text("フォルダの内容: ファイル 2、フォルダ 2、リンク 1、スキップ 0"));
        QVERIFY(details->NotesLabel->text().split('\n').contains(text(measure::messages::kTreeMetadataWarm)));
        // The copy read back from the details window, file by file.
        QTRY_VERIFY(details->VerifyButton->isEnabled());
        details->VerifyButton->click();
        QTRY_VERIFY2(details->VerifiedLabel->text().startsWith(text("検証: 一致 (読み戻し ")),
                     qPrintable(details->VerifiedLabel->text()));

        // Chosen again from the history list, it says the same of the folder as it was kept.
        const QString made = details->TreeLabel->text();
        details->open();
        QVERIFY(QTest::qWaitForWindowExposed(details));
        details->showRun({}, {}, {}, {}, std::nullopt);
        QVERIFY(details->TreeLabel->isHidden());
        QTreeWidget* list = details->History->RunList;
        QTRY_VERIFY(list->topLevelItemCount() > 0);
        list->setCurrentItem(list->topLevelItem(0));  // the newest first
        QTRY_COMPARE(details->TreeLabel->text(), made);
    }
};

TRANSFER_SPEED_TEST_MAIN(FolderRunTest)
#include "folder_run_test.moc"
