/*
 * Tells network mounts by their type and names their protocol, taking the version from the file
 * system's own options first, then from the mount's, and last from the type.
 */
#include "measure/drive/network_share.h"

#include <sstream>

namespace measure {
namespace {

bool isNfs(const std::string& type) { return type == "nfs" || type == "nfs4"; }

// Gives the first non-empty value. The option must begin with "vers=", so "nfsvers=4" does not
// count, and a bare "vers=" is passed over.
std::optional<std::string> versionIn(const std::string& options) {
    std::istringstream list(options);
    for (std::string option; std::getline(list, option, ',');)
        if (option.rfind("vers=", 0) == 0 && option.size() > 5) return option.substr(5);
    return std::nullopt;
}

}  // namespace

bool isNetworkFileSystem(const std::string& type) {
    return isNfs(type) || type == "cifs" || type == "smb3" || type == "smbfs";
}

std::optional<std::string> protocolOf(const MountEntry& mount) {
    if (!isNetworkFileSystem(mount.type)) return std::nullopt;
    std::optional<std::string> version = versionIn(mount.superOptions);
    if (!version) version = versionIn(mount.options);
    const std::string name = isNfs(mount.type) ? "NFS" : "SMB";
    if (version) return name + " " + *version;
    // These two types carry a major version in their names; the others stay without a protocol
    // when no option tells it.
    if (mount.type == "nfs4") return std::string("NFS 4");
    if (mount.type == "smb3") return std::string("SMB 3");
    return std::nullopt;
}

}  // namespace measure
