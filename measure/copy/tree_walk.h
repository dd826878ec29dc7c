#pragma once
// The pieces every walk of a tree is made of, all by handles: a folder's entries (held for one
// folder only, in on-disk order), a folder or file below opened without following a link, and
// which mount a handle is on.
#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

#include "measure/copy/unique_fd.h"

namespace measure {

struct FolderEntry {
    std::string name;
    ino_t inode = 0;
    unsigned char type = 0;  // DT_REG, DT_DIR, DT_LNK, ...; DT_UNKNOWN where the file system does not say
};

// The entries of the open folder but "." and "..", sorted by inode (roughly their order on the
// drive). False with errno where the folder cannot be read.
bool listFolder(int folder, std::vector<FolderEntry>& entries);

// The folder `name` in `parent`, never through a link: -1 with errno (ELOOP, ENOTDIR) otherwise.
int openFolderAt(int parent, const char* name);
// The file `name` in `parent` for reading, never through a link and never waiting (a FIFO
// swapped in meanwhile): -1 with errno. The caller checks it is a regular file.
int openFileAt(int parent, const char* name);

// The mount the handle is on (statx's STATX_MNT_ID), 0 where the kernel does not say: bind mounts
// of one file system share its device number, not their mount.
std::uint64_t mountIdOf(int fd);

// The kind of `name` in `parent` where the listing did not say, never following a link.
unsigned char kindAt(int parent, const char* name);

// The process's file-creation mask, read without changing it (a thread elsewhere may be
// creating files); 022 where the kernel does not say.
mode_t currentUmask();

// "a/b" from "a" and "b"; "b" at the top.
std::string joinedPath(const std::string& folder, const std::string& name);

}  // namespace measure
