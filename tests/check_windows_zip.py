"""Checks a Windows zip made by cpack: the DLL, the tool, the headers, every
file of the Python module beside the DLL, the MinGW and MSVC import
libraries, README, the pages of docs/ with their pictures and licence; the MSVC one names the
plain C entries, and every relative link between README and the pages leads
to a file in the zip.
usage: check_windows_zip.py ZIP"""
import os
import posixpath
import re
import sys
import zipfile

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
PAGES = sorted("docs/" + name for name in os.listdir(os.path.join(SOURCE, "docs")) if name.endswith(".md"))
# What the pages show.
PICTURES = sorted("docs/" + name for name in os.listdir(os.path.join(SOURCE, "docs")) if name.endswith(".svg"))
# _version.py is made from its template.
MODULE = sorted("bin/vesk/" + name[:-len(".in")] if name.endswith(".in") else "bin/vesk/" + name
                for name in os.listdir(os.path.join(SOURCE, "python", "vesk")) if name.endswith((".py", ".py.in")))
EXPECTED = ["bin/Vesk.dll", "bin/vesk.exe", "include/VeskPack.h", "include/VeskCall.h", "include/VeskReader.h",
            "include/VeskSound.h", "include/VeskWriter.h", "lib/Vesk.dll.a", "lib/Vesk.lib", "README.md", "LICENSE"] + MODULE + PAGES + PICTURES
ENTRIES = [b"VeskSound_extract", b"VeskArchive_pack", b"VeskArchive_extract", b"VeskArchive_packCharset",
           b"VeskArchive_extractCharset", b"VeskArchive_packProgress", b"VeskArchive_extractProgress",
           b"VeskReader_open", b"VeskReader_openCallbacks", b"VeskReader_seek",
           b"VeskReader_next", b"VeskReader_read", b"VeskReader_problem", b"VeskReader_close", b"VeskWriter_create",
           b"VeskWriter_addDirectory", b"VeskWriter_addFile", b"VeskWriter_write", b"VeskWriter_problem",
           b"VeskWriter_close", b"VeskWriter_abandon"]
LINK = re.compile(r"\]\(([^)#\s]+)(?:#[^)]*)?\)")


def broken_links(archive, names):
    """The relative links in README and the pages that lead to no file of the zip."""
    broken = []
    for page in ["README.md"] + PAGES:
        if page not in names:
            continue
        text = archive.read(names[page]).decode("utf-8")
        for target in LINK.findall(text):
            if "://" in target:
                continue
            wanted = posixpath.normpath(posixpath.join(posixpath.dirname(page), target))
            if wanted not in names:
                broken.append("%s links to %s, not in the zip" % (page, target))
    return broken


def main(path):
    archive = zipfile.ZipFile(path)
    names = {name.split("/", 1)[1]: name for name in archive.namelist() if "/" in name}
    failures = ["missing " + wanted for wanted in EXPECTED if wanted not in names]
    if "lib/Vesk.lib" in names:
        library = archive.read(names["lib/Vesk.lib"])
        failures += ["Vesk.lib lacks " + entry.decode() for entry in ENTRIES if entry not in library]
    failures += broken_links(archive, names)
    for failure in failures:
        print("FAILED: " + failure)
    print("%s: %s" % (path, "ok" if not failures else "%d failures" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
