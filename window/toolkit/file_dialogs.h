#pragma once
// The form's file dialog components: each lives as long as its form, keeps the file name of its
// last use, and opens on Qt's file dialog (the desktop's own where the platform provides one).
#include <functional>

#include <QFileDialog>
#include <QObject>
#include <QString>

class TFileDialog : public QObject {
public:
    using Runner = std::function<int(QFileDialog&)>;

    explicit TFileDialog(QWidget* owner);

    // The chosen file's full path; preset before Execute to start the dialog on it.
    QString FileName;
    // The folder the dialog opens in where FileName is empty or only a name; none: Qt's choice.
    QString StartFolder;

    // Shows the dialog modally; true and FileName updated when the user chose a file.
    bool Execute();

    // How the dialog is shown: exec() unless a test puts something else here.
    Runner runModal = [](QFileDialog& dialog) { return dialog.exec(); };

protected:
    virtual QFileDialog* create(QWidget* owner) const = 0;

private:
    QWidget* owner_;
};

// Accepts only an existing file.
class TOpenDialog : public TFileDialog {
public:
    using TFileDialog::TFileDialog;

protected:
    QFileDialog* create(QWidget* owner) const override;
};

// Accepts only an existing folder.
class TFolderDialog : public TFileDialog {
public:
    using TFileDialog::TFileDialog;

protected:
    QFileDialog* create(QWidget* owner) const override;
};

// Accepts a path whose folder exists, and asks before replacing an existing file.
class TSaveDialog : public TFileDialog {
public:
    using TFileDialog::TFileDialog;

protected:
    QFileDialog* create(QWidget* owner) const override;
};
