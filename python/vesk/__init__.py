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

import codecs
import ctypes
import errno as _errno
import os
import re
import sys
from typing import Callable, Dict, Iterator, List, Optional, Tuple, Union

from ._version import __version__

__all__ = ["Archive", "ArchiveError", "Entry", "__version__", "extract", "open", "pack"]

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

_DIRECTORY = 1
_PIECE = 1024 * 1024  # the most a read asks for at once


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

    def __new__(cls, message: str, filename: Optional[str] = None, record: Optional[int] = None,
                problems: Optional[List[str]] = None, *, errno: Optional[int] = None,
                strerror: Optional[str] = None) -> "ArchiveError":
        if cls is ArchiveError:
            cls = _BY_ERRNO.get(errno, cls)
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


def _errno_class(base: type) -> type:
    name = "Archive" + base.__name__
    made = type(name, (ArchiveError, base), {"__module__": __name__, "__qualname__": name,
                                              "__doc__": "An ArchiveError that is a %s." % base.__name__})
    globals()[name] = made  # where pickle looks for it
    return made


# The subclass of each errno, from OSError's own choice.
_BY_ERRNO: Dict[Optional[int], type] = {}
for _code in sorted(_errno.errorcode):
    _base = type(OSError(_code, ""))
    if _base is not OSError:
        _BY_ERRNO[_code] = globals().get("Archive" + _base.__name__) or _errno_class(_base)

# System error codes whose texts a failure on Windows carries.
_WINDOWS_ERRORS = (2, 3, 5, 15, 19, 21, 32, 33, 80, 112, 123, 161, 183, 206, 267)


def _errno_of(reason: Optional[str]) -> Optional[int]:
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


# Python's names for character sets that the library spells otherwise:
# iconv's on POSIX, code pages on Windows ("cp932" and "utf-8" as they are).
if sys.platform == "win32":
    _LIBRARY_NAMES = {"ascii": "CP20127", "shift_jis": "CP932", "euc_jp": "CP20932", "euc_kr": "CP51949",
                      "gb2312": "CP936", "gbk": "CP936", "gb18030": "CP54936", "big5": "CP950", "johab": "CP1361",
                      "koi8-r": "CP20866", "koi8-u": "CP21866", "mac-roman": "CP10000", "utf-7": "CP65000",
                      "iso2022_jp": "CP50220", "iso2022_kr": "CP50225"}
    _LIBRARY_NAMES.update(("iso8859-%d" % part, "CP%d" % (28590 + part)) for part in (*range(1, 10), 13, 15))
else:
    _LIBRARY_NAMES = {"euc_jp": "EUC-JP", "euc_kr": "EUC-KR", "euc_jisx0213": "EUC-JISX0213",
                      "iso2022_jp": "ISO-2022-JP", "iso2022_jp_2": "ISO-2022-JP-2", "iso2022_jp_3": "ISO-2022-JP-3",
                      "iso2022_kr": "ISO-2022-KR", "mac-roman": "MACINTOSH", "mac-latin2": "MAC-CENTRALEUROPE",
                      "mac-iceland": "MAC-IS", "ptcp154": "PT154", "kz1048": "RK1048"}


def _charset(charset: Optional[str]) -> str:
    """The library's name for a character set named as Python names codecs."""
    if charset is None:
        return "cp1252"
    if not isinstance(charset, str):
        raise TypeError("charset must be str or None, not " + type(charset).__name__)
    if "\0" in charset:
        raise ValueError("embedded null character in charset")
    try:
        name = codecs.lookup(charset).name
    except LookupError:
        return charset  # "raw", or one only the library knows; else it says so
    return _LIBRARY_NAMES.get(name, name)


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
