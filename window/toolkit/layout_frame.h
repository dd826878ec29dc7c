#pragma once
// A form's own properties as its layout file gives them (its title, its designed geometry and
// the outer* sizes and position), read without building any of its controls: enough to put the
// window on the screen before the layout is built.
#include <QString>
#include <QVariantMap>

namespace toolkit {

// The top-level widget's properties named windowTitle, geometry or outer*, by name; nothing
// where the file cannot be read.
QVariantMap readLayoutFrame(const QString& layoutPath);

}  // namespace toolkit
