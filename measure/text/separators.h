#pragma once
// The thousands and decimal separators of the amount texts, taken from the user's numeric locale.
#include <string>

namespace measure {

struct Separators {
    std::string thousands = ",";
    std::string decimal = ".";
};

// Reads the separators of the user's numeric locale (LC_ALL, LC_NUMERIC, LANG), as UTF-8,
// without touching the process's locale; "," and "." where the locale gives none.
Separators readUserSeparators();

// The separators in force: read on first use, read again by reloadSeparators().
const Separators& currentSeparators();
void reloadSeparators();

}  // namespace measure
