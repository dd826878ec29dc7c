/*
 * Records where each widget with an anchors property sits and how big its parent is, then watches
 * those parents and places the widgets anew at each resize. Every placement is worked out from
 * that record, not from the last one, so repeated resizes add up no error.
 */
#include "window/toolkit/anchors.h"

#include <QEvent>
#include <QSet>
#include <QWidget>

namespace toolkit {

Anchors::Anchors(QWidget* form, QSize designedSize) : QObject(form) {
    QSet<QWidget*> parents;
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        const QVariant property = widget->property("anchors");
        if (!property.isValid() || !widget->parentWidget()) continue;
        const QStringList edges = property.toString().split(',', Qt::SkipEmptyParts);
        auto has = [&](const char* edge) { return edges.contains(QLatin1String(edge)); };
        QWidget* parent = widget->parentWidget();
        anchored_.push_back({widget, widget->geometry(), parent == form ? designedSize : parent->size(), has("left"),
                             has("top"), has("right"), has("bottom")});
        parents.insert(widget->parentWidget());
    }
    // Starts only once all widgets are recorded, since placing one may resize a container whose
    // own children are measured against its designed size. With the filter installed first, a
    // container resized later in this loop places its children again.
    for (QWidget* parent : parents) {
        parent->installEventFilter(this);
        apply(parent);  // a form on the screen may already be at another size than designed
    }
}

bool Anchors::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) apply(static_cast<QWidget*>(watched));
    return false;
}

// Along each axis: anchored on both sides it stretches, on the far side only it moves,
// otherwise it stays.
void Anchors::apply(QWidget* parent) {
    for (const Anchored& a : anchored_) {
        if (a.widget->parentWidget() != parent) continue;
        const int dx = parent->width() - a.parentDesigned.width();
        const int dy = parent->height() - a.parentDesigned.height();
        // With a parent designed 300 wide and now 360, dx is 60: a control at x 10, width 100,
        // becomes 160 wide if anchored left and right, or moves to x 70 if anchored right only.
        QRect r = a.designed;
        if (a.right && a.left)
            r.setWidth(r.width() + dx);
        else if (a.right)
            r.translate(dx, 0);
        if (a.bottom && a.top)
            r.setHeight(r.height() + dy);
        else if (a.bottom)
            r.translate(0, dy);
        a.widget->setGeometry(r);
    }
}

}  // namespace toolkit
