#!/usr/bin/python3
"""A FUSE file system that shows the folder SOURCE at MOUNT as it is, read only, except that a file whose name ends
in ENDING answers reads only up to SHARE of the size it declares: what a file cut while it is read, or a network or
FUSE file system answering short, gives a reader. Prints "ready" once mounted; runs until unmounted.

Each FAULT makes one path fail as a failing disk or a server that refuses would:
  status:PATH:ERROR       every look at PATH (its status, and so a link that leads there) fails with ERROR
  listing:PATH:N:ERROR    the listing of the folder PATH gives its first N entries in name order, then fails with ERROR
where PATH is within the mount ("/" its top) and ERROR an errno name (EIO, EACCES).

"flags:FLAGS", FLAGS comma-separated, change how files answer:
  once           such a file answers short only the first time it is opened, and reads whole after;
  glitch         the first read of such a file gets half of what it asks, and a read that starts past half of the
                 file nothing the first time it starts there; every other read gets all (SHARE unused): reads that
                 return 0 in the middle of a file, each made good by the next;
  whole-seconds  every file's modification and change times show as its modification time in whole seconds, with
                 its own inode number, as exfat-fuse shows them.

usage: short_reads_fs.py SOURCE MOUNT SHARE ENDING [FAULT...] [flags:FLAGS]
"""
import errno
import itertools
import os
import sys

from fusepy import FUSE, FuseOSError, Operations


class ShortReads(Operations):
    def __init__(self, root, share, ending, faults, flags=()):
        self.root = root
        self.share = share
        self.ending = ending
        self.flags = flags
        self.opened = set()  # files opened before, for "once"
        self.short = set()  # the handles that answer short
        self.reads = {}  # reads answered per file, for "glitch"
        self.glitched = set()  # (file, offset) that answered nothing once, for "glitch"
        self.status_faults = {}
        self.listing_faults = {}
        for fault in faults:
            kind, rest = fault.split(":", 1)
            if kind == "status":
                path, error = rest.rsplit(":", 1)
                self.status_faults[path] = getattr(errno, error)
            elif kind == "listing":
                path, first, error = rest.rsplit(":", 2)
                self.listing_faults[path] = (int(first), getattr(errno, error))
            else:
                raise ValueError("unknown fault: " + fault)
        self.handles = itertools.count(1)
        self.listed = set()

    def _full(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def init(self, path):
        print("ready", flush=True)

    def getattr(self, path, fh=None):
        if path in self.status_faults:
            raise FuseOSError(self.status_faults[path])
        try:
            st = os.lstat(self._full(path))
        except OSError as e:
            raise FuseOSError(e.errno)
        keys = ("st_mode", "st_nlink", "st_uid", "st_gid", "st_size", "st_atime", "st_mtime", "st_ctime")
        attributes = {key: getattr(st, key) for key in keys}
        if "whole-seconds" in self.flags:
            attributes.update(st_ino=st.st_ino, st_mtime=int(st.st_mtime), st_ctime=int(st.st_mtime))
        return attributes

    def opendir(self, path):
        return next(self.handles)

    def readdir(self, path, fh):
        names = [".", ".."] + sorted(os.listdir(self._full(path)))
        if path not in self.listing_faults:
            return names
        first, error = self.listing_faults[path]
        # One batch with offsets, so that the kernel asks for the rest, which then fails.
        if fh in self.listed:
            raise FuseOSError(error)
        self.listed.add(fh)
        return [(name, None, offset) for offset, name in enumerate(names[: first + 2], 1)]

    def releasedir(self, path, fh):
        self.listed.discard(fh)
        return 0

    def readlink(self, path):
        return os.readlink(self._full(path))

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise FuseOSError(errno.EROFS)
        fh = os.open(self._full(path), os.O_RDONLY)
        answers_short = "glitch" not in self.flags and ("once" not in self.flags or path not in self.opened)
        if path.endswith(self.ending) and answers_short:
            self.short.add(fh)
        self.opened.add(path)
        return fh

    def read(self, path, size, offset, fh):
        end = os.fstat(fh).st_size
        if "glitch" in self.flags and path.endswith(self.ending):
            answered = self.reads[path] = self.reads.get(path, 0) + 1
            if answered == 1:
                size = max(1, size // 2)
            elif offset > end // 2 and (path, offset) not in self.glitched:
                self.glitched.add((path, offset))
                return b""
        if fh in self.short:
            end = int(end * self.share)
        if offset >= end:
            return b""
        return os.pread(fh, min(size, end - offset), offset)

    def release(self, path, fh):
        self.short.discard(fh)
        os.close(fh)

    def statfs(self, path):
        st = os.statvfs(self._full(path))
        keys = ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree", "f_files", "f_flag",
                "f_frsize", "f_namemax")
        return {key: getattr(st, key) for key in keys}


if __name__ == "__main__":
    source, mount, share, ending = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
    faults = [word for word in sys.argv[5:] if word and not word.startswith("flags:")]
    flags = tuple(flag for word in sys.argv[5:] if word.startswith("flags:") for flag in word[6:].split(",") if flag)
    # direct_io and no cached statuses: every read and every look reaches the file system, as it does a network's,
    # never a cache of an earlier one.
    options = dict(use_ino=True) if "whole-seconds" in flags else {}
    FUSE(ShortReads(os.path.abspath(source), share, ending, faults, flags), mount, foreground=True, ro=True,
         direct_io=True, attr_timeout=0, entry_timeout=0, **options)
