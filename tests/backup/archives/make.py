#!/usr/bin/env python3
"""Builds the hostile 7-Zip archives the restore tests read, with the real 7zz.

7zz will not store names such as "001/../../x", so each archive is made with
stand-in names of the same length and the names are then rewritten in the
archive's (uncompressed) header, with its checksums made good again. Run it
from anywhere; it rewrites the .mbk files beside itself:
    tests/backup/archives/make.py
"""
import os
import shutil
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
STAMP = 1765000000  # a fixed modification time: the same bytes on every run

# archive -> [(name as stored, stand-in made on disk, content)]. Beside each
# hostile name lies the plain file it points back at through the restore's
# own work folder ("x" is the folder the restore extracts into).
ARCHIVES = {
    "parent-company.mbk": [("001/fora.txt", "001/fora.txt", b"escrito fora\n"),
                           ("001/../../x/001/fora.txt", "001/aa/aa/x/001/fora.txt", b"escrito fora\n")],
    "parent-reports.mbk": [("NOME.txt", "NOME.txt", b"escrito fora\n"),
                           ("Reports/../../x/NOME.txt", "Reports/aa/aa/x/NOME.txt", b"escrito fora\n")],
    "absolute.mbk": [("001/fora.txt", "001/fora.txt", b"escrito fora\n"),
                     ("/001/fora.txt", "a001/fora.txt", b"escrito fora\n")],
    "backslash.mbk": [("001/fora.txt", "001/fora.txt", b"escrito fora\n"),
                      ("001\\..\\..\\x\\001\\fora.txt", "001/aa/aa/x/001/fora.txt", b"escrito fora\n")],
}


def crc(data):
    return zlib.crc32(data) & 0xFFFFFFFF


def build(name, entries, work):
    src = os.path.join(work, name + ".src")
    for _, standin, content in entries:
        path = os.path.join(src, standin)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        os.utime(path, (STAMP, STAMP))
    target = os.path.join(HERE, name)
    if os.path.exists(target):
        os.remove(target)
    subprocess.run(["7zz", "a", "-t7z", "-bd", "-mhc=off", "-mtc=off", "-mta=off", "-mtm=on", "--", target]
                   + [standin for _, standin, _ in entries], cwd=src, check=True, stdout=subprocess.DEVNULL)
    data = bytearray(open(target, "rb").read())
    offset, size = struct.unpack_from("<QQ", data, 12)
    start = 32 + offset
    header = data[start:start + size]
    for stored, standin, _ in entries:
        if stored == standin:
            continue
        assert len(stored) == len(standin), (stored, standin)
        old, new = standin.encode("utf-16-le"), stored.encode("utf-16-le")
        assert header.count(old) == 1, standin
        header = header.replace(old, new)
    data[start:start + size] = header
    struct.pack_into("<I", data, 28, crc(bytes(header)))
    struct.pack_into("<I", data, 8, crc(bytes(data[12:32])))
    with open(target, "wb") as f:
        f.write(data)


def build_link(work):
    """A company table that is a symbolic link to a file outside (stored with -snl)."""
    src = os.path.join(work, "link.src")
    os.makedirs(os.path.join(src, "001"))
    os.symlink("/etc/passwd", os.path.join(src, "001", "TbCli.db"))
    os.utime(os.path.join(src, "001", "TbCli.db"), (STAMP, STAMP), follow_symlinks=False)
    target = os.path.join(HERE, "link.mbk")
    if os.path.exists(target):
        os.remove(target)
    subprocess.run(["7zz", "a", "-t7z", "-bd", "-snl", "-mtc=off", "-mta=off", "--", target, "001/TbCli.db"],
                   cwd=src, check=True, stdout=subprocess.DEVNULL)


def main():
    work = tempfile.mkdtemp()
    try:
        for name, entries in ARCHIVES.items():
            build(name, entries, work)
        build_link(work)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
