#pragma once
// A network share's mount: which types are one, and what its source and options say of the
// number a copy to it gives: the server and share, the protocol and its version, the client's
// cache, the sizes of its reads and writes, its connections and whether every write waits.
#include <cstdint>
#include <optional>
#include <string>

#include "measure/drive/mount_table.h"

namespace measure {

// nfs, nfs4, cifs, smb3, smbfs.
bool isNetworkFileSystem(const std::string& type);
// nfs, nfs4.
bool isNfs(const std::string& type);

// What the mount table tells of a share. Never a user's name or password: the options that
// hold them are not read, and sshfs's "user@" before the server is dropped.
struct ShareFacts {
    std::string server{};                   // "nas.local", "192.168.1.10", "fe80::1"
    std::string share{};                    // "/backup" (NFS, sshfs), "backup" (SMB)
    std::optional<std::string> protocol{};  // "NFS 4.2", "SMB 3.1.1"
    // The server's address as the mount resolved it (`addr=`), or the server where it is one.
    std::optional<std::string> address{};
    std::optional<std::string> cache{};             // SMB's cache= where it is not the default, strict
    std::optional<std::uint64_t> rsize{}, wsize{};  // bytes
    std::optional<unsigned> nconnect{};             // where more than one
    bool sync = false;                              // every write waits for the server (async is the default)

    bool operator==(const ShareFacts&) const = default;
};

// NFS and SMB mounts, and sshfs (its server and path); nothing for any other mount.
std::optional<ShareFacts> shareFactsOf(const MountEntry& mount);

// "nas.local:/backup (NFS 4.2, rsize 1 MiB, wsize 1 MiB, nconnect 4)", "//nas/backup (SMB 3.1.1,
// cache=loose)", "127.0.0.1:/srv (sshfs)"; `fileSystem` is said where no protocol is known.
std::string shareText(const ShareFacts& facts, const std::string& fileSystem);

// The client may serve what is read from its own cache, whatever is dropped of the pages: SMB's
// cache=loose, ro and rw.
bool cachesReads(const ShareFacts& facts);

}  // namespace measure
