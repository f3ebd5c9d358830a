"""Vesk archives from Python: flat archives of fixed 128-byte records.

Reading goes entry by entry, as with tarfile::

    import vesk

    with vesk.open("album.vsk") as archive:
        for entry in archive:
            if not entry.is_dir and entry.name.endswith(".mp3"):
                data = archive.read(entry)

    vesk.pack("album", "album.vsk")
    vesk.extract("album.vsk", "out", filter=".mp3")

Names in an archive are bytes in the character set of the system that
packed it, Windows-1252 by default; ``charset`` names another as the vesk
tool's ``--charset`` does ("cp932", "utf-8", "raw" for the bytes as they
stand). Every problem raises ArchiveError. The module calls the library
itself (libVesk.so.1, or Vesk.dll beside this package on Windows).
"""

import ctypes
import os
import sys
from typing import Iterator, List, Optional, Tuple, Union

from ._version import __version__

__all__ = ["Archive", "ArchiveError", "Entry", "__version__", "extract", "open", "pack"]

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

_DIRECTORY = 1
_PIECE = 1024 * 1024  # the most a read asks for at once


class ArchiveError(OSError):
    """A problem with an archive, a path or a record.

    ``filename`` is the archive or folder it concerns, ``record`` the number
    of the record (from 1) where one is known, and ``problems`` every
    problem met, for a pack or extraction that went on past them.
    """

    def __init__(self, message: str, filename: Optional[str] = None, record: Optional[int] = None,
                 problems: Optional[List[str]] = None) -> None:
        super().__init__(message)
        self.filename = filename
        self.record = record
        self.problems = problems if problems is not None else [message]

    def __str__(self) -> str:
        # The message names the path already; OSError's own form would add it.
        return str(self.args[0])


class _CEntry(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int), ("name", ctypes.c_void_p), ("nameLength", ctypes.c_int),
                ("localName", ctypes.c_char_p), ("size", ctypes.c_longlong), ("record", ctypes.c_longlong)]


_Handler = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p)


def _load() -> ctypes.CDLL:
    if sys.platform != "win32":
        return ctypes.CDLL("libVesk.so.1")
    here = os.path.dirname(os.path.abspath(__file__))
    for folder in (here, os.path.dirname(here)):
        beside = os.path.join(folder, "Vesk.dll")
        if os.path.isfile(beside):
            return ctypes.CDLL(beside)
    return ctypes.CDLL("Vesk.dll")


_lib = _load()
_lib.VeskReader_open.restype = ctypes.c_void_p
_lib.VeskReader_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
_lib.VeskReader_next.restype = ctypes.c_int
_lib.VeskReader_next.argtypes = [ctypes.c_void_p, ctypes.POINTER(_CEntry)]
_lib.VeskReader_read.restype = ctypes.c_longlong
_lib.VeskReader_read.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t]
_lib.VeskReader_problem.restype = ctypes.c_char_p
_lib.VeskReader_problem.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_longlong)]
_lib.VeskReader_close.restype = ctypes.c_int
_lib.VeskReader_close.argtypes = [ctypes.c_void_p]
for _entry in (_lib.VeskArchive_packCharset, _lib.VeskArchive_extractCharset):
    _entry.restype = ctypes.c_char_p
_lib.VeskArchive_packCharset.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, _Handler,
                                         ctypes.c_void_p]
_lib.VeskArchive_extractCharset.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p,
                                            _Handler, ctypes.c_void_p]


def _shown(path: PathLike) -> str:
    text = os.fspath(path)
    return os.fsdecode(text) if isinstance(text, bytes) else text


def _caller_form(path: PathLike) -> bytes:
    """A path as the library takes it: on Windows in the ANSI code page."""
    text = os.fspath(path)
    if isinstance(text, bytes):
        return text
    if sys.platform != "win32":
        return os.fsencode(text)
    try:
        return text.encode("mbcs")
    except UnicodeEncodeError:
        raise ArchiveError(text + ": a path with no form in the ANSI code page", text) from None


def _local_form(text: str) -> bytes:
    """A name as the library's local names are: UTF-8 on Windows."""
    return text.encode("utf-8", "surrogateescape") if sys.platform == "win32" else os.fsencode(text)


