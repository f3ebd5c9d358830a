"""Checks a Windows zip made by cpack: the DLL, the tool, the headers, the
Python module beside the DLL, the MinGW and MSVC import libraries, README and
licence; the MSVC one names the plain C entries. usage: check_windows_zip.py ZIP"""
import sys
import zipfile

EXPECTED = ["bin/Vesk.dll", "bin/vesk.exe", "bin/vesk/__init__.py", "bin/vesk/_version.py", "include/VeskPack.h",
            "include/VeskCall.h", "include/VeskReader.h", "include/VeskSound.h", "lib/Vesk.dll.a", "lib/Vesk.lib",
            "README.md", "LICENSE"]
ENTRIES = [b"VeskSound_extract", b"VeskArchive_pack", b"VeskArchive_extract", b"VeskArchive_packCharset",
           b"VeskArchive_extractCharset", b"VeskReader_open", b"VeskReader_next", b"VeskReader_read",
           b"VeskReader_problem", b"VeskReader_close"]


def main(path):
    archive = zipfile.ZipFile(path)
    names = {name.split("/", 1)[1]: name for name in archive.namelist() if "/" in name}
    failures = ["missing " + wanted for wanted in EXPECTED if wanted not in names]
    if "lib/Vesk.lib" in names:
        library = archive.read(names["lib/Vesk.lib"])
        failures += ["Vesk.lib lacks " + entry.decode() for entry in ENTRIES if entry not in library]
    for failure in failures:
        print("FAILED: " + failure)
    print("%s: %s" % (path, "ok" if not failures else "%d failures" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
