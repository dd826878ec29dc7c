#pragma once
// Reading sysfs, or a copy of its layout under another root: attributes as trimmed text or raw
// bytes, symlinks resolved, folders listed. Nothing here throws; what cannot be read is nothing.
#include <optional>
#include <string>
#include <vector>

namespace measure {

// An attribute's text without the blanks and newline around it; nothing where it is missing,
// unreadable or empty.
std::optional<std::string> attribute(const std::string& path);
// An attribute as it is, for binary ones (bos_descriptors, vpd_pg80).
std::optional<std::string> attributeBytes(const std::string& path);
// The path with every symlink followed; empty where it does not lead anywhere.
std::string resolved(const std::string& path);
// The names in a folder, sorted; none where it is no folder.
std::vector<std::string> entriesOf(const std::string& folder);
bool present(const std::string& path);
// The number an attribute begins with ("8.0 GT/s PCIe", "3.0 Gbps", "480"), read with a '.'
// whatever the locale; nothing where it begins with none.
std::optional<double> leadingNumber(const std::optional<std::string>& text);

std::string parentOf(const std::string& path);
std::string baseName(const std::string& path);
// The path's folders one by one: "/a/b/c" gives "a", "b", "c".
std::vector<std::string> segmentsOf(const std::string& path);

}  // namespace measure
