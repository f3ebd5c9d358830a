"""An archive open for reading, as tarfile's TarFile is: its entries in
archive order, an index built by one pass and kept, and any file's data by
a seek to its header."""
import ctypes
import io
from typing import Callable, Dict, Iterable, Iterator, List, Optional, Tuple, Union

from ._charsets import library_name
from ._errors import ArchiveError
from ._extraction import Extraction
from ._member import EntryFile
from ._operations import extract as _extract
from ._paths import PathLike, caller_form, is_path, shown
from ._reader import Entry, Reader

Member = Union[Entry, str]
_PIECE = 1024 * 1024  # the most one read asks the library for


class Archive:
    """An archive open for reading; a context manager that closes it.
    Made by vesk.open(file, "r")."""

    def __init__(self, file: Union[PathLike, object], charset: Optional[str] = "cp1252") -> None:
        self._closed = True
        self._charset = library_name(charset)
        if is_path(file):
            self._path: Optional[bytes] = caller_form(file)  # type: ignore[arg-type]
            self.name: Optional[str] = shown(file)  # type: ignore[arg-type]
            source: object = self._path
        else:
            self._path = None
            named = getattr(file, "name", None)
            self.name = shown(named) if is_path(named) else None
            source = file
        self._reader = Reader(source, self.name or "<stream>", self._charset)
        self._closed = False
        self._seen: List[Entry] = []  # in archive order, as far as a pass has come
        self._whole = False  # the pass reached the end
        self._by_name: Dict[str, Entry] = {}
        # The reader stands in the data of this record, this many bytes in.
        self._at: Tuple[Optional[int], int] = (None, 0)

    # -- the pass and the index --------------------------------------------

    def _check_open(self) -> None:
        if self._closed:
            raise ValueError("I/O operation on closed archive")

    def _step(self) -> Optional[Entry]:
        """The entry after the last one seen, from wherever the reader stands."""
        last = self._seen[-1].record if self._seen else None
        if self._at[0] != last and self._seen:  # a read moved the reader
            self._place(self._seen[-1], 0)
        self._at = (None, 0)  # past that entry's data, wherever the step ends
        entry = self._reader.next()
        if entry is None:
            self._whole = True
            return None
        self._at = (entry.record, 0)
        self._seen.append(entry)
        if entry._name is not None:
            self._by_name[entry._name] = entry  # the last of a name, as tarfile keeps it
        return entry

    def __iter__(self) -> Iterator[Entry]:
        # Checked here, not at the first step, as iter() of a closed file is.
        self._check_open()
        return self._entries()

    def _entries(self) -> Iterator[Entry]:
        index = 0
        while True:
            self._check_open()  # closed while iterating
            if index < len(self._seen):
                yield self._seen[index]
            elif self._whole:
                return
            else:
                entry = self._step()
                if entry is None:
                    return
                yield entry
            index += 1

    def _index(self) -> List[Entry]:
        self._check_open()
        self._need_seek("an index of its entries")
        while not self._whole:
            self._step()
        return self._seen

    def _need_seek(self, what: str) -> None:
        if not self._reader.seekable:
            raise io.UnsupportedOperation("%s needs an archive that can seek; this stream can only be iterated"
                                          % what)

    def getmembers(self) -> List[Entry]:
        """Every entry, in archive order (one pass, then kept)."""
        return list(self._index())

    def getnames(self) -> List[str]:
        return [entry.name for entry in self._index()]

    def getmember(self, name: str) -> Entry:
        """The entry of that name ("/" between folders; the last one where
        there are several). KeyError where there is none."""
        if not isinstance(name, str):
            raise TypeError("name must be str, not " + type(name).__name__)
        self._index()
        try:
            return self._by_name[name.rstrip("/") or name]
        except KeyError:
            raise KeyError("no entry named %r in the archive" % name) from None

    def __contains__(self, member: object) -> bool:
        if isinstance(member, Entry):
            return any(entry.record == member.record for entry in self._index())
        if not isinstance(member, str):
            return False
        self._index()
        return (member.rstrip("/") or member) in self._by_name

    def __len__(self) -> int:
        return len(self._index())

    # -- data ----------------------------------------------------------------

    def _entry(self, member: Member) -> Entry:
        if isinstance(member, str):
            self._need_seek("a member by name")
            return self.getmember(member)
        if not isinstance(member, Entry):
            raise TypeError("member must be a vesk.Entry or a name, not " + type(member).__name__)
        self._check_open()
        return member

    def _file(self, member: Member) -> Entry:
        entry = self._entry(member)
        if entry.is_dir:
            raise ArchiveError("record %d (%s): a folder holds no data" % (entry.record, entry.shown()),
                               self.name, entry.record)
        return entry

    def _place(self, entry: Entry, offset: int) -> None:
        """Stands the reader offset bytes into entry's data."""
        record, done = self._at
        if record != entry.record or done > offset:
            self._need_seek("reading an entry the iteration has passed")
            self._at = (None, 0)
            found = self._reader.next() if self._reader.seek(entry.record) else None
            if found is None or (found.raw_name, found.is_dir, found.size) != (entry.raw_name, entry.is_dir,
                                                                               entry.size):
                raise ArchiveError("record %d (%s): no entry of this archive" % (entry.record, entry.shown()),
                                   self.name, entry.record)
            self._at = (entry.record, 0)
        while self._at[1] < offset:  # data before offset, passed over
            skip = ctypes.create_string_buffer(min(offset - self._at[1], _PIECE))
            self._read_here(entry, ctypes.addressof(skip), len(skip))

    def _read_here(self, entry: Entry, address: int, length: int) -> int:
        got = self._reader.read_into(address, min(length, _PIECE))
        if got == 0 and self._at[1] < entry.size:
            raise ArchiveError("record %d (%s): the archive ends inside its data" % (entry.record, entry.shown()),
                               self.name, entry.record)
        self._at = (entry.record, self._at[1] + got)
        return got

    def _read_at(self, entry: Entry, offset: int, buffer: memoryview) -> int:
        """Up to len(buffer) bytes of entry's data from offset; 0 at its end."""
        self._check_open()
        length = min(len(buffer), entry.size - offset)
        if length <= 0:
            return 0
        self._place(entry, offset)
        target = (ctypes.c_char * len(buffer)).from_buffer(buffer)
        return self._read_here(entry, ctypes.addressof(target), length)

    def open(self, member: Member) -> io.BufferedReader:
        """A file's data as a binary file object that reads it piece by
        piece; it seeks where the archive can."""
        entry = self._file(member)
        return EntryFile.open(self, entry)

    extractfile = open

    def read(self, member: Member) -> bytes:
        """A file's data as bytes, read into one buffer of its size."""
        entry = self._file(member)
        whole = io.BytesIO(bytes(entry.size))
        view = whole.getbuffer()
        try:
            done = 0
            while done < entry.size:
                done += self._read_at(entry, done, view[done:])
        finally:
            view.release()
        # Hands over its buffer, no copy, once no view is left.
        return whole.getvalue()

    # -- extraction ----------------------------------------------------------

    def extract(self, member: Member, path: PathLike = ".") -> None:
        """One entry under the folder path (made where missing); a file
        already there is replaced."""
        Extraction(self, path).run([self._entry(member)])

    def extractall(self, path: PathLike = ".", members: Optional[Iterable[Member]] = None,
                   filter: Union[None, str, Callable[[Entry], bool]] = None) -> None:  # noqa: A002
        """Every entry, or those of members, under the folder path. filter
        is the vesk tool's FILTER (files whose name holds it; folders are
        always made) or a callable that takes an Entry and says whether to
        extract it. Goes on past problems, then raises one ArchiveError
        naming them all."""
        self._check_open()
        if members is None and not callable(filter) and self._path is not None:
            _extract(self._path, path, filter=filter, charset=self._charset)  # the library's own extractor
            return
        chosen = self if members is None else (self._entry(member) for member in members)
        Extraction(self, path, filter).run(chosen)

    # -- the archive itself --------------------------------------------------

    def close(self) -> None:
        """Closes the archive; iterating or reading after that raises
        ValueError. A file object given stays open, as tarfile leaves it."""
        if not self._closed:
            self._reader.close()
        self._closed = True

    @property
    def closed(self) -> bool:
        return self._closed

    def __enter__(self) -> "Archive":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __del__(self) -> None:
        if getattr(self, "_closed", True) is False:
            self.close()

    def __repr__(self) -> str:
        return "<vesk.Archive %r>" % (self.name or "<stream>")
