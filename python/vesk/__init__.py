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
tool's ``--charset`` does: any of Python's codec names or aliases
("cp932", "latin-1", "shift_jis", "utf8"), a name only the library knows, or
"raw" for the bytes as they stand; None is Windows-1252.

Every problem raises ArchiveError, an OSError: where the system said what
went wrong it is also the OSError subclass of its errno, as OSError itself
picks one::

    try:
        vesk.open("missing.vsk")
    except FileNotFoundError as error:
        print(error.filename, error.strerror)

A character set the library does not know raises an ArchiveError that is
also a LookupError; a NUL in a path, filter or charset ValueError, a wrong
type TypeError, and reading a closed archive ValueError. The module calls
the library itself (libVesk.so.1, or Vesk.dll beside this package on
Windows).
"""

import ctypes
import os
import re
import sys
from typing import Callable, Dict, Iterator, List, Optional, Tuple, Union

from ._charsets import library_name as _charset
from ._errors import BY_ERRNO as _BY_ERRNO
from ._errors import ArchiveError, ArchiveLookupError
from ._errors import errno_of as _errno_of
from ._library import CEntry as _CEntry
from ._library import Handler as _Handler
from ._library import lib as _lib
from ._version import __version__

__all__ = ["Archive", "ArchiveError", "Entry", "__version__", "extract", "open", "pack"]

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

_DIRECTORY = 1
_PIECE = 1024 * 1024  # the most a read asks for at once

# Each errno's subclass of ArchiveError, where pickle looks for it.
globals().update((made.__name__, made) for made in _BY_ERRNO.values())


def _shown(path: PathLike) -> str:
    text = os.fspath(path)
    return os.fsdecode(text) if isinstance(text, bytes) else text


def _caller_form(path: PathLike) -> bytes:
    """A path as the library takes it: on Windows in the ANSI code page."""
    text = os.fspath(path)
    if isinstance(text, bytes):
        form = text
    elif sys.platform != "win32":
        form = os.fsencode(text)
    else:
        try:
            form = text.encode("mbcs")
        except UnicodeEncodeError:
            raise ArchiveError(text + ": a path with no form in the ANSI code page", text) from None
    # The library would end the path there, and name another.
    if b"\0" in form:
        raise ValueError("embedded null byte")
    return form


def _local_form(text: str) -> bytes:
    """A name as the library's local names are: UTF-8 on Windows."""
    return text.encode("utf-8", "surrogateescape") if sys.platform == "win32" else os.fsencode(text)