def _from_local(data: bytes) -> str:
    return data.decode("utf-8", "surrogateescape") if sys.platform == "win32" else os.fsdecode(data)


def _charset(charset: str) -> bytes:
    return charset.encode("ascii", "replace")


class Entry:
    """One folder or file of an archive, in archive order.

    ``raw_name`` is the name as stored (bytes, "\\" between folders);
    ``name`` the same converted from the archive's character set, "/"
    between folders; ``is_dir``, ``size`` (bytes, 0 for a folder) and
    ``record``, the number of its header record.
    """

    __slots__ = ("raw_name", "is_dir", "size", "record", "_name", "_charset")

    def __init__(self, raw_name: bytes, name: Optional[str], is_dir: bool, size: int, record: int,
                 charset: str) -> None:
        self.raw_name = raw_name
        self.is_dir = is_dir
        self.size = size
        self.record = record
        self._name = name
        self._charset = charset

    @property
    def name(self) -> str:
        """The name, "/" between folders. ArchiveError where the stored
        bytes have no form in the archive's character set."""
        if self._name is None:
            raise ArchiveError("record %d (%r): a name that can't be converted from %s"
                               % (self.record, self.raw_name, self._charset), record=self.record)
        return self._name

    def __repr__(self) -> str:
        shown = self._name if self._name is not None else self.raw_name
        return "<vesk.Entry %r %s>" % (shown, "folder" if self.is_dir else "%d bytes" % self.size)


class _Reader:
    """One pass of the library's reader over an archive."""

    def __init__(self, path: bytes, shown: str, charset: str) -> None:
        self._shown = shown
        self._charset = charset
        self._handle = _lib.VeskReader_open(path, _charset(charset))
        if not self._handle:
            raise MemoryError("no memory left to open " + shown)
        # A problem already is one of the path: it did not open.
        error = self._error()
        if str(error):
            self.close()
            raise error

    def _problem(self) -> Tuple[str, int]:
        record = ctypes.c_longlong(0)
        text = _lib.VeskReader_problem(self._handle, ctypes.byref(record)) or b""
        return _from_local(text), record.value

    def _error(self) -> ArchiveError:
        text, record = self._problem()
        return ArchiveError(text, self._shown, record or None)

    def next(self) -> Optional[Entry]:
        found = _CEntry()
        stepped = _lib.VeskReader_next(self._handle, ctypes.byref(found))
        if stepped == 0:
            return None
        if stepped < 0:
            raise self._error()
        raw = ctypes.string_at(found.name, found.nameLength)
        name = _from_local(found.localName) if found.localName is not None else None
        return Entry(raw, name, found.kind == _DIRECTORY, found.size, found.record, self._charset)

    def read(self, size: int) -> bytes:
        buffer = ctypes.create_string_buffer(max(size, 1))
        start = ctypes.addressof(buffer)
        total = 0
        while total < size:
            got = _lib.VeskReader_read(self._handle, start + total, min(size - total, _PIECE))
            if got < 0:
                raise self._error()
            if got == 0:
                break
            total += got
        return ctypes.string_at(buffer, total)

    def close(self) -> None:
        if self._handle:
            _lib.VeskReader_close(self._handle)
            self._handle = None


