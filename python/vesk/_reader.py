"""Entries, and one reader of the library over a path or a file object."""
import ctypes
from typing import Optional, Tuple

from ._errors import ArchiveError, ArchiveLookupError, ReadError
from ._errors import errno_of as _errno_of
from ._library import CEntry, ReadFunction, SeekFunction, lib
from ._paths import from_local

_DIRECTORY = 1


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

    def isdir(self) -> bool:
        return self.is_dir

    def isfile(self) -> bool:
        return not self.is_dir

    def shown(self) -> str:
        """The name, or the stored bytes where it has none."""
        return self._name if self._name is not None else repr(self.raw_name)

    def __repr__(self) -> str:
        shown = self._name if self._name is not None else self.raw_name
        return "<vesk.Entry %r %s>" % (shown, "folder" if self.is_dir else "%d bytes" % self.size)


def seekable(fileobj: object) -> bool:
    try:
        return bool(fileobj.seekable())  # type: ignore[attr-defined]
    except (AttributeError, ValueError, OSError):
        return False


class _Source:
    """A binary file object as the library reads it: offsets from where it
    stood when opened, as tarfile takes one. An exception in a callback
    can't cross the library; it waits here to be raised."""

    def __init__(self, fileobj: object) -> None:
        if not callable(getattr(fileobj, "read", None)):
            raise TypeError("file must be a path or a binary file object, not " + type(fileobj).__name__)
        self.fileobj = fileobj
        self.seekable = seekable(fileobj)
        self.start = fileobj.tell() if self.seekable else 0  # type: ignore[attr-defined]
        self.failure: Optional[BaseException] = None
        self.read_function = ReadFunction(self._read)
        self.seek_function = SeekFunction(self._seek) if self.seekable else SeekFunction()

    def _read(self, _context: object, buffer: int, capacity: int) -> int:
        try:
            view = memoryview((ctypes.c_char * capacity).from_address(buffer)).cast("B")
            readinto = getattr(self.fileobj, "readinto", None)
            if readinto is not None:
                got = readinto(view)
            else:
                data = self.fileobj.read(capacity)  # type: ignore[attr-defined]
                if not isinstance(data, (bytes, bytearray)):
                    raise TypeError("read() should return bytes, not " + type(data).__name__)
                got = len(data)
                view[:got] = data
            if got is None:
                raise BlockingIOError(0, "a non-blocking stream had no data")
            return int(got)
        except BaseException as failure:  # noqa: B902 - kept and raised in the caller's frame
            self.failure = self.failure or failure
            return -1

    def _seek(self, _context: object, offset: int) -> int:
        try:
            self.fileobj.seek(self.start + offset)  # type: ignore[attr-defined]
            return 0
        except BaseException as failure:  # noqa: B902
            self.failure = self.failure or failure
            return -1


class Reader:
    """The library's reader over a path (bytes in the library's form) or a
    binary file object; shown names the archive in messages."""

    def __init__(self, source: object, shown: str, charset: str) -> None:
        self._shown = shown
        self._charset = charset
        self._source = None if isinstance(source, bytes) else _Source(source)
        if self._source is None:
            self._handle = lib.VeskReader_open(source, charset.encode())
        else:
            self._handle = lib.VeskReader_openCallbacks(self._source.read_function, self._source.seek_function,
                                                        None, charset.encode())
        if not self._handle:
            raise MemoryError("no memory left to open " + shown)
        # A problem already is one of the path or the charset: it did not open.
        text, _ = self._problem()
        if text:
            self.close()
            if text == charset + ": unknown character set":
                raise ArchiveLookupError(text, strerror="unknown character set")
            self._raise_failure()
            subject, _, reason = text.partition(": ")
            code = _errno_of(reason) if subject == shown else None
            if code is None:
                raise ReadError(text, shown)
            raise ArchiveError(text, shown, errno=code, strerror=reason)

    @property
    def seekable(self) -> bool:
        return self._source is None or self._source.seekable

    def _problem(self) -> Tuple[str, int]:
        record = ctypes.c_longlong(0)
        text = lib.VeskReader_problem(self._handle, ctypes.byref(record)) or b""
        return from_local(text), record.value

    def _raise_failure(self) -> None:
        """The file object's own exception, where one stopped the reader."""
        if self._source is not None and self._source.failure is not None:
            failure, self._source.failure = self._source.failure, None
            raise failure

    def _error(self) -> ArchiveError:
        self._raise_failure()
        text, record = self._problem()
        return ReadError(text, self._shown, record or None)

    def next(self) -> Optional[Entry]:
        found = CEntry(structSize=ctypes.sizeof(CEntry))
        stepped = lib.VeskReader_next(self._handle, ctypes.byref(found))
        if stepped == 0:
            return None
        if stepped < 0:
            raise self._error()
        raw = ctypes.string_at(found.name, found.nameLength)
        name = from_local(found.localName) if found.localName is not None else None
        return Entry(raw, name, found.kind == _DIRECTORY, found.size, found.record, self._charset)

    def seek(self, record: int) -> bool:
        """Whether the next entry is now the one whose header is record."""
        if lib.VeskReader_seek(self._handle, record) == 0:
            return True
        self._raise_failure()
        return False

    def read_into(self, address: int, length: int) -> int:
        got = lib.VeskReader_read(self._handle, address, length)
        if got < 0:
            raise self._error()
        return int(got)

    def close(self) -> None:
        if self._handle:
            lib.VeskReader_close(self._handle)
            self._handle = None
