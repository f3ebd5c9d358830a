"""A Python host: binds the C entries of the installed libVesk.so.1 with
ctypes, packs a tree, extracts its ".mp3" files, asks for a missing
archive, and packs a missing folder over the archive, which must stay as it
was. usage: ctypes_host.py SCRATCH"""
import ctypes
import os
import sys

OPEN_FAILED = "Datei konnte nicht geöffnet werden.".encode("cp1252")


def main(scratch):
    vesk = ctypes.CDLL("libVesk.so.1")
    pack, extract = vesk.VeskArchive_pack, vesk.VeskArchive_extract
    pack.argtypes, pack.restype = [ctypes.c_char_p, ctypes.c_char_p], ctypes.c_char_p
    extract.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int]
    extract.restype = ctypes.c_char_p

    tree, out = os.path.join(scratch, "tree"), os.path.join(scratch, "out")
    os.makedirs(os.path.join(tree, "intro"))
    os.makedirs(out)
    for name, content in (("song.mp3", b"song"), ("notes.txt", b"notes"), ("intro/theme.mp3", b"theme")):
        with open(os.path.join(tree, name), "wb") as file:
            file.write(content)
    archive = os.path.join(scratch, "tree.vsk").encode()
    failures = []
    if pack((tree + "/").encode(), archive) != b"":
        failures.append("pack")
    if extract(archive, (out + "/").encode(), b".mp3", 0) != b"":
        failures.append("extract")
    for name, content in (("song.mp3", b"song"), ("intro/theme.mp3", b"theme")):
        with open(os.path.join(out, name), "rb") as file:
            if file.read() != content:
                failures.append(name)
    if os.path.exists(os.path.join(out, "notes.txt")):
        failures.append("notes.txt was extracted")
    missing = os.path.join(scratch, "missing.vsk").encode()
    if extract(missing, (out + "/").encode(), b"*", 0) != OPEN_FAILED:
        failures.append("a missing archive")
    with open(archive, "rb") as file:
        kept = file.read()
    if pack(os.path.join(scratch, "no-such-tree/").encode(), archive) != OPEN_FAILED:
        failures.append("a pack from a missing folder")
    with open(archive, "rb") as file:
        if file.read() != kept:
            failures.append("the archive was not kept")
    if [name for name in os.listdir(scratch) if ".unfinished-" in name]:
        failures.append("an unfinished archive was left")
    print("ctypes host: " + ("ok" if not failures else "FAILED " + ", ".join(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
