#!/usr/bin/python3
"""A FUSE file system that shows the folder SOURCE at MOUNT as it is, read only, except that a file whose name ends
in ENDING answers reads only up to SHARE of the size it declares: what a file cut while it is read, or a network or
FUSE file system answering short, gives a reader. Prints "ready" once mounted; runs until unmounted.

usage: short_reads_fs.py SOURCE MOUNT SHARE ENDING
"""
import errno
import os
import sys

from fusepy import FUSE, FuseOSError, Operations


class ShortReads(Operations):
    def __init__(self, root, share, ending):
        self.root = root
        self.share = share
        self.ending = ending

    def _full(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def init(self, path):
        print("ready", flush=True)

    def getattr(self, path, fh=None):
        try:
            st = os.lstat(self._full(path))
        except OSError as e:
            raise FuseOSError(e.errno)
        keys = ("st_mode", "st_nlink", "st_uid", "st_gid", "st_size", "st_atime", "st_mtime", "st_ctime")
        return {key: getattr(st, key) for key in keys}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._full(path))

    def readlink(self, path):
        return os.readlink(self._full(path))

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise FuseOSError(errno.EROFS)
        return os.open(self._full(path), os.O_RDONLY)

    def read(self, path, size, offset, fh):
        end = os.fstat(fh).st_size
        if path.endswith(self.ending):
            end = int(end * self.share)
        if offset >= end:
            return b""
        return os.pread(fh, min(size, end - offset), offset)

    def release(self, path, fh):
        os.close(fh)

    def statfs(self, path):
        st = os.statvfs(self._full(path))
        keys = ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree", "f_files", "f_flag",
                "f_frsize", "f_namemax")
        return {key: getattr(st, key) for key in keys}


if __name__ == "__main__":
    source, mount, share, ending = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
    # direct_io: every read reaches the file system, as it does a network's, never a cache of an earlier one.
    FUSE(ShortReads(os.path.abspath(source), share, ending), mount, foreground=True, ro=True, direct_io=True)
