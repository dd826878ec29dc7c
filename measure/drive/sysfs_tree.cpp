/*
 * Reads small kernel files and takes paths apart for the code that explores sysfs and proc.
 * Failures come back as an empty value rather than an exception from the file system, so callers
 * can probe for entries that may not exist. Attributes are read as raw bytes, then trimmed, then
 * parsed as a number where one is wanted; the path helpers work on text alone and never touch the
 * disk.
 */
#include "measure/drive/sysfs_tree.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "measure/copy/unique_fd.h"

namespace measure {

// Read by read(2), not a stream: libstdc++'s filebuf throws on a failed read, and reads here do
// fail (a process that ends between the open and the read gives ESRCH, a folder EISDIR).
std::optional<std::string> attributeBytes(const std::string& path) {
    // O_NOCTTY keeps a terminal opened by this path from becoming the process's controlling one.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    // A read may return less than the buffer holds, so just a 0 marks the end. An interrupted read
    // is repeated; any other error drops the bytes already gathered, so a partial value is never
    // returned.
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got == 0) return bytes;
        if (got > 0) {
            bytes.append(buffer, std::size_t(got));
        } else if (errno != EINTR) {
            return std::nullopt;
        }
    }
}

std::optional<std::string> attribute(const std::string& path) {
    std::optional<std::string> text = attributeBytes(path);
    if (!text) return std::nullopt;
    // Inquiry strings come padded with blanks, some with NULs.
    const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\0'; };
    const auto first = std::find_if_not(text->begin(), text->end(), blank);
    // base() of the reverse iterator points just past the last character that is not blank. In
    // all-blank text `first` is the end and `last` the beginning, hence the >= below.
    const auto last = std::find_if_not(text->rbegin(), text->rend(), blank).base();
    if (first >= last) return std::nullopt;
    return std::string(first, last);
}

// Follows every symbolic link, which turns a sysfs class or dev entry into its place in the device
// tree. canonical needs the path to exist, so a missing one gives an empty string.
std::string resolved(const std::string& path) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    return error ? std::string() : real.string();
}

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code forms do not throw on a folder that is missing or vanishes midway; the names
    // gathered until then are kept.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    // A folder's own order is unspecified; sorting makes repeated runs agree. The order is by
    // text, so "10" comes before "9".
    std::sort(names.begin(), names.end());
    return names;
}

bool present(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::optional<double> leadingNumber(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    double value = 0;
    // from_chars ignores the locale, so the point is always the decimal sign, and it stops at the
    // first character that does not fit: "3.0 Gbps" gives 3. It skips no leading blanks, which
    // attribute has already removed.
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end == text->data()) return std::nullopt;
    return value;
}

// "/sys/block" gives "/sys"; "/sys", "/" and a name without any slash all give "/", so repeated
// calls settle there.
std::string parentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// A path ending in a slash gives an empty name.
std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> segmentsOf(const std::string& path) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    // After a trailing slash `start` equals the size; find then gives npos and the loop ends
    // without adding an empty segment.
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        // Empty pieces are dropped: "/a//b/" gives "a" and "b".
        if (end > start) segments.push_back(path.substr(start, end - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return segments;
}

}  // namespace measure
