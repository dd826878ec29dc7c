#pragma once
// The destination's name, reached only through its folder: the folder is opened once, and every
// later step on the name works relative to it and never follows a link at the name. A folder in
// the path swapped for a link after that changes nothing.
//
// The folders on the way are walked one name at a time (measure/copy/path_walk.h): a link there is
// followed only where root or this user owns it and no one else could have put it there or put
// another in its place (in a folder that others cannot write, or whose sticky bit keeps them from
// it, as /tmp's); any other leaves the name unreached, the link named.
//
// A copy's destination may also name an existing folder: the copy is then made in it under the
// source's own name, as `cp` does. The folder is reached as the user typed it, through links that
// pass the same rule (a mount point's link is a folder to them); the copy's name inside it is held
// like any other.
#include <string>

#include <sys/types.h>

#include "measure/copy/unique_fd.h"

namespace measure {

enum class DestinationEntry {
    Nothing,      // nothing at the name: the copy will create it
    File,         // a regular file
    Link,         // a symbolic link to anything but a folder (a dangling one too): replaced as a name
    Folder,       // a folder, or a link to one: never taken for the file
    Special,      // a device, FIFO or socket: never deleted, never written
    Unreachable,  // the folder cannot be opened (a link on the way refused too), or the path names no
                  // file (blank, ends in '/')
};

// A box holding only spaces names nothing: taken as a file name it would quietly create or find
// an invisible file in the working folder, which no one who typed it meant.
bool namesNothing(const std::string& path);

// Removes `name` in the folder only while it still refers to this very file (same device and
// inode), never following a link there.
bool removeNameIfItIs(int folder, const std::string& name, dev_t device, ino_t inode);

class Destination {
public:
    // `path` names the file itself.
    explicit Destination(const std::string& path);
    // A copy of `sourcePath`: where `path` is a folder, or a link to one that only root or this user
    // could have put there, the copy is made in it under the source path's last name; anything
    // else is named as by the other constructor.
    Destination(const std::string& path, const std::string& sourcePath);
    Destination(Destination&& other) noexcept = default;
    Destination& operator=(Destination&&) = delete;
    Destination(const Destination&) = delete;

    // The file's path: the typed one, or the folder's joined with the name made in it.
    const std::string& path() const { return path_; }
    const std::string& name() const { return name_; }
    int folder() const { return folder_.get(); }     // an O_PATH handle, or -1
    int unreachableError() const { return error_; }  // errno of why the name cannot be reached
    // The link on the way that was not followed, where that is why the name is not reached (its
    // error then EPERM: nothing there was tried).
    const std::string& refusedLink() const { return refusedLink_; }

    // What is at the name now.
    DestinationEntry entry() const;
    // Removes a file or link at the name; true when nothing is left there (also when it had gone).
    // A folder, device, FIFO or socket is never removed.
    bool remove() const;
    // Removes the name only while it still refers to this very file (same device and inode).
    bool removeIfItIs(dev_t device, ino_t inode) const { return removeNameIfItIs(name_, device, inode); }
    // The same for another name in the folder (the copy's temporary one).
    bool removeNameIfItIs(const std::string& name, dev_t device, ino_t inode) const;

private:
    // `path`'s last name, a '/' after it left out: what a copy into a folder is called.
    static std::string lastName(std::string path);
    void nameInParent(const std::string& path);
    void refuse(std::string link);

    std::string path_;
    std::string name_;
    UniqueFd folder_;
    int error_ = 0;
    std::string refusedLink_;
};

}  // namespace measure
