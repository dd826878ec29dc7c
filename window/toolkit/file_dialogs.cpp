#include "window/toolkit/file_dialogs.h"

#include <QFileInfo>
#include <QMessageBox>
#include <memory>

namespace {

// Qt's own save dialog takes a name in a folder that does not exist; this one refuses it, with
// the message Qt's dialog uses for a missing folder.
class PathMustExistDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const QStringList chosen = selectedFiles();
        if (!chosen.isEmpty()) {
            const QFileInfo folder(QFileInfo(chosen.first()).absolutePath());
            if (!folder.isDir()) {
                QMessageBox::warning(this, windowTitle(),
                                     QFileDialog::tr("%1\nDirectory not found.\nPlease verify the "
                                                     "correct directory name was given.")
                                         .arg(folder.filePath()));
                return;
            }
        }
        QFileDialog::accept();
    }
};

// No filter, title, default extension or starting folder of ours (Qt's dialogs have no
// read-only box to hide); resizable.
void commonSettings(QFileDialog& dialog) { dialog.setSizeGripEnabled(true); }

}  // namespace

TFileDialog::TFileDialog(QWidget* owner) : QObject(owner), owner_(owner) {}

bool TFileDialog::Execute() {
    std::unique_ptr<QFileDialog> dialog(create(owner_));
    commonSettings(*dialog);
    if (!StartFolder.isEmpty()) dialog->setDirectory(StartFolder);
    if (!FileName.isEmpty()) dialog->selectFile(FileName);
    if (runModal(*dialog) != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return false;
    FileName = QFileInfo(dialog->selectedFiles().first()).absoluteFilePath();
    return true;
}

QFileDialog* TOpenDialog::create(QWidget* owner) const {
    auto* dialog = new QFileDialog(owner);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    return dialog;
}

QFileDialog* TFolderDialog::create(QWidget* owner) const {
    auto* dialog = new QFileDialog(owner);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    return dialog;
}

QFileDialog* TSaveDialog::create(QWidget* owner) const {
    auto* dialog = new PathMustExistDialog(owner);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    return dialog;
}
