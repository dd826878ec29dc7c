// The two browse buttons, on Qt's real (non-native) file dialogs and on the seam for the modal
// call; the source's menu of a file or a folder, its size looked up beside the window, and what
// may be dropped on its box.
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QTest>
#include <stdexcept>
#include <QUrl>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "form_under_test.h"
#include "measure/system/posix_file_system.h"
#include "measure/text/messages.h"
#include "modal_script.h"
#include "support/temp_dir.h"
#include "test_main.h"
#include "window/Unit1.h"
#include "window/course_texts.h"
#include "window/program_settings.h"

using testsupport::TempDir;

namespace {

// Drives the window's two browse buttons and checks what each choice leaves in the path boxes and
// the size label. Before each test a fresh form is shown and a temporary folder gets a.bin of
// 2,500,000 bytes and b.bin of 1,536. One test replaces the modal call through runModal; the
// others let the dialog open for real and queue their ModalScript steps before the click, because
// click() does not return until the dialog has closed.
QString text(const char* utf8) { return QString::fromUtf8(utf8); }

QLineEdit* nameEdit(QWidget* dialog) { return dialog->findChild<QLineEdit*>("fileNameEdit"); }

// Types a name into the dialog and accepts it, as Enter in its name box would.
void choose(QWidget* dialog, const QString& name) {
    nameEdit(dialog)->setText(name);
    // QFileDialog makes its own accept() protected, so the call goes through the base class. Being
    // virtual, it still runs the file dialog's checks, which may leave the dialog open.
    static_cast<QDialog*>(dialog)->accept();  // public on QDialog, virtual
}

// The real file system, with a folder's walk that answers what the test says, once the test lets
// it: a tree of any size, or a walk on a share that is slow to answer, without the engine.
class ScriptedWalks : public measure::PosixFileSystem {
public:
    measure::TreeCount answer{};
    std::atomic<bool> held{false};       // the walk waits while set, as a slow share would, stop or not
    std::atomic<bool> stopAsked{false};  // a walk was asked to stop while it waited

    measure::TreeCount countFolder(const measure::Source&, const std::stop_token& stop) override {
        while (held) {
            if (stop.stop_requested()) stopAsked = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return answer;
    }
};

// One URL or several, as a file manager's drag carries them.
std::unique_ptr<QMimeData> urls(const QStringList& addresses) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> list;
    for (const QString& address : addresses) list << QUrl(address);
    data->setUrls(list);
    return data;
}

// Drags `data` onto the box and drops it there, offering `actions`, the first of them proposed:
// whether the box let it in, and took it, as what.
struct DropSeen {
    bool entered = false, taken = false;
    Qt::DropAction action = Qt::IgnoreAction;
};
DropSeen dragAndDrop(QLineEdit* box, const QMimeData& data, Qt::DropActions actions = Qt::CopyAction) {
    const QPoint at = box->rect().center();
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &drop);
    return {enter.isAccepted(), drop.isAccepted(), drop.dropAction()};
}

}  // namespace

class FileChoosingTest : public QObject {
    Q_OBJECT

