"""Vesk archives from Python: flat archives of fixed 128-byte records,
used as tarfile is::

    import vesk

    with vesk.open("album.vsk") as archive:
        for entry in archive:                      # in archive order
            if entry.isfile() and entry.name.endswith(".mp3"):
                data = archive.read(entry)
        with archive.open("intro/intro.mp3") as part:   # streams
            head = part.read(128)

    with vesk.open("new.vsk", "w") as writer:     # in place once closed
        writer.add("album", arcname="")
        writer.writestr("notes.txt", b"...")

    vesk.pack("album", "album.vsk")
    vesk.extract("album.vsk", "out", filter=".mp3")

The file may be a path or a binary file object (io.BytesIO, a pipe);
reading by name needs one that can seek. Names in an archive are bytes in
the character set of the system that packed it, Windows-1252 by default;
``charset`` names another as the vesk tool's ``--charset`` does: any of
Python's codec names or aliases ("cp932", "latin-1", "shift_jis", "utf8"),
a name only the library knows, or "raw" for the bytes as they stand; None
is Windows-1252.

Every problem raises ArchiveError, an OSError: where the system said what
went wrong it is also the OSError subclass of its errno, as OSError itself
picks one::

    try:
        vesk.open("missing.vsk")
    except FileNotFoundError as error:
        print(error.filename, error.strerror)

ReadError is an archive that is none or not whole, ExtractError an entry
not extracted, WriteError an entry a Writer refuses. A character set the
library does not know raises an ArchiveError that is also a LookupError; a
NUL in a path, filter or charset ValueError, a wrong type TypeError,
reading a closed archive ValueError, and what a stream can't do
io.UnsupportedOperation. The module calls the library itself
(libVesk.so.1, or Vesk.dll beside this package on Windows).
"""

from typing import Optional, Union

from ._archive import Archive
from ._errors import BY_ERRNO as _BY_ERRNO
from ._errors import ArchiveError, ArchiveLookupError, ExtractError, ReadError, WriteError
from ._operations import extract, pack
from ._paths import PathLike
from ._reader import Entry
from ._version import __version__
from ._writer import Writer

__all__ = ["Archive", "ArchiveError", "ArchiveLookupError", "Entry", "ExtractError", "ReadError", "WriteError",
           "Writer", "__version__", "extract", "open", "pack"]

# Each errno's subclass of ArchiveError, where pickle looks for it.
globals().update((made.__name__, made) for made in _BY_ERRNO.values())


def open(file: Union[PathLike, object], mode: str = "r", *,  # noqa: A001 - as tarfile.open
         charset: Optional[str] = "cp1252") -> Union[Archive, Writer]:
    """An Archive to read (mode "r") or a Writer (mode "w") over a path or a
    binary file object. ArchiveError where it does not open
    (FileNotFoundError, IsADirectoryError, ... too), ArchiveLookupError for
    a charset the library does not know."""
    if mode == "r":
        return Archive(file, charset)
    if mode == "w":
        return Writer(file, charset)
    raise ValueError("mode must be 'r' or 'w', not %r" % (mode,))
