#pragma once
// The program's two kinds of modal message box: the error box and the overwrite question.
#include <QString>

#include "measure/run/overwrite_question.h"

namespace toolkit {

// Title "エラー", the system's critical icon, one "OK" button; returns when it is closed. A
// `detail` is shown behind the box's own button for it, for a user who wants to know more.
void showErrorBox(const QString& text, const QString& detail = {});

// Title "警告", the warning icon, "はい(&Y)" (default) and "いいえ(&N)" (Esc); Yes only for "はい".
measure::Answer askOverwriteBox(const QString& text);

}  // namespace toolkit
