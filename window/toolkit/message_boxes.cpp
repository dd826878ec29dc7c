/*
 * Builds the modal boxes from one shared setup and turns the button pressed into a Yes or No. Two
 * of them live on the stack and block in exec() until closed; the third lives on the heap, returns
 * at once and answers through a callback.
 */
#include "window/toolkit/message_boxes.h"

#include <QMessageBox>
#include <QPushButton>

namespace toolkit {
namespace {

// Parentless and application-modal: it blocks every window of the program and, having no
// parent to centre on, is placed at the centre of the screen.
void prepare(QMessageBox& box, QMessageBox::Icon icon, const QString& title, QString text) {
    box.setIcon(icon);
    box.setWindowTitle(title);
    // Left to detect the format, Qt could take a text holding tags for rich text and not show it
    // as written.
    box.setTextFormat(Qt::PlainText);
    box.setText(text.replace(QLatin1String("\r\n"), QLatin1String("\n")));
    box.setWindowModality(Qt::ApplicationModal);
}

}  // namespace

void showErrorBox(const QString& text, const QString& detail) {
    QMessageBox box;
    prepare(box, QMessageBox::Critical, QStringLiteral("エラー"), text);
    if (!detail.isEmpty()) box.setDetailedText(detail);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

// Its "はい" button.
static QPushButton* prepareQuestion(QMessageBox& box, const QString& text) {
    prepare(box, QMessageBox::Warning, QStringLiteral("警告"), text);
    QPushButton* yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    // Esc and the window's close button count as this button, so dismissing the question answers
    // No.
    box.setEscapeButton(no);
    return yes;
}

measure::Answer askOverwriteBox(const QString& text) {
    QMessageBox box;
    QPushButton* yes = prepareQuestion(box, text);
    box.exec();
    // Compares the button itself, as the value exec() returns is opaque for buttons added with
    // their own text.
    return box.clickedButton() == yes ? measure::Answer::Yes : measure::Answer::No;
}

QMessageBox* openOverwriteBox(const QString& text, QWidget* parent, std::function<void(measure::Answer)> answered) {
    auto* box = new QMessageBox(parent);
    QPushButton* yes = prepareQuestion(*box, text);
    // Replaces the application-wide modality the shared setup has just set, so it has to come
    // after it.
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [box, yes, answered = std::move(answered)] {
        answered(box->clickedButton() == yes ? measure::Answer::Yes : measure::Answer::No);
    });
    box->open();
    // The pointer is good only until the box closes.
    return box;
}

}  // namespace toolkit
