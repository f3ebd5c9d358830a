"""A file of an archive as a binary file object, read piece by piece."""
import io
from typing import TYPE_CHECKING

from ._reader import Entry

if TYPE_CHECKING:
    from ._archive import Archive

_BUFFER = 64 * 1024


class EntryFile(io.RawIOBase):
    """The raw file under the BufferedReader that Archive.open hands out:
    its offset is its own, and each read stands the archive's reader there
    first, so several may be open at once."""

    def __init__(self, archive: "Archive", entry: Entry) -> None:
        super().__init__()
        self._archive = archive
        self._entry = entry
        self._offset = 0
        self.name = entry.shown()

    @classmethod
    def open(cls, archive: "Archive", entry: Entry) -> io.BufferedReader:
        return io.BufferedReader(cls(archive, entry), _BUFFER)

    def readable(self) -> bool:
        return True

    def seekable(self) -> bool:
        return self._archive._reader.seekable

    def readinto(self, buffer: memoryview) -> int:  # type: ignore[override]
        self._checkClosed()  # type: ignore[attr-defined]
        got = self._archive._read_at(self._entry, self._offset, memoryview(buffer).cast("B"))
        self._offset += got
        return got

    def tell(self) -> int:
        self._checkClosed()  # type: ignore[attr-defined]
        return self._offset

    def seek(self, offset: int, whence: int = io.SEEK_SET) -> int:
        self._checkClosed()  # type: ignore[attr-defined]
        if not self.seekable():
            raise io.UnsupportedOperation("this stream reads each entry once, front to back")
        start = {io.SEEK_SET: 0, io.SEEK_CUR: self._offset, io.SEEK_END: self._entry.size}.get(whence)
        if start is None:
            raise ValueError("whence must be 0, 1 or 2, not %r" % whence)
        if start + offset < 0:
            raise ValueError("negative seek position %d" % (start + offset))
        # The data is reached when read, not here.
        self._offset = start + offset
        return self._offset
