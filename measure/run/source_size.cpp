#include "measure/run/source_size.h"

#include "measure/text/amount_text.h"
#include "measure/text/messages.h"

namespace measure {

void writeFileSize(MainWindowState& window, FileSystem& files, const std::string& path, double& sourceFileSize) {
    const SizeLookup found = files.lookUpSize(path);
    switch (found.outcome) {
    case SizeLookup::Outcome::NotFound:
        window.showError(messages::kFileNotFound);
        return;
    case SizeLookup::Outcome::SizeUnavailable:
        window.showError(messages::kSizeFailed);
        return;
    case SizeLookup::Outcome::Found:
        sourceFileSize = double(found.bytes);
        window.setSizeText(sizeText(sourceFileSize));
        return;
    }
}

}  // namespace measure