def _from_local(data: bytes) -> str:
    return data.decode("utf-8", "surrogateescape") if sys.platform == "win32" else os.fsdecode(data)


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
        self._handle = _lib.VeskReader_open(path, charset.encode())
        if not self._handle:
            raise MemoryError("no memory left to open " + shown)
        # A problem already is one of the path or the charset: it did not open.
        text, _ = self._problem()
        if text:
            self.close()
            if text == charset + ": unknown character set":
                raise ArchiveLookupError(text, strerror="unknown character set")
            named = text.startswith(shown + ": ")
            reason = text[len(shown) + 2:] if named else None
            raise ArchiveError(text, shown, errno=_errno_of(reason), strerror=reason)

    def _problem(self) -> Tuple[str, int]:
        record = ctypes.c_longlong(0)
        text = _lib.VeskReader_problem(self._handle, ctypes.byref(record)) or b""
        return _from_local(text), record.value

    def _error(self) -> ArchiveError:
        text, record = self._problem()
        return ArchiveError(text, self._shown, record or None)

    def next(self) -> Optional[Entry]:
        found = _CEntry(structSize=ctypes.sizeof(_CEntry))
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

    def __init__(self, path: PathLike, charset: Optional[str] = "cp1252") -> None:
        self._path = _caller_form(path)
        self._shown = _shown(path)
        self._charset = _charset(charset)
        self._readers: List[_Reader] = []
        self._closed = False
        self._first: Optional[_Reader] = self._open_reader()
        self._current: Optional[Tuple[_Reader, Entry]] = None  # whose data is still unread

    def _open_reader(self) -> _Reader:
        reader = _Reader(self._path, self._shown, self._charset)
        self._readers.append(reader)
        return reader

    def _close_reader(self, reader: _Reader) -> None:
        reader.close()
        if reader in self._readers:
            self._readers.remove(reader)

    def _check_open(self) -> None:
        if self._closed:
            raise ValueError("I/O operation on closed archive")

    def __iter__(self) -> Iterator[Entry]:
        # Checked here, not at the first step, as iter() of a closed file is.
        self._check_open()
        reader = self._first if self._first is not None else self._open_reader()
        self._first = None
        return self._entries(reader)

    def _entries(self, reader: _Reader) -> Iterator[Entry]:
        try:
            while True:
                self._check_open()  # closed while iterating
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
        where the archive ends inside it, or for a folder; ValueError once
        the archive is closed."""
        if not isinstance(entry, Entry):
            raise TypeError("entry must be a vesk.Entry, not " + type(entry).__name__)
        self._check_open()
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
        """Closes every pass over the archive; iterating or reading after
        that raises ValueError."""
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


def open(path: PathLike, charset: Optional[str] = "cp1252") -> Archive:  # noqa: A001 - as tarfile.open
    """Opens the archive at path for reading. ArchiveError where it does not
    open (FileNotFoundError, IsADirectoryError, ... too), ArchiveLookupError
    for a charset the library does not know."""
    return Archive(path, charset)


def _key(path: str) -> str:
    return path.rstrip(os.sep + (os.altsep or "")) or path


def _run(call: Callable[[object], Optional[bytes]], archive: str, paths: Dict[str, str], charset: str,
         filter: Optional[str] = None) -> None:  # noqa: A002
    """Calls an entry with a handler and raises the problems it heard as one
    ArchiveError. paths maps the paths the call was given, as the library
    names them, to the caller's own."""
    problems: List[str] = []
    first: List[Tuple[str, str]] = []  # the first problem's subject and why

    def heard(_context: object, what: bytes, failure: bytes, why: bytes) -> None:
        subject = _from_local(what) if what else ""
        reason = _from_local(why) if why else ""
        text = failure.decode("cp1252") if failure else ""
        line = (subject + ": " if subject else "") + text
        if reason:
            line += (" (%s)" if text else "%s") % reason
        problems.append(line)
        if not first:
            first.append((subject, reason))

    handler = _Handler(heard)
    result = call(handler)
    if result and not problems:
        problems.append(result.decode("cp1252"))
    if not problems:
        return
    message = "%s: %d problem%s: %s" % (archive, len(problems), "" if len(problems) == 1 else "s",
                                        "; ".join(problems))
    subject, reason = first[0] if first else ("", "")
    if subject == charset and reason == "unknown character set":
        raise ArchiveLookupError(message, problems=problems, strerror=reason)
    record = re.match(r"record (\d+)\b", subject)
    if record or subject == filter or not subject:
        filename: Optional[str] = archive  # what it holds, not a path of its own
    else:
        # A path the caller gave, as the caller spelt it; one below it as named.
        filename = paths.get(_key(subject), subject)
    raise ArchiveError(message, filename, int(record.group(1)) if record else None, problems,
                       errno=_errno_of(reason), strerror=reason or None)


def _as_folder(path: PathLike) -> bytes:
    folder = _caller_form(path)
    separators = (b"/", b"\\") if sys.platform == "win32" else (b"/",)
    return folder if folder.endswith(separators) else folder + os.sep.encode()


def pack(source: PathLike, archive: PathLike, charset: Optional[str] = "cp1252") -> None:
    """Packs the tree below the folder source into the archive, which is
    replaced only once the new one is whole. Entries that can't be packed
    are left out and the rest packed; then ArchiveError names them all, its
    filename the first's path (source, an entry below it, or archive)."""
    folder, target, name = _as_folder(source), _caller_form(archive), _charset(charset)
    paths = {_key(_shown(source)): _shown(source), _key(_shown(archive)): _shown(archive)}
    _run(lambda handler: _lib.VeskArchive_packCharset(folder, target, name.encode(), handler, None),
         _shown(archive), paths, name)


def extract(archive: PathLike, destination: PathLike, filter: Optional[str] = None,  # noqa: A002
            charset: Optional[str] = "cp1252") -> None:
    """Extracts the archive into the folder destination, made where missing
    once the archive shows an entry (a path that is no archive makes none).
    filter selects the files whose name holds it ("/" between folders); one
    that begins with "*" selects every file, as does None; folders are
    always made. Entries that can't be extracted are named and passed over,
    a file written only in part is removed; then ArchiveError names them all,
    its filename the first's path (archive, or a path in destination). A
    filter that selects no file of an archive that holds files raises too."""
    source, folder, name = _caller_form(archive), _as_folder(destination), _charset(charset)
    if filter is not None and not isinstance(filter, str):
        raise TypeError("filter must be str or None, not " + type(filter).__name__)
    if filter is not None and "\0" in filter:
        raise ValueError("embedded null character in filter")
    wanted = _local_form(filter) if filter is not None else None
    paths = {_key(_shown(archive)): _shown(archive), _key(_shown(destination)): _shown(destination)}
    _run(lambda handler: _lib.VeskArchive_extractCharset(source, folder, wanted, name.encode(), handler, None),
         _shown(archive), paths, name, filter)
