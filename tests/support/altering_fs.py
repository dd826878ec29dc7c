#!/usr/bin/python3
"""A FUSE file system for the tests: the folder BACK shown at MOUNT, every file whole but for
one byte at OFFSET (none where it is -1), which reads back changed. Writes go through unchanged,
so a copy made there is right on its drive and wrong only when read back; with a fourth argument,
they take as long as a drive writing that many bytes a second would. With a fifth and a sixth,
PAUSE_AT and PAUSE_MS, the write that holds byte PAUSE_AT of a file (none where it is -1) waits
that many milliseconds first, as a drive that stalls part way through each file written. Runs
in the foreground until unmounted."""
import errno
import os
import sys
import time

import fusepy as fuse


class Altering(fuse.Operations):
    def __init__(self, back, offset, write_rate, pause_at=-1, pause_seconds=0):
        self.back = back
        self.offset = offset
        self.write_rate = write_rate
        self.pause_at = pause_at
        self.pause_seconds = pause_seconds

    def _path(self, path):
        return os.path.join(self.back, path.lstrip("/"))

    def getattr(self, path, fh=None):
        try:
            st = os.lstat(self._path(path))
        except OSError as e:
            raise fuse.FuseOSError(e.errno)
        return {key: getattr(st, key) for key in (
            "st_ino", "st_mode", "st_nlink", "st_uid", "st_gid", "st_size", "st_atime", "st_mtime", "st_ctime")}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._path(path))

    def open(self, path, flags):
        return os.open(self._path(path), flags)

    def create(self, path, mode, fi=None):
        return os.open(self._path(path), os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode)

    def read(self, path, size, offset, fh):
        data = bytearray(os.pread(fh, size, offset))
        if offset <= self.offset < offset + len(data):
            data[self.offset - offset] ^= 0xFF
        return bytes(data)

    def write(self, path, data, offset, fh):
        if offset <= self.pause_at < offset + len(data):
            time.sleep(self.pause_seconds)
        if self.write_rate:
            time.sleep(len(data) / self.write_rate)
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        os.truncate(self._path(path), length)

    def fsync(self, path, datasync, fh):
        os.fsync(fh)
        return 0

    def release(self, path, fh):
        os.close(fh)
        return 0

    def flush(self, path, fh):
        return 0

    def unlink(self, path):
        os.unlink(self._path(path))

    def rename(self, old, new):
        os.rename(self._path(old), self._path(new))

    def link(self, target, source):
        os.link(self._path(source), self._path(target))

    def chmod(self, path, mode):
        os.chmod(self._path(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self._path(path), uid, gid)

    def utimens(self, path, times=None):
        os.utime(self._path(path), times)


if __name__ == "__main__":
    back, mount, offset = sys.argv[1], sys.argv[2], int(sys.argv[3])
    write_rate = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    pause_at = int(sys.argv[5]) if len(sys.argv) > 5 else -1
    pause_seconds = int(sys.argv[6]) / 1000 if len(sys.argv) > 6 else 0
    fuse.FUSE(Altering(back, offset, write_rate, pause_at, pause_seconds), mount, foreground=True, direct_io=True, allow_other=True, use_ino=True)
