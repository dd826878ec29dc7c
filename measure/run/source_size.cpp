/*
 * Answers a chosen path with either a size or an error text: a file's size comes straight from the
 * lookup, a folder's from opening it and walking its tree.
 */
#include "measure/run/source_size.h"

#include "measure/text/messages.h"

namespace measure {

ChosenSize lookUpChosenSource(FileSystem& files, const std::string& path, const std::stop_token& stop) {
    const SizeLookup found = files.lookUpSize(path);
    switch (found.outcome) {
    case SizeLookup::Outcome::NotFound: return {std::nullopt, messages::kFileNotFound};
    case SizeLookup::Outcome::SizeUnavailable: return {std::nullopt, messages::kSizeFailed};
    case SizeLookup::Outcome::Found: break;
    }
    if (found.folder) {
        const Source top(path);
        // The path is opened anew after the lookup, so it may no longer be a folder.
        if (top.fd() < 0 || !top.folder()) return {std::nullopt, messages::kSizeFailed};
        const TreeCount count = files.countFolder(top, stop);
        // A partial sum is dropped.
        if (count.error != 0 || count.stopped) return {std::nullopt, messages::kSizeFailed};
        return {count.counts.bytes, nullptr, count.counts};
    }
    return {found.bytes, nullptr};
}

}  // namespace measure
