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
    // Puts the window on the screen with only its title and outer size from the layout file,
    // before the layout is built: loading the fonts for the controls is most of a start-up's time.
    void showFrame(const QString& layoutPath);
    // To be called by the derived form once its layout has been built (setupUi).
    void formCreated();
    // Last in the derived form's constructor: a form shown before it was built shows its
    // controls, all before its first paint.
    void showControls();
    // Rows the form shows below its layout: the window, its height limits included, is that
    // much taller than the layout made it; 0 takes it back to the layout's height.
    void setAddedHeight(int added);
    // Room the form needs to its right beyond the layout's: its least width is that much wider,
    // and the window with it where it was at its least; 0 takes both back. A window the user
    // made wider keeps its width.
    void setAddedWidth(int added);
    int addedWidth() const { return addedWidth_; }

    bool event(QEvent* event) override;

private:
    void applyDesignFont();
    void applyOuterGeometry();
    QSize clientSize(const char* outerName) const;

    QSize designedSize_;  // where the window was shown before its layout was built
    QSize appliedFrame_{-1, -1};
    int appliedClientWidth_ = -1;
    int addedHeight_ = 0;
    int addedWidth_ = 0;
};
