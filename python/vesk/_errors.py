"""ArchiveError, the OSError subclass of each errno that it may also be,
and the errno of a reason the system gave."""
import ctypes
import errno as _errno
import os
import sys
from typing import Dict, List, Optional

# The package, whose classes these are wherever they are made.
_PACKAGE = __name__.rpartition(".")[0]


class ArchiveError(OSError):
    """A problem with an archive, a path or a record.

    ``errno`` and ``strerror`` are the system's where it gave the reason
    (``strerror`` the library's own words where it did), and the error is
    then also the OSError subclass of that errno (FileNotFoundError,
    IsADirectoryError, ...), as ``ArchiveError(..., errno=...)`` picks it.
    ``filename`` is the path the problem concerns, ``record`` the number of
    the record (from 1) where one is known, and ``problems`` every problem
    met, for a pack or extraction that went on past them; errno, strerror,
    filename and record are then those of the first.
    """

    __module__ = _PACKAGE

    def __new__(cls, message: str, filename: Optional[str] = None, record: Optional[int] = None,
                problems: Optional[List[str]] = None, *, errno: Optional[int] = None,
                strerror: Optional[str] = None) -> "ArchiveError":
        if cls is ArchiveError:
            cls = BY_ERRNO.get(errno, cls)
        return super().__new__(cls, message)

    def __init__(self, message: str, filename: Optional[str] = None, record: Optional[int] = None,
                 problems: Optional[List[str]] = None, *, errno: Optional[int] = None,
                 strerror: Optional[str] = None) -> None:
        super().__init__(message)
        self.errno = errno
        self.strerror = strerror
        self.filename = filename
        self.record = record
        self.problems = problems if problems is not None else [message]

    def __str__(self) -> str:
        # The message names the path already; OSError's own form would add it.
        return str(self.args[0])

    def __reduce__(self):  # type: ignore[no-untyped-def]
        # OSError's keeps only args, and they hold the message alone.
        state = dict(self.__dict__, errno=self.errno, strerror=self.strerror, filename=self.filename)
        return type(self), (self.args[0],), state


class ArchiveLookupError(ArchiveError, LookupError):
    """A character set the library does not know: a LookupError, as an
    unknown codec is."""

    __module__ = _PACKAGE


class ReadError(ArchiveError):
    """An archive that is none, or not whole: empty, no record of this
    format, cut short, a damaged header, records that are no header."""

    __module__ = _PACKAGE


class ExtractError(ArchiveError):
    """An entry that is not extracted: a name that would lead outside or
    that this system can't hold, or a link in its path."""

    __module__ = _PACKAGE


class WriteError(ArchiveError):
    """An entry a Writer refuses (its name, a second entry of a name
    written, a size its data does not match); the archive stays as it was
    before it."""

    __module__ = _PACKAGE


def _errno_class(base: type) -> type:
    name = "Archive" + base.__name__
    return type(name, (ArchiveError, base), {"__module__": _PACKAGE, "__qualname__": name,
                                             "__doc__": "An ArchiveError that is a %s." % base.__name__})


# The subclass of each errno, from OSError's own choice. The package holds
# each under its name, where pickle looks for it.
BY_ERRNO: Dict[Optional[int], type] = {}
_MADE: Dict[type, type] = {}
for _code in sorted(_errno.errorcode):
    _base = type(OSError(_code, ""))
    if _base is not OSError:
        if _base not in _MADE:
            _MADE[_base] = _errno_class(_base)
        BY_ERRNO[_code] = _MADE[_base]

# System error codes whose texts a failure on Windows carries.
_WINDOWS_ERRORS = (2, 3, 5, 15, 19, 21, 32, 33, 80, 112, 123, 161, 183, 206, 267)


def errno_of(reason: Optional[str]) -> Optional[int]:
    """The errno whose text the system gave as reason; None for the
    library's own words."""
    # The library hands on the system's text, not its number. The same C
    # library in the same process and locale words it the same, so the text
    # maps back exactly; looking at the path again from here would race with
    # whatever changed it, and can't tell every cause (EMFILE, ELOOP, EIO).
    # Asked anew each time: the locale may have changed since.
    if not reason:
        return None
    if sys.platform == "win32":
        for code in _WINDOWS_ERRORS:
            if ctypes.FormatError(code).rstrip("\r\n.") == reason:
                return OSError(0, "", None, code).errno  # type: ignore[call-arg]
        return None
    if reason == "in use by another program":  # the library's words for a lock another holds
        return _errno.EWOULDBLOCK
    for code in sorted(_errno.errorcode):
        if os.strerror(code) == reason:
            return code
    return None
