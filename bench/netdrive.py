#!/usr/bin/env python3
"""A network drive stand-in for the bench: serves a directory read-only
through FUSE and answers every request after a fixed delay (1 ms unless
told), several requests at once (libfuse's multi-threaded loop; the delay
is a sleep, which lets the other requests run). The kernel keeps names and
attributes for 1 s (entry and attribute timeouts), as a network client's
attribute cache does; the bench waits that long before each run.

Usage: netdrive.py SOURCE MOUNTPOINT [DELAY_MS]   (runs until unmounted)
Needs python3-fusepy (Debian), root or /dev/fuse access.
"""
import errno
import os
import stat
import sys
import time

import fusepy


class SlowMirror(fusepy.Operations):
    def __init__(self, root, delay):
        self.root = root
        self.delay = delay

    def __call__(self, op, *args):
        time.sleep(self.delay)
        return super().__call__(op, *args)

    def _host(self, path):
        return self.root + path

    def getattr(self, path, fh=None):
        try:
            st = os.lstat(self._host(path))
        except OSError as e:
            raise fusepy.FuseOSError(e.errno)
        return {key: getattr(st, key) for key in
                ("st_mode", "st_nlink", "st_size", "st_uid", "st_gid", "st_atime", "st_mtime", "st_ctime")}

    def readdir(self, path, fh):
        entries = [".", ".."]
        try:
            with os.scandir(self._host(path)) as it:
                for entry in it:
                    kind = stat.S_IFDIR if entry.is_dir(follow_symlinks=False) else stat.S_IFREG
                    # The type goes with each name, as a server that fills d_type.
                    entries.append((entry.name, {"st_mode": kind}, 0))
        except OSError as e:
            raise fusepy.FuseOSError(e.errno)
        return entries

    def access(self, path, mode):
        if mode & os.W_OK or not os.access(self._host(path), mode):
            raise fusepy.FuseOSError(errno.EACCES)
        return 0

    def open(self, path, flags):
        return 0

    def read(self, path, size, offset, fh):
        with open(self._host(path), "rb") as f:
            f.seek(offset)
            return f.read(size)

    def getxattr(self, path, name, position=0):
        # A server that keeps extended attributes, none set here.
        raise fusepy.FuseOSError(errno.ENODATA)

    def listxattr(self, path):
        return []

    def statfs(self, path):
        st = os.statvfs(self._host(path))
        return {key: getattr(st, key) for key in
                ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree", "f_files", "f_frsize",
                 "f_namemax")}


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    source, mountpoint = os.path.abspath(sys.argv[1]), sys.argv[2]
    delay = float(sys.argv[3]) / 1000.0 if len(sys.argv) == 4 else 0.001
    fusepy.FUSE(SlowMirror(source, delay), mountpoint, foreground=True, nothreads=False, ro=True,
                entry_timeout=1, attr_timeout=1, negative_timeout=1)


if __name__ == "__main__":
    main()
