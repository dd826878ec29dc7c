#pragma once
// Names (paths, drive names) as a terminal may be given them: a name that holds a control
// character or is not valid UTF-8 is written in the shell's $'…' form, so that it can neither
// move the cursor, retitle the window nor clear the screen, and still reads back as the name.
#include <string>
#include <string_view>

namespace measure {

// True where `name` holds a control character (C0, DEL or C1) or bytes that are not UTF-8.
bool needsShellQuoting(std::string_view name);

// `name` as it is where it needs no quoting; otherwise whole in $'…': "a\nb" as $'a\nb', an
// escape as $'\033[2J', a byte that is not UTF-8 as $'\377'.
std::string shellQuoted(std::string_view name);

// A text of the program's own with names in it: its line breaks kept, every other control
// character or stray byte in a $'…' of its own ("x\033y" as x$'\033'y).
std::string controlsQuoted(std::string_view text);

}  // namespace measure
