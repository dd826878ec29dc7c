#include "measure/drive/fuse_kinds.h"

#include <array>
#include <string_view>

namespace measure {
namespace {

// The FUSE file systems that reach their files over a network, by the subtype they mount with.
constexpr std::array<std::string_view, 9> kNetworkSubtypes = {
    "sshfs", "rclone", "s3fs", "gcsfuse", "goofys", "blobfuse", "blobfuse2", "curlftpfs", "smbnetfs",
};

}  // namespace

FuseKind fuseKindOf(const std::string& mountType) {
    const std::string_view type = mountType;
    // "fuseblk" or "fuseblk.<subtype>": libfuse names a mount on a block device so.
    if (type == "fuseblk" || type.substr(0, 8) == "fuseblk.") return FuseKind::Disk;
    if (type.substr(0, 5) != "fuse.") return FuseKind::Program;
    const std::string_view subtype = type.substr(5);
    for (const std::string_view network : kNetworkSubtypes)
        if (subtype == network) return FuseKind::Network;
    return FuseKind::Program;
}

}  // namespace measure
