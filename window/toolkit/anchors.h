#pragma once
// Keeps controls at fixed distances from the edges named by their "anchors" property
// ("left,top,right", "top,right", ...), as the form grows or shrinks from its designed size.
#include <QObject>
#include <QRect>
#include <QSize>
#include <QVector>

class QWidget;

namespace toolkit {

class Anchors : public QObject {
public:
    // Reads the anchors of the form's descendants, at their present geometry, which is the
    // designed one, as the form's is `designedSize`; then places them for the present sizes.
    Anchors(QWidget* form, QSize designedSize);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Anchored {
        QWidget* widget;
        QRect designed;
        QSize parentDesigned;
        bool left, top, right, bottom;
    };
    void apply(QWidget* parent);

    QVector<Anchored> anchored_;
};

}  // namespace toolkit
