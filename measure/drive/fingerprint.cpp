/*
 * Folds the bytes of each field, and a zero byte after each, into one running 64-bit hash, then
 * prints it as fixed-width lower-case hex.
 */
#include "measure/drive/fingerprint.h"

#include <cstdint>
#include <cstdio>

namespace measure {

std::string fingerprintOf(std::initializer_list<std::string> fields) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    };
    for (const std::string& field : fields) {
        for (const char c : field) mix(static_cast<unsigned char>(c));
        mix(0);
    }
    // Sixteen digits and the closing NUL; %016llx pads with zeros, so the length never varies.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

}  // namespace measure
