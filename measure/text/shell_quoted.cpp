/*
 * Scans text one UTF-8 character at a time and writes the bytes a terminal should not get raw as
 * shell escapes. One decoder decides for all three public functions what may stay, so the check
 * and the two quoting forms agree on every byte. Where it gives a length the scan moves on by that
 * much; where it gives none, quoting escapes a single byte and tries again at the next.
 */
#include "measure/text/shell_quoted.h"

#include <cstdint>
#include <optional>

namespace measure {
namespace {

// The length of the well-formed UTF-8 character at `at` that is no control character; none
// for a control character or a byte that starts no character.
std::optional<std::size_t> printableAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x20 || lead == 0x7F) return std::nullopt;
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 only codes past
    // 0x10FFFF, so they get 0.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    // Also keeps the reads of the continuation bytes below inside the text.
    if (length == 0 || at + length > text.size()) return std::nullopt;
    // The mask keeps the lead's payload bits: for length 3 it is 0x0F, so 0xE2 gives 2.
    std::uint32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Smallest code for each length, indexed by it: E0 80 AF decodes to 0x2F, below 0x800, and is
    // refused as overlong.
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    if (code >= 0x80 && code <= 0x9F) return std::nullopt;  // C1: a terminal may take 0x9B as ESC [
    return length;
}

// One byte as $'…' writes it.
void putEscaped(std::string& out, unsigned char byte) {
    switch (byte) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\v': out += "\\v"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: break;
    }
    // Always three digits, so that a digit following in the name is not read into the escape: 0x1B
    // before "2" gives \0332.
    const char octal[] = {'\\', char('0' + (byte >> 6)), char('0' + ((byte >> 3) & 7)), char('0' + (byte & 7))};
    out.append(octal, sizeof octal);
}

}  // namespace

bool needsShellQuoting(std::string_view name) {
    for (std::size_t at = 0; at < name.size();) {
        const auto length = printableAt(name, at);
        if (!length) return true;
        at += *length;
    }
    return false;
}

std::string shellQuoted(std::string_view name) {
    if (!needsShellQuoting(name)) return std::string(name);
    std::string quoted = "$'";
    for (std::size_t at = 0; at < name.size();) {
        if (const auto length = printableAt(name, at)) {
            // Bare, a quote would end the $'…' and a backslash would start an escape.
            if (name[at] == '\'' || name[at] == '\\') quoted += '\\';
            quoted.append(name.substr(at, *length));
            at += *length;
        } else {
            putEscaped(quoted, static_cast<unsigned char>(name[at++]));
        }
    }
    return quoted + "'";
}

std::string controlsQuoted(std::string_view text) {
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '\n') {
            shown += text[at++];
            continue;
        }
        if (const auto length = printableAt(text, at)) {
            shown.append(text.substr(at, *length));
            at += *length;
            continue;
        }
        shown += "$'";
        // Neighbouring bad bytes share one pair of quotes; the first has already failed both
        // tests, so the pair is never empty.
        for (; at < text.size() && text[at] != '\n' && !printableAt(text, at); ++at)
            putEscaped(shown, static_cast<unsigned char>(text[at]));
        shown += "'";
    }
    return shown;
}

}  // namespace measure
