#include "window/Unit1.h"

#include <QEvent>
#include <QFile>

#include "measure/separators.h"
#include "measure/source_size.h"
#include "measure/transfer_run.h"
#include "window/toolkit/message_boxes.h"

TForm1* Form1 = nullptr;

// The layout's icon is compiled into this library; a static library must ask for it by name.
static void loadResources() { Q_INIT_RESOURCE(resources); }

namespace {

// Paths go to the system as the bytes Qt would use for them.
std::string pathBytes(const QString& text) { return QFile::encodeName(text).toStdString(); }

QString shown(const std::string& text) { return QString::fromStdString(text); }

// A failure that nothing below caught is shown with its own text, and the window goes on.
// Caught here, inside the handler: an exception must not unwind through Qt's event dispatch.
template <typename Action>
void guarded(Action action) {
    try {
        action();
    } catch (const std::exception& failure) {
        toolkit::showErrorBox(QString::fromLocal8Bit(failure.what()));
    }
}

}  // namespace

TForm1::TForm1(measure::FileSystem* files, measure::Clock* clock, QWidget* parent)
    : TForm(parent), files_(files ? *files : posixFiles_), clock_(clock ? *clock : steadyClock_) {
    loadResources();
    setupUi(this);  // builds the controls from the layout and binds the buttons to the handlers
    setWindowIcon(QIcon(QStringLiteral(":/MAINICON.png")));
    OpenDialog1 = new TOpenDialog(this);
    SaveDialog1 = new TSaveDialog(this);
    formCreated();
}

void TForm1::Button1Click() {
    guarded([this] {
        if (!OpenDialog1->Execute()) return;
        Edit1->setText(OpenDialog1->FileName);
        WriteFileSize(OpenDialog1->FileName);
    });
}

void TForm1::Button2Click() {
    guarded([this] {
        SaveDialog1->FileName = Edit1->text();
        if (!SaveDialog1->Execute()) return;
        Edit2->setText(SaveDialog1->FileName);
    });
}

void TForm1::WriteFileSize(const QString& path) {
    measure::writeFileSize(*this, files_, pathBytes(path), SourceFileSize);
}

void TForm1::Button3Click() {
    guarded([this] { measure::runTransfer(*this, files_, clock_, SourceFileSize); });
}

std::string TForm1::sourcePathText() const { return pathBytes(Edit1->text()); }

std::string TForm1::destinationPathText() const { return pathBytes(Edit2->text()); }

void TForm1::setSizeText(const std::string& text) {
    Label4->setText(shown(text));
    fitToText(Label4);
}

void TForm1::setTimeText(const std::string& text) {
    Label6->setText(shown(text));
    fitToText(Label6);
}

void TForm1::setRateText(const std::string& text) {
    Label8->setText(shown(text));
    fitToText(Label8);
}

void TForm1::setStartButtonEnabled(bool enabled) {
    // Disabling the focused button passes the focus on; it comes back once the copy is done.
    if (!enabled) startHadFocus_ = Button3->hasFocus();
    Button3->setEnabled(enabled);
    if (enabled && startHadFocus_) Button3->setFocus();
}

void TForm1::showError(const std::string& text) { toolkit::showErrorBox(shown(text)); }

measure::Answer TForm1::askOverwrite(const std::string& text) { return toolkit::askOverwriteBox(shown(text)); }

void TForm1::changeEvent(QEvent* event) {
    // The user changed the regional settings: numbers from now on use the new separators.
    if (event->type() == QEvent::LocaleChange) measure::reloadSeparators();
    TForm::changeEvent(event);
}
