// The two browse buttons, on Qt's real (non-native) file dialogs and on the seam for the modal call.
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <optional>

#include "form_under_test.h"
#include "measure/text/messages.h"
#include "modal_script.h"
#include "support/temp_dir.h"
#include "test_main.h"
#include "window/Unit1.h"
#include "window/program_settings.h"

using testsupport::TempDir;

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

QLineEdit* nameEdit(QWidget* dialog) { return dialog->findChild<QLineEdit*>("fileNameEdit"); }

// Types a name into the dialog and accepts it, as Enter in its name box would.
void choose(QWidget* dialog, const QString& name) {
    nameEdit(dialog)->setText(name);
    static_cast<QDialog*>(dialog)->accept();  // public on QDialog, virtual
}

}  // namespace

class FileChoosingTest : public QObject {
    Q_OBJECT

    FormUnderTest under;
    std::optional<TempDir> configuration;  // the settings of this test alone
    TempDir*& dir = under.dir;
    TForm1*& form = under.form;
    QString path(const char* name) const { return under.path(name); }

private slots:
    void init() {
        configuration.emplace();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configuration->path().c_str());
        QVERIFY(under.open());
        testsupport::writeFile(*dir / "a.bin", std::string(2500000, 'a'));
        testsupport::writeFile(*dir / "b.bin", std::string(1536, 'b'));
    }
    void cleanup() { under.close(); }

    void sourceChoiceFillsTheBoxAndShowsTheSize() {
        form->OpenDialog1->runModal = [&](QFileDialog& d) {
            d.selectFile(path("a.bin"));
            return int(QDialog::Accepted);
        };
        form->Button1->click();
        QCOMPARE(form->Edit1->text(), path("a.bin"));
        QCOMPARE(form->Label4->text(), text("2.38 Mバイト"));
        QCOMPARE(form->SourceFileSize, 2500000.0);
    }

    void openDialogTakesOnlyExistingFilesAndRemembersTheLastOne() {
        ModalScript script;
        QFileDialog::FileMode mode{};
        bool sizeGrip = false;
        bool stillOpenAfterMissing = false;
        script.then([&](QWidget* w) {
                auto* d = static_cast<QFileDialog*>(w);
                mode = d->fileMode();
                sizeGrip = d->isSizeGripEnabled();
                choose(d, path("missing.bin"));  // Qt's own "not found" box comes up: next step
                stillOpenAfterMissing = d->isVisible();
                choose(d, path("b.bin"));
            })
            .then(ModalScript::key(Qt::Key_Return));
        form->Button1->click();
        QVERIFY(script.done());
        QCOMPARE(mode, QFileDialog::ExistingFile);
        QVERIFY(sizeGrip);
        QVERIFY(stillOpenAfterMissing);
        QCOMPARE(form->Edit1->text(), path("b.bin"));
        QCOMPARE(form->Label4->text(), text("1.5 Kバイト"));

        // The second opening starts on the file chosen the first time, and cancelling changes nothing.
        QStringList startsOn;
        ModalScript again;
        again.then([&](QWidget* w) {
            startsOn = static_cast<QFileDialog*>(w)->selectedFiles();
            QTest::keyClick(w, Qt::Key_Escape);
        });
        form->Button1->click();
        QVERIFY(again.done());
        QCOMPARE(startsOn, QStringList{path("b.bin")});
        QCOMPARE(form->Edit1->text(), path("b.bin"));
        QCOMPARE(form->Label4->text(), text("1.5 Kバイト"));
    }

    void saveDialogStartsOnTheSourceAndItsReplaceQuestionLeadsToTheSameFileBox() {
        form->Edit1->setText(path("a.bin"));
        ModalScript script;
        QString presetName, presetFolder;
        QFileDialog::AcceptMode acceptMode{};
        script.then([&](QWidget* w) {
                auto* d = static_cast<QFileDialog*>(w);
                acceptMode = d->acceptMode();
                presetName = nameEdit(d)->text();
                presetFolder = d->directory().absolutePath();
                static_cast<QDialog*>(d)->accept();  // the file exists: the dialog asks its own replace question
            })
            .then([](QWidget* w) { static_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); })
            .then(ModalScript::key(Qt::Key_Return));  // the run's same-file box
        form->Button2->click();
        QCOMPARE(acceptMode, QFileDialog::AcceptSave);
        QCOMPARE(presetName, QStringLiteral("a.bin"));
        QCOMPARE(presetFolder, dir->path().string().c_str());
        QCOMPARE(form->Edit2->text(), path("a.bin"));
        QVERIFY(pressStart(*form, [this] { form->Button3->click(); }));
        QVERIFY(script.done());
        QCOMPARE(script.seen.back().text, text(measure::messages::kSameFile));
        QCOMPARE(testsupport::readFile(*dir / "a.bin").size(), size_t(2500000));
    }

    // Where the copy would go, with the name a copy into a folder gets.
    void destinationDialogOpensWhereTheCopyWouldGo_data() {
        QTest::addColumn<QString>("box");   // the destination's box, in the test's folder
        QTest::addColumn<QString>("kept");  // the folder of the destination chosen last time
        QTest::addColumn<QString>("opensIn");
        QTest::newRow("a folder") << "into" << "" << "into";
        QTest::newRow("a folder with a trailing slash") << "into/" << "last" << "into";
        QTest::newRow("a file in a folder") << "into/b.copy" << "last" << "into";
        QTest::newRow("an empty box") << "" << "last" << "last";
        QTest::newRow("an empty box, nothing kept") << "" << "" << ".";
    }
    void destinationDialogOpensWhereTheCopyWouldGo() {
        QFETCH(QString, box);
        QFETCH(QString, kept);
        QFETCH(QString, opensIn);
        std::filesystem::create_directories(*dir / "into");
        std::filesystem::create_directories(*dir / "last");
        const auto at = [this](const QString& name) { return path(name.toUtf8().constData()); };
        if (!kept.isEmpty()) settings::setLastDestinationFolder(at(kept));
        form->Edit1->setText(path("a.bin"));
        form->Edit2->setText(box.isEmpty() ? box : at(box));
        ModalScript script;
        QString presetName, presetFolder;
        script.then([&](QWidget* w) {
            auto* d = static_cast<QFileDialog*>(w);
            presetName = nameEdit(d)->text();
            presetFolder = d->directory().absolutePath();
            d->reject();
        });
        form->Button2->click();
        QVERIFY(script.done());
        QCOMPARE(presetFolder, QDir::cleanPath(at(opensIn)));
        QCOMPARE(presetName, QStringLiteral("a.bin"));
    }

    void theDestinationsFolderIsKeptForTheNextEmptyBox() {
        std::filesystem::create_directories(*dir / "into");
        form->Edit1->setText(path("a.bin"));
        ModalScript script;
        script.then([&](QWidget* w) { choose(w, path("into/c.bin")); });
        form->Button2->click();
        QVERIFY(script.done());
        QCOMPARE(form->Edit2->text(), path("into/c.bin"));
        form->Edit2->clear();
        QString presetFolder;
        ModalScript again;
        again.then([&](QWidget* w) {
            presetFolder = static_cast<QFileDialog*>(w)->directory().absolutePath();
            static_cast<QFileDialog*>(w)->reject();
        });
        form->Button2->click();
        QVERIFY(again.done());
        QCOMPARE(presetFolder, path("into"));
    }

    void saveDialogWithAnEmptySourceAndItsCancel() {
        form->Edit2->setText("kept");
        ModalScript script;
        QString presetName = "unset";
        script.then([&](QWidget* w) {
            presetName = nameEdit(w)->text();
            static_cast<QFileDialog*>(w)->reject();
        });
        form->Button2->click();
        QVERIFY(script.done());
        QCOMPARE(presetName, QString());
        QCOMPARE(form->Edit2->text(), QStringLiteral("kept"));
        QCOMPARE(form->Label4->text(), text("0 バイト"));
    }

    void saveDialogRefusesAFolderThatDoesNotExist() {
        form->Edit1->setText(path("a.bin"));
        ModalScript script;
        bool stillOpen = false;
        script.then([&](QWidget* w) {
                choose(w, path("no-such-folder/c.bin"));
                stillOpen = w->isVisible();
                choose(w, path("c.bin"));
            })
            .then(ModalScript::key(Qt::Key_Return));
        form->Button2->click();
        QVERIFY(script.done());
        QVERIFY(stillOpen);
        QVERIFY(script.seen.at(0).text.contains("no-such-folder"));
        QCOMPARE(form->Edit2->text(), path("c.bin"));
    }
};

TRANSFER_SPEED_TEST_MAIN(FileChoosingTest)
#include "file_choosing_test.moc"