    FormUnderTest under;
    ScriptedWalks* files = nullptr;
    std::optional<TempDir> configuration;  // the settings of this test alone
    // These are references to the fixture's pointers, so they follow open() and close(), which
    // replace both objects for each test. The fixture is declared first because they bind to its
    // members.
    TempDir*& dir = under.dir;
    TForm1*& form = under.form;
    QString path(const char* name) const { return under.path(name); }

private slots:
    void init() {
        configuration.emplace();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configuration->path().c_str());
        files = new ScriptedWalks;
        QVERIFY(under.open(files));
        testsupport::writeFile(*dir / "a.bin", std::string(2500000, 'a'));
        testsupport::writeFile(*dir / "b.bin", std::string(1536, 'b'));
        std::filesystem::create_directories(*dir / "tree/sub");
    }
    void cleanup() {
        files->held = false;  // a walk still waiting ends, and the form's end waits for it
        under.close();
        delete files;
    }

    void sourceChoiceFillsTheBoxAndShowsTheSize() {
        form->OpenDialog1->runModal = [&](QFileDialog& d) {
            d.selectFile(path("a.bin"));
            return int(QDialog::Accepted);
        };
        form->ChooseFileAction->trigger();
        QCOMPARE(form->Edit1->text(), path("a.bin"));
        QTRY_COMPARE(form->Label4->text(), text("2.38 Mバイト"));
        QCOMPARE(form->SourceFileSize, 2500000.0);
    }

    // The browse button offers both, under itself; the folder's dialog takes only a folder, and
    // the label says the walk is under way until it answers with the count and the bytes.
    void theSourceMenuChoosesAFolderWhoseWalkShowsItsCountAndBytes() {
        const int designedWidth = form->width();
        form->Button1->click();
        QTRY_VERIFY(form->SourceMenu->isVisible());
        QCOMPARE(form->SourceMenu->actions(), (QList<QAction*>{form->ChooseFileAction, form->ChooseFolderAction}));
        QCOMPARE(form->ChooseFileAction->text(), text(coursetexts::kChooseFile));
        QCOMPARE(form->ChooseFolderAction->text(), text(coursetexts::kChooseFolder));
        QVERIFY(form->SourceMenu->geometry().top() >=
                form->Button1->mapToGlobal(QPoint(0, form->Button1->height())).y());
        form->SourceMenu->close();

        files->answer = {.counts = {.files = 1234, .folders = 56, .links = 7, .bytes = 6'000'000'000}};
        files->held = true;
        QFileDialog::FileMode mode{};
        form->FolderDialog1->runModal = [&](QFileDialog& d) {
            mode = d.fileMode();
            d.selectFile(path("tree"));
            return int(QDialog::Accepted);
        };
        form->ChooseFolderAction->trigger();
        QCOMPARE(mode, QFileDialog::Directory);
        QCOMPARE(form->Edit1->text(), path("tree"));
        QCOMPARE(form->Label4->text(), text(coursetexts::kSizing));
        files->held = false;
        QTRY_COMPARE(form->Label4->text(), text("1,234 ファイル / 5.59 Gバイト"));
        QCOMPARE(form->SourceFileSize, 6e9);
        // Wider than the results' box at the layout's width: the window grows until it holds it
        // with the captions' margin, and is back to its width once a file's size is shown.
        QTRY_VERIFY(form->Label4->geometry().right() + form->Label3->x() < form->GroupBox1->width());
        QVERIFY(form->width() > designedWidth);
        form->OpenDialog1->runModal = [&](QFileDialog& d) {
            d.selectFile(path("b.bin"));
            return int(QDialog::Accepted);
        };
        form->ChooseFileAction->trigger();
        QTRY_COMPARE(form->Label4->text(), text("1.5 Kバイト"));
        QCOMPARE(form->width(), designedWidth);
    }

    // The user chose again while a slow walk went on: it is asked to stop, and whatever it says
    // once it ends is not shown over the newer choice.
    void aNewerChoiceWinsOverAnOlderWalkStillRunning() {
        files->answer = {.counts = {.files = 3, .folders = 1, .bytes = 3000}};
        files->held = true;
        form->FolderDialog1->runModal = [&](QFileDialog& d) {
            d.selectFile(path("tree"));
            return int(QDialog::Accepted);
        };
        form->ChooseFolderAction->trigger();
        QCOMPARE(form->Label4->text(), text(coursetexts::kSizing));
        form->OpenDialog1->runModal = [&](QFileDialog& d) {
            d.selectFile(path("b.bin"));
            return int(QDialog::Accepted);
        };
        form->ChooseFileAction->trigger();
        QTRY_COMPARE(form->Label4->text(), text("1.5 Kバイト"));
        QTRY_VERIFY(files->stopAsked);
        ModalScript boxes;  // a box the old walk brought up would be closed, and seen
        boxes.then(ModalScript::closeBox());
        files->held = false;
        QTRY_VERIFY(!form->sizing().running());
        QCoreApplication::processEvents();
        QCOMPARE(form->Label4->text(), text("1.5 Kバイト"));
        QCOMPARE(form->SourceFileSize, 1536.0);
        QVERIFY(boxes.seen.empty());
    }

    // A walk that cannot read the tree says so in the size's error box, as a file's size does,
    // and the label is as it was before the choice.
    void aWalkThatFailsShowsTheSizeErrorAndTheLabelAsItWas() {
        files->answer = {.error = EACCES, .failedPath = "sub"};
        ModalScript boxes;
        boxes.then(ModalScript::key(Qt::Key_Return));
        form->FolderDialog1->runModal = [&](QFileDialog& d) {
            d.selectFile(path("tree"));
            return int(QDialog::Accepted);
        };
        form->ChooseFolderAction->trigger();
        QTRY_VERIFY(boxes.done());
        QCOMPARE(boxes.seen.at(0).text, text(measure::messages::kSizeFailed));
        QTRY_COMPARE(form->Label4->text(), text("0 バイト"));
        QCOMPARE(form->SourceFileSize, 0.0);
    }

    // One file or folder of this machine dropped on the source's box goes into it and is sized
    // as a choice; a URL of anything else, or several, is refused, as text too.
    void whatMayBeDroppedOnTheSourcesBox_data() {
        QTest::addColumn<QStringList>("addresses");    // "@" stands for the test's folder
        QTest::addColumn<QString>("taken");            // the box's text after the drop, "@" as above
        QTest::addColumn<QString>("size");             // Label4 once sized
        QTest::addColumn<Qt::DropActions>("offered");  // what the drag's source allows
        const Qt::DropActions copy = Qt::CopyAction;
        QTest::newRow("a local file") << QStringList{"file://@/b.bin"} << "@/b.bin"
                                      << "1.5 Kバイト" << copy;
        QTest::newRow("a local folder") << QStringList{"file://@/tree"} << "@/tree"
                                        << "2 ファイル / 2 Kバイト" << copy;
        QTest::newRow("a file of localhost") << QStringList{"file://localhost@/b.bin"} << "@/b.bin"
                                             << "1.5 Kバイト" << copy;
        QTest::newRow("a file only to move") << QStringList{"file://@/b.bin"} << "kept"
                                             << "0 バイト" << Qt::DropActions(Qt::MoveAction);
        QTest::newRow("a web address") << QStringList{"https://example.org/b.bin"} << "kept"
                                       << "0 バイト" << copy;
        QTest::newRow("a file on another machine") << QStringList{"file://server@/b.bin"} << "kept"
                                                   << "0 バイト" << copy;
        QTest::newRow("two files") << QStringList{"file://@/a.bin", "file://@/b.bin"} << "kept"
                                   << "0 バイト" << copy;
    }
    void whatMayBeDroppedOnTheSourcesBox() {
        QFETCH(QStringList, addresses);
        QFETCH(QString, taken);
        QFETCH(QString, size);
        QFETCH(Qt::DropActions, offered);
        const QString folder = dir->path().c_str();
        addresses.replaceInStrings("@", folder);
        taken.replace("@", folder);
        files->answer = {.counts = {.files = 2, .folders = 1, .bytes = 2048}};
        form->Edit1->setText("kept");
        const std::unique_ptr<QMimeData> data = urls(addresses);
        data->setText(addresses.join('\n'));  // as file managers add: the box must not take it as text
        const DropSeen seen = dragAndDrop(form->Edit1, *data, offered);
        const bool refused = taken == "kept";
        QCOMPARE(seen.entered, !refused);
        QCOMPARE(seen.taken, !refused);
        if (!refused) QCOMPARE(seen.action, Qt::CopyAction);  // never a move: the file stays where it was
        QCOMPARE(form->Edit1->text(), taken);
        QTRY_COMPARE(form->Label4->text(), text(size.toUtf8().constData()));
    }

    // A drag of plain text is the box's own, as before.
    void plainTextDroppedOnTheSourcesBoxIsText() {
        QMimeData data;
        data.setText(path("b.bin"));
        form->Edit1->clear();
        QVERIFY(dragAndDrop(form->Edit1, data).taken);
        QCOMPARE(form->Edit1->text(), path("b.bin"));
    }

    void openDialogTakesOnlyExistingFilesAndRemembersTheLastOne() {
        ModalScript script;
        QFileDialog::FileMode mode{};
        bool sizeGrip = false;
        bool stillOpenAfterMissing = false;
        script
            .then([&](QWidget* w) {
                auto* d = static_cast<QFileDialog*>(w);
                mode = d->fileMode();
                sizeGrip = d->isSizeGripEnabled();
                choose(d, path("missing.bin"));  // Qt's own "not found" box comes up: next step
                stillOpenAfterMissing = d->isVisible();
                choose(d, path("b.bin"));
            })
            .then(ModalScript::key(Qt::Key_Return));
        form->ChooseFileAction->trigger();
        QVERIFY(script.done());
        QCOMPARE(mode, QFileDialog::ExistingFile);
        QVERIFY(sizeGrip);
        QVERIFY(stillOpenAfterMissing);
        QCOMPARE(form->Edit1->text(), path("b.bin"));
        QTRY_COMPARE(form->Label4->text(), text("1.5 Kバイト"));

        // The second opening starts on the file chosen the first time, and cancelling changes nothing.
        QStringList startsOn;
        ModalScript again;
        again.then([&](QWidget* w) {
            startsOn = static_cast<QFileDialog*>(w)->selectedFiles();
            QTest::keyClick(w, Qt::Key_Escape);
        });
        form->ChooseFileAction->trigger();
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
        script
            .then([&](QWidget* w) {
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
        QTest::newRow("a folder") << "into"
                                  << ""
                                  << "into";
        QTest::newRow("a folder with a trailing slash") << "into/"
                                                        << "last"
                                                        << "into";
        QTest::newRow("a file in a folder") << "into/b.copy"
                                            << "last"
                                            << "into";
        QTest::newRow("an empty box") << ""
                                      << "last"
                                      << "last";
        QTest::newRow("an empty box, nothing kept") << ""
                                                    << ""
                                                    << ".";
        // The drive it was on is gone (a USB stick pulled out): the source's folder instead.
        QTest::newRow("an empty box, the kept folder gone") << ""
                                                            << "gone/stick"
                                                            << ".";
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

    // For a folder source the destination's button chooses the folder the copy is made in: a
    // folder dialog, opening in the source's own folder, whose choice is the box's text as it is
    // (the copy then goes in it under the source's name), and kept for the next empty box.
    void aFolderSourcesDestinationIsChosenAsAFolder() {
        std::filesystem::create_directories(*dir / "tree");
        std::filesystem::create_directories(*dir / "into/tree");  // an earlier copy in it
        form->Edit1->setText(path("tree"));
        QFileDialog::FileMode mode{};
        QString opensIn;
        form->DestinationFolderDialog->runModal = [&](QFileDialog& d) {
            mode = d.fileMode();
            opensIn = d.directory().absolutePath();
            d.selectFile(path("into"));
            return int(QDialog::Accepted);
        };
        form->SaveDialog1->runModal = [](QFileDialog&) -> int { throw std::logic_error("a save dialog for a folder"); };
        form->Button2->click();
        QCOMPARE(mode, QFileDialog::Directory);
        QCOMPARE(opensIn, QDir::cleanPath(path(".")));
        QCOMPARE(form->Edit2->text(), path("into"));
        QCOMPARE(settings::lastDestinationFolder(), path("into"));
        // Again, with the box naming that folder: the dialog opens in it.
        form->Button2->click();
        QCOMPARE(opensIn, path("into"));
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
        // Starts with a value the dialog cannot preset here, so an empty name proves the step ran
        // and read it.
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
        script
            .then([&](QWidget* w) {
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
