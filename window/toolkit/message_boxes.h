#pragma once
// The program's two kinds of modal message box: the error box and the overwrite question.
#include <QString>
#include <functional>

#include "measure/run/overwrite_question.h"

class QMessageBox;
class QWidget;

namespace toolkit {

// Title "エラー", the system's critical icon, one "OK" button; returns when it is closed. A
// `detail` is shown behind the box's own button for it, for a user who wants to know more.
void showErrorBox(const QString& text, const QString& detail = {});

// Title "警告", the warning icon, "はい(&Y)" (default) and "いいえ(&N)" (Esc); Yes only for "はい".
measure::Answer askOverwriteBox(const QString& text);
// The same question over `parent` alone (window-modal), opened and returned from at once: the
// window's event loop goes on, and `answered` runs once it is closed, with Yes only for "はい".
// The box deletes itself then.
QMessageBox* openOverwriteBox(const QString& text, QWidget* parent, std::function<void(measure::Answer)> answered);

}  // namespace toolkit
