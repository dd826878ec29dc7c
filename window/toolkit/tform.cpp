#include "window/toolkit/tform.h"

#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QPalette>

#include "window/toolkit/anchors.h"
#include "window/toolkit/japanese_faces.h"
#include "window/toolkit/label_rows.h"
#include "window/toolkit/layout_frame.h"

TForm::TForm(QWidget* parent) : QWidget(parent) {}

void TForm::fitToText(QLabel* label) { label->resize(label->sizeHint().width(), label->height()); }

void TForm::showFrame(const QString& layoutPath) {
    QVariantMap frame = toolkit::readLayoutFrame(layoutPath);
    // The layout's own size, which a window on the screen takes only later: the anchors need it.
    designedSize_ = frame.take(QStringLiteral("geometry")).toRect().size();
    setWindowTitle(frame.take(QStringLiteral("windowTitle")).toString());
    for (auto property = frame.begin(); property != frame.end(); ++property)
        setProperty(property.key().toUtf8().constData(), property.value());
    applyOuterGeometry();
    show();
}

void TForm::formCreated() {
    applyDesignFont();
    // A form's face is the colour of a button's face.
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);
    for (QLabel* label : findChildren<QLabel*>()) fitToText(label);
    toolkit::spaceLabelRows(this);
    // Records the designed geometry: before any resize.
    new toolkit::Anchors(this, designedSize_.isValid() ? designedSize_ : size());
    // Again in full where the frame was shown first, since the layout sets its own size.
    appliedFrame_ = QSize(-1, -1);
    applyOuterGeometry();
}

// Controls made inside a visible form stay hidden until shown; what the form hid stays so.
void TForm::showControls() {
    if (!isVisible()) return;  // shown with the form
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!control->isWindow() && !control->testAttribute(Qt::WA_WState_ExplicitShowHide)) control->show();
}

// The layout is designed at 96 dots per inch; on a denser screen Qt scales the whole window,
// limits included, by its device pixel ratio, so sizes here stay in designed pixels.
void TForm::applyDesignFont() {
    QFont designed = font();
    // The installed families, looked up once: asking for each name resolves fontconfig's aliases
    // every time, which took longer than the rest of the start-up.
    const QStringList installed = QFontDatabase::families();
    // Where the layout's font is missing, the Japanese faces fontconfig ranks first for it, the
    // proportional ones only: the layout was made for a proportional face.
    if (!installed.contains(designed.family(), Qt::CaseInsensitive))
        QFont::insertSubstitutions(designed.family(), toolkit::japaneseFacesFor(designed.family()));
    if (designed.pointSizeF() > 0) designed.setPixelSize(qRound(designed.pointSizeF() * 96.0 / 72.0));
    // Every control uses the form's font; set on each, since a control with a style sheet of its
    // own no longer takes it from its parent.
    setFont(designed);
    for (QWidget* control : findChildren<QWidget*>()) control->setFont(designed);
}

// The layout fixes the outer size, frame included; the client area is what the window
// manager's frame leaves, which is known only once the window is framed, and may change.
void TForm::applyOuterGeometry() {
    const QSize frame = isWindow() ? frameGeometry().size() - size() : QSize(0, 0);
    if (frame == appliedFrame_) return;
    const bool firstTime = appliedFrame_ == QSize(-1, -1);
    const bool userResized = !firstTime && width() != appliedClientWidth_;
    appliedFrame_ = frame;
    setMinimumSize(clientSize("outerMinimumSize"));
    setMaximumSize(clientSize("outerMaximumSize"));
    if (!userResized) resize(clientSize("outerSize"));
    appliedClientWidth_ = width();
    if (firstTime) move(property("outerPosition").toPoint());
}

// What the frame leaves of the outer size the layout names, with the rows added below it.
QSize TForm::clientSize(const char* outerName) const {
    const QSize outer = property(outerName).toSize();
    const QSize frame = appliedFrame_.isValid() ? appliedFrame_ : QSize(0, 0);
    return QSize(outer.width() >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX : outer.width() - frame.width() + addedWidth_,
                 outer.height() >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX : outer.height() - frame.height() + addedHeight_);
}

void TForm::setAddedHeight(int added) {
    if (added == addedHeight_) return;
    addedHeight_ = added;
    // The limits before the size, each in the order that never has the minimum over the maximum.
    const QSize least = clientSize("outerMinimumSize"), most = clientSize("outerMaximumSize");
    if (least.height() > maximumHeight()) setMaximumHeight(most.height());
    setMinimumHeight(least.height());
    setMaximumHeight(most.height());
    resize(width(), clientSize("outerSize").height());
}

void TForm::setAddedWidth(int added) {
    if (added == addedWidth_) return;
    const bool atLeast = width() <= minimumWidth();
    addedWidth_ = added;
    setMinimumWidth(clientSize("outerMinimumSize").width());
    if (atLeast || width() < minimumWidth()) resize(minimumWidth(), height());
    appliedClientWidth_ = width();  // the form's own doing, not the user's
}

bool TForm::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize: applyOuterGeometry(); break;
    default: break;
    }
    return handled;
}
