#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A file system in memory that behaves as a disk does when its power is cut:
# what was written reaches the "device" only when it is synced. A file's data
# is kept when the file is synced (fsync or fdatasync); a folder's entries
# (files created, renamed, removed) when the folder is synced. On SIGUSR1 the
# power is cut: everything not yet synced is forgotten, and the file system
# then shows what the device held, as after a restart.
#
#   PowerCutFs.py FOLDER MOUNTPOINT
#
# FOLDER's files (not its subfolders) are the device's content at the start.
# Runs in the foreground until unmounted (fusermount -u MOUNTPOINT).
import errno
import os
import signal
import stat
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations


class Inode:
    def __init__(self, data=b"", is_dir=False):
        self.data = bytearray(data)
        self.synced = bytes(data)  # what the device holds
        self.is_dir = is_dir
        self.mode = (stat.S_IFDIR | 0o755) if is_dir else (stat.S_IFREG | 0o644)
        self.mtime = time.time()


class PowerCutFs(Operations):
    def __init__(self, folder):
        self.mutex = threading.Lock()
        self.names = {"/": Inode(is_dir=True)}  # what programs see
        for name in os.listdir(folder):
            path = os.path.join(folder, name)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    self.names["/" + name] = Inode(f.read())
        self.synced_names = dict(self.names)  # the folders' entries on the device
        self.handles = {}
        self.next_handle = 1

    def cut(self):
        with self.mutex:
            self.names = dict(self.synced_names)
            for inode in set(self.names.values()):
                inode.data = bytearray(inode.synced)

    def _inode(self, path):
        inode = self.names.get(path)
        if inode is None:
            raise FuseOSError(errno.ENOENT)
        return inode

    def _open(self, inode):
        handle = self.next_handle
        self.next_handle += 1
        self.handles[handle] = inode
        return handle

    def getattr(self, path, fh=None):
        with self.mutex:
            inode = self.handles.get(fh) or self._inode(path)
            return {"st_mode": inode.mode, "st_nlink": 2 if inode.is_dir else 1, "st_size": len(inode.data),
                    "st_uid": os.getuid(), "st_gid": os.getgid(),
                    "st_mtime": inode.mtime, "st_atime": inode.mtime, "st_ctime": inode.mtime}

    def readdir(self, path, fh):
        with self.mutex:
            return [".", ".."] + [name[1:] for name in self.names if name != "/"]

    def statfs(self, path):
        return {"f_bsize": 4096, "f_frsize": 4096, "f_blocks": 1 << 20, "f_bfree": 1 << 19,
                "f_bavail": 1 << 19, "f_files": 1 << 16, "f_ffree": 1 << 15, "f_namemax": 255}

    def access(self, path, amode):
        with self.mutex:
            self._inode(path)
        return 0

    def open(self, path, flags):
        with self.mutex:
            inode = self._inode(path)
            if flags & os.O_TRUNC:
                inode.data = bytearray()
            return self._open(inode)

    def create(self, path, mode, fi=None):
        with self.mutex:
            if path in self.names:
                raise FuseOSError(errno.EEXIST)
            inode = Inode()
            self.names[path] = inode
            return self._open(inode)

    def read(self, path, size, offset, fh):
        with self.mutex:
            return bytes(self.handles[fh].data[offset:offset + size])

    def write(self, path, data, offset, fh):
        with self.mutex:
            inode = self.handles[fh]
            if len(inode.data) < offset:
                inode.data.extend(bytes(offset - len(inode.data)))
            inode.data[offset:offset + len(data)] = data
            inode.mtime = time.time()
            return len(data)

    def truncate(self, path, length, fh=None):
        with self.mutex:
            inode = self.handles.get(fh) or self._inode(path)
            del inode.data[length:]
            inode.data.extend(bytes(length - len(inode.data)))

    def fsync(self, path, datasync, fh):
        with self.mutex:
            inode = self.handles[fh]
            inode.synced = bytes(inode.data)
        return 0

    def fsyncdir(self, path, datasync, fh):
        with self.mutex:
            self.synced_names = dict(self.names)
        return 0

    def release(self, path, fh):
        with self.mutex:
            self.handles.pop(fh, None)
        return 0

    def flush(self, path, fh):
        return 0

    def rename(self, old, new):
        with self.mutex:
            inode = self._inode(old)
            self.names[new] = inode
            del self.names[old]

    def unlink(self, path):
        with self.mutex:
            self._inode(path)
            del self.names[path]

    def chmod(self, path, mode):
        with self.mutex:
            inode = self._inode(path)
            inode.mode = stat.S_IFMT(inode.mode) | stat.S_IMODE(mode)
        return 0

    def chown(self, path, uid, gid):
        return 0

    def utimens(self, path, times=None):
        return 0


def main():
    folder, mountpoint = sys.argv[1], sys.argv[2]
    fs = PowerCutFs(folder)
    signal.signal(signal.SIGUSR1, lambda *_: fs.cut())
    # No caching in the kernel: what the programs and the test read after a
    # cut comes from here.
    FUSE(fs, mountpoint, foreground=True, nothreads=True, direct_io=True, attr_timeout=0, entry_timeout=0,
         negative_timeout=0)


if __name__ == "__main__":
    main()