class Archive:
    """An archive open for reading: iterable of its entries in archive
    order, and a context manager that closes it. Made by vesk.open."""

    def __init__(self, path: PathLike, charset: str = "cp1252") -> None:
        self._path = _caller_form(path)
        self._shown = _shown(path)
        self._charset = charset
        self._readers: List[_Reader] = []
        self._first: Optional[_Reader] = self._open_reader()
        self._current: Optional[Tuple[_Reader, Entry]] = None  # whose data is still unread
        self._closed = False

    def _open_reader(self) -> _Reader:
        reader = _Reader(self._path, self._shown, self._charset)
        self._readers.append(reader)
        return reader

    def _close_reader(self, reader: _Reader) -> None:
        reader.close()
        if reader in self._readers:
            self._readers.remove(reader)

    def __iter__(self) -> Iterator[Entry]:
        if self._closed:
            raise ValueError("I/O operation on a closed archive")
        reader = self._first if self._first is not None else self._open_reader()
        self._first = None
        try:
            while True:
                entry = reader.next()
                if entry is None:
                    return
                self._current = (reader, entry)
                yield entry
        finally:
            self._current = None
            self._close_reader(reader)

    def read(self, entry: Entry) -> bytes:
        """The data of a file entry of this archive, as bytes. ArchiveError
        where the archive ends inside it, or for a folder."""
        if entry.is_dir:
            raise ArchiveError("record %d (%s): a folder holds no data" % (entry.record, entry._name or entry.raw_name),
                               self._shown, entry.record)
        if self._current is not None and self._current[1] is entry:
            reader = self._current[0]
            self._current = None
            return reader.read(entry.size)
        # Not the entry the iteration stands at: a pass of its own finds it.
        reader = self._open_reader()
        try:
            wanted = (entry.record, False, entry.raw_name)
            found = reader.next()
            while found is not None and (found.record, found.is_dir, found.raw_name) != wanted:
                found = reader.next()
            if found is None:
                raise ArchiveError("record %d: no file of this archive" % entry.record, self._shown, entry.record)
            return reader.read(found.size)
        finally:
            self._close_reader(reader)

    def close(self) -> None:
        """Closes every pass over the archive; iterating after that fails."""
        for reader in list(self._readers):
            self._close_reader(reader)
        self._first = None
        self._closed = True

    def __enter__(self) -> "Archive":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __del__(self) -> None:
        if getattr(self, "_readers", None):
            self.close()

    def __repr__(self) -> str:
        return "<vesk.Archive %r>" % self._shown


def open(path: PathLike, charset: str = "cp1252") -> Archive:  # noqa: A001 - as tarfile.open
    """Opens the archive at path for reading. ArchiveError where it does not
    open (missing, a folder, an unknown charset)."""
    return Archive(path, charset)


def _run(call, subject: str) -> None:
    problems: List[str] = []

    def heard(_context: object, what: bytes, failure: bytes, why: bytes) -> None:
        text = failure.decode("cp1252") if failure else ""
        line = (_from_local(what) + ": " if what else "") + text
        if why:
            line += (" (%s)" if text else "%s") % _from_local(why)
        problems.append(line)

    handler = _Handler(heard)
    result = call(handler)
    if result and not problems:
        problems.append(result.decode("cp1252"))
    if problems:
        raise ArchiveError("%s: %d problem%s: %s" % (subject, len(problems), "" if len(problems) == 1 else "s",
                                                     "; ".join(problems)), subject, problems=problems)


def _as_folder(path: PathLike) -> bytes:
    folder = _caller_form(path)
    separators = (b"/", b"\\") if sys.platform == "win32" else (b"/",)
    return folder if folder.endswith(separators) else folder + os.sep.encode()


def pack(source: PathLike, archive: PathLike, charset: str = "cp1252") -> None:
    """Packs the tree below the folder source into the archive, which is
    replaced only once the new one is whole. Entries that can't be packed
    are left out and the rest packed; then ArchiveError names them all."""
    _run(lambda handler: _lib.VeskArchive_packCharset(_as_folder(source), _caller_form(archive), _charset(charset),
                                                      handler, None), _shown(archive))


def extract(archive: PathLike, destination: PathLike, filter: Optional[str] = None,  # noqa: A002
            charset: str = "cp1252") -> None:
    """Extracts the archive into the folder destination, made where missing.
    filter selects the files whose name holds it ("/" between folders); one
    that begins with "*" selects every file, as does None; folders are
    always made. Entries that can't be extracted are named and passed over,
    a file written only in part is removed; then ArchiveError names them all."""
    try:
        os.makedirs(destination, exist_ok=True)
    except OSError as error:
        raise ArchiveError("%s: can't extract into this folder (%s)" % (_shown(destination), error.strerror),
                           _shown(destination)) from None
    wanted = _local_form(filter) if filter is not None else None
    _run(lambda handler: _lib.VeskArchive_extractCharset(_caller_form(archive), _as_folder(destination), wanted,
                                                         _charset(charset), handler, None), _shown(archive))
