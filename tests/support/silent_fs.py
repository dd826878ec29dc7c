#!/usr/bin/python3
"""A FUSE file system for the tests that stops answering, as a share whose server went away:
the folder BACK shown at MOUNT, its root answered as BACK is, every name in it looked up as
missing, and every file made in it never answered: the server went away between a look at the
folder and the first write. Each such request first writes a byte to the descriptor ASKED, so
that a test knows a program now waits on it. With SILENT_FROM "look" (the fourth argument),
the server went away before that: every name looked up is never answered either. With "list",
its root is answered as a folder but never listed: the server went away while a folder was
being walked. Runs in the foreground until killed; the kernel then fails what still waits."""
import errno
import os
import sys
import threading

import fusepy as fuse


class Silent(fuse.Operations):
    def __init__(self, back, asked, silent_from):
        self.back = back
        self.asked = asked
        self.silent_from = silent_from
        self.never = threading.Event()

    def getattr(self, path, fh=None):
        if path != "/":
            if self.silent_from == "look":
                os.write(self.asked, b"x")
                self.never.wait()
            raise fuse.FuseOSError(errno.ENOENT)
        st = os.lstat(self.back)
        return {key: getattr(st, key) for key in (
            "st_ino", "st_mode", "st_nlink", "st_uid", "st_gid", "st_size", "st_atime", "st_mtime", "st_ctime")}

    def create(self, path, mode, fi=None):
        os.write(self.asked, b"x")
        self.never.wait()

    def readdir(self, path, fh):
        if self.silent_from == "list":
            os.write(self.asked, b"x")
            self.never.wait()
        return [".", ".."]


if __name__ == "__main__":
    back, mount, asked = sys.argv[1], sys.argv[2], int(sys.argv[3])
    silent_from = sys.argv[4] if len(sys.argv) > 4 else "create"
    fuse.FUSE(Silent(back, asked, silent_from), mount, foreground=True, allow_other=True)
