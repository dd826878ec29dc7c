#pragma once
// Which installed faces show the window's Japanese, as fontconfig ranks them. Its answer for a
// Japanese sans face may be one whose kana and kanji are all one width (IPAGothic is fontconfig's
// first choice on many machines), which makes the window's captions and the boxes' texts look
// typed; so only proportional faces are taken where one is installed.
#include <QFont>
#include <QStringList>

namespace toolkit {

// The faces that cover Japanese in the order fontconfig would use them for `family` (its aliases,
// the machine's and the user's preferences applied), the proportional ones only; where none is
// installed, every face that covers Japanese, so that no text shows as boxes.
QStringList japaneseFacesFor(const QString& family);

// The program's font for its boxes, dialogs and the windows that take no font of their own: the
// desktop's where it names a face of its own, else the best proportional Japanese face in the
// desktop's size.
QFont programFont(const QFont& desktops);

}  // namespace toolkit
