#include "window/toolkit/label_rows.h"

#include <QLabel>
#include <QMap>
#include <QPair>
#include <algorithm>

namespace toolkit {
namespace {

constexpr const char* kDesignedX = "designedX";

int designedX(QLabel* label) {
    if (!label->property(kDesignedX).isValid()) label->setProperty(kDesignedX, label->x());
    return label->property(kDesignedX).toInt();
}

// Where the label's text ends, measured in its font, with half a full-width character after it
// so that the next text does not touch it.
int roomNeeded(const QLabel* label) {
    const QFontMetrics metrics = label->fontMetrics();
    const int text = std::max(label->width(), metrics.horizontalAdvance(label->text()) + 2 * label->margin());
    return label->x() + text + metrics.horizontalAdvance(QChar(0x3000)) / 2;
}

}  // namespace

void spaceLabelRows(QWidget* form) {
    QMap<QPair<QWidget*, int>, QList<QLabel*>> rows;  // by parent and top edge
    for (QLabel* label : form->findChildren<QLabel*>()) rows[{label->parentWidget(), label->y()}] << label;
    for (QList<QLabel*>& row : rows) {
        std::sort(row.begin(), row.end(), [](QLabel* a, QLabel* b) { return designedX(a) < designedX(b); });
        for (qsizetype i = 0; i < row.size(); ++i) {
            const int x = i == 0 ? designedX(row[i]) : std::max(designedX(row[i]), roomNeeded(row[i - 1]));
            row[i]->move(x, row[i]->y());
        }
    }
}

}  // namespace toolkit
