#!/usr/bin/python3
"""A FUSE file system for the tests that claims more space than it keeps, as a fake USB stick:
its size is CLAIMED bytes, the space its files' blocks are given, in 4096-byte blocks from the
first free one on; but it stores only STORED bytes, and a block past them lands on the block of
the store that its number wraps to, over what was there. Reads answer from the store, so a block
that was overwritten gives back the later block's data. With RATE (bytes per second), every
write takes as long as a drive of that speed would. With PAST "full" or "fail", a block past
STORED is not wrapped but refused, with ENOSPC (a drive that says it is full before the space it
granted) or EIO (one that fails its writes past a point). With FAST and FAST_RATE, the first
FAST bytes written go at FAST_RATE instead, as into a drive's cache. Runs in the foreground until unmounted or
killed."""
import errno
import heapq
import os
import stat
import sys
import time

import fusepy as fuse

BLOCK = 4096


class FakeStick(fuse.Operations):
    def __init__(self, claimed, stored, rate, past, fast, fast_rate, read_rate, direct):
        self.read_rate = read_rate
        self.direct = direct
        self.rate = rate
        self.fast = fast
        self.fast_rate = fast_rate
        self.written = 0
        self.past = past
        self.claimed_blocks = claimed // BLOCK
        self.stored_blocks = stored // BLOCK
        self.store = bytearray(stored)
        self.free = list(range(self.claimed_blocks))  # a heap: the lowest free block is given first
        now = time.time()
        self.nodes = {"/": {"mode": stat.S_IFDIR | 0o755, "uid": 0, "gid": 0, "time": now}}
        self.next_fh = 1

    # Nodes: folders, and files with their size and their blocks by index.
    def node(self, path):
        if path not in self.nodes:
            raise fuse.FuseOSError(errno.ENOENT)
        return self.nodes[path]

    def getattr(self, path, fh=None):
        n = self.node(path)
        size = n.get("size", 0)
        return {"st_mode": n["mode"], "st_nlink": 2 if stat.S_ISDIR(n["mode"]) else 1, "st_uid": n["uid"],
                "st_gid": n["gid"], "st_size": size, "st_blocks": len(n.get("blocks", {})) * (BLOCK // 512),
                "st_atime": n["time"], "st_mtime": n["time"], "st_ctime": n["time"]}

    def readdir(self, path, fh):
        prefix = path.rstrip("/") + "/"
        names = [p[len(prefix):] for p in self.nodes if p != path and p.startswith(prefix) and "/" not in p[len(prefix):]]
        return [".", ".."] + names

    def new_node(self, path, mode):
        if path in self.nodes:
            raise fuse.FuseOSError(errno.EEXIST)
        uid, gid, _ = fuse.fuse_get_context()
        self.nodes[path] = {"mode": mode, "uid": uid, "gid": gid, "time": time.time()}
        return self.nodes[path]

    def mkdir(self, path, mode):
        self.new_node(path, stat.S_IFDIR | mode)

    def rmdir(self, path):
        prefix = path + "/"
        if any(p.startswith(prefix) for p in self.nodes):
            raise fuse.FuseOSError(errno.ENOTEMPTY)
        del self.nodes[path]

    def create(self, path, mode, fi=None):
        n = self.new_node(path, stat.S_IFREG | mode)
        n["size"] = 0
        n["blocks"] = {}
        self.next_fh += 1
        return self.next_fh

    def open(self, path, flags):
        self.node(path)
        if self.direct == "refuse" and flags & os.O_DIRECT:
            raise fuse.FuseOSError(errno.EINVAL)
        self.next_fh += 1
        return self.next_fh

    def unlink(self, path):
        n = self.node(path)
        for block in n.get("blocks", {}).values():
            heapq.heappush(self.free, block)
        del self.nodes[path]

    def truncate(self, path, length, fh=None):
        n = self.node(path)
        n["size"] = length

    def write(self, path, data, offset, fh):
        n = self.node(path)
        rate = self.fast_rate if self.written < self.fast else self.rate
        self.written += len(data)
        if rate:
            time.sleep(len(data) / rate)
        at = 0
        while at < len(data):
            index, within = divmod(offset + at, BLOCK)
            block = n["blocks"].get(index)
            if block is None:
                if not self.free:
                    if at == 0:
                        raise fuse.FuseOSError(errno.ENOSPC)
                    break
                if self.past != "wrap" and self.free[0] >= self.stored_blocks:
                    if at == 0:
                        raise fuse.FuseOSError(errno.ENOSPC if self.past == "full" else errno.EIO)
                    break
                block = heapq.heappop(self.free)
                n["blocks"][index] = block
            piece = min(BLOCK - within, len(data) - at)
            place = (block % self.stored_blocks) * BLOCK + within
            self.store[place:place + piece] = data[at:at + piece]
            at += piece
        n["size"] = max(n["size"], offset + at)
        return at

    def read(self, path, size, offset, fh):
        n = self.node(path)
        if self.read_rate:
            time.sleep(size / self.read_rate)
        end = min(offset + size, n.get("size", 0))
        out = bytearray()
        while offset < end:
            index, within = divmod(offset, BLOCK)
            piece = min(BLOCK - within, end - offset)
            block = n["blocks"].get(index)
            if block is None:
                out += bytes(piece)
            else:
                place = (block % self.stored_blocks) * BLOCK + within
                out += self.store[place:place + piece]
            offset += piece
        return bytes(out)

    def statfs(self, path):
        return {"f_bsize": BLOCK, "f_frsize": BLOCK, "f_blocks": self.claimed_blocks, "f_bfree": len(self.free),
                "f_bavail": len(self.free), "f_files": 1000, "f_ffree": 1000 - len(self.nodes), "f_namemax": 255}

    def chmod(self, path, mode):
        n = self.node(path)
        n["mode"] = (n["mode"] & ~0o7777) | (mode & 0o7777)

    def chown(self, path, uid, gid):
        pass

    def utimens(self, path, times=None):
        self.node(path)["time"] = time.time()

    def fsync(self, path, datasync, fh):
        return 0

    def flush(self, path, fh):
        return 0

    def release(self, path, fh):
        return 0


if __name__ == "__main__":
    mount, claimed, stored = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rate = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    past = sys.argv[5] if len(sys.argv) > 5 else "wrap"
    fast, fast_rate = (int(sys.argv[6]), int(sys.argv[7])) if len(sys.argv) > 7 else (0, 0)
    read_rate = int(sys.argv[8]) if len(sys.argv) > 8 else 0
    direct = sys.argv[9] if len(sys.argv) > 9 else "take"
    fuse.FUSE(FakeStick(claimed, stored, rate, past, fast, fast_rate, read_rate, direct), mount, foreground=True, nothreads=True, allow_other=True, big_writes=True,
              max_write=131072, default_permissions=True)
