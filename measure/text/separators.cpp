#include "measure/text/separators.h"

#include <clocale>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <locale.h>

namespace measure {
namespace {

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

// The locale's text is in the locale's own code set (a legacy one for some user locales), so
// the first character is decoded in that locale and written out again as UTF-8.
std::string firstCharacterIn(locale_t loc, const char* text, const std::string& fallback) {
    if (text == nullptr || *text == '\0') return fallback;
    const locale_t previous = uselocale(loc);
    std::mbstate_t state{};
    wchar_t wide = 0;
    const std::size_t length = std::mbrtowc(&wide, text, std::strlen(text), &state);
    uselocale(previous);
    if (length == 0 || length == std::size_t(-1) || length == std::size_t(-2)) return fallback;
    return utf8(char32_t(wide));  // glibc's wchar_t holds the code point
}

Separators& stored() {
    static Separators separators = readUserSeparators();
    return separators;
}

}  // namespace

Separators readUserSeparators() {
    Separators result;
    locale_t loc = newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, "", locale_t(0));
    if (loc == locale_t(0)) return result;  // the environment names a locale that is not installed
    result.thousands = firstCharacterIn(loc, nl_langinfo_l(THOUSEP, loc), ",");
    result.decimal = firstCharacterIn(loc, nl_langinfo_l(RADIXCHAR, loc), ".");
    freelocale(loc);
    return result;
}

const Separators& currentSeparators() { return stored(); }

void reloadSeparators() { stored() = readUserSeparators(); }

}  // namespace measure
