#include "window/toolkit/layout_frame.h"

#include <QFile>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QXmlStreamReader>

namespace toolkit {
namespace {

// The point, size or string inside a <property>, the reader on its first child element.
QVariant readValue(QXmlStreamReader& xml) {
    const QString type = xml.name().toString();
    if (type == QLatin1String("string")) return xml.readElementText();
    QMap<QString, int> numbers;  // x and y, width and height
    while (xml.readNextStartElement()) numbers[xml.name().toString()] = xml.readElementText().toInt();
    const QPoint point(numbers.value("x"), numbers.value("y"));
    const QSize size(numbers.value("width"), numbers.value("height"));
    if (type == QLatin1String("point")) return point;
    if (type == QLatin1String("size")) return size;
    if (type == QLatin1String("rect")) return QRect(point, size);
    return {};
}

}  // namespace

QVariantMap readLayoutFrame(const QString& layoutPath) {
    QFile file(layoutPath);
    QVariantMap frame;
    if (!file.open(QIODevice::ReadOnly)) return frame;
    QXmlStreamReader xml(&file);
    // <ui><class/><widget> with its <property> elements before the first child <widget>.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("ui")) return frame;
    while (xml.readNextStartElement() && xml.name() != QLatin1String("widget")) xml.skipCurrentElement();
    while (xml.readNextStartElement() && xml.name() == QLatin1String("property")) {
        const QString name = xml.attributes().value("name").toString();
        if (name != QLatin1String("windowTitle") && name != QLatin1String("geometry") &&
            !name.startsWith(QLatin1String("outer"))) {
            xml.skipCurrentElement();
            continue;
        }
        if (xml.readNextStartElement()) {
            const QVariant value = readValue(xml);
            if (value.isValid()) frame.insert(name, value);
            xml.skipCurrentElement();  // the rest of the <property>
        }
    }
    return frame;
}

}  // namespace toolkit
