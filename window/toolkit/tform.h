#pragma once
// The form every window of the program derives from: built from its layout data, with the
// layout's font, colour, outer size and limits, anchors and labels that fit their text.
#include <QSize>
#include <QWidget>

class QLabel;

class TForm : public QWidget {
    Q_OBJECT

public:
    explicit TForm(QWidget* parent = nullptr);

    // Sizes a label to its text: the left edge stays, it grows or shrinks to the right.
    static void fitToText(QLabel* label);

protected:
    // To be called by the derived form once its layout has been built (setupUi).
    void formCreated();

    bool event(QEvent* event) override;

private:
    void applyDesignFont();
    void applyOuterGeometry();

    QSize appliedFrame_{-1, -1};
    int appliedClientWidth_ = -1;
};
