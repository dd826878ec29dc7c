#pragma once
// A network file system's mount: which types are one, and the protocol version its options name.
#include <optional>
#include <string>

#include "measure/drive/mount_table.h"

namespace measure {

// nfs, nfs4, cifs, smb3, smbfs.
bool isNetworkFileSystem(const std::string& type);

// "NFS 4.2", "SMB 3.1.1" from the `vers=` option; "NFS 4", "SMB 3" where only the type says.
std::optional<std::string> protocolOf(const MountEntry& mount);

}  // namespace measure
