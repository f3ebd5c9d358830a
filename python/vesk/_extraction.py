"""Extraction entry by entry in Python, for what the library's extractor
can't be handed: a file object, a list of members, a callable filter. It
refuses what the library's refuses: names that would lead outside or that
this system can't hold, and links in the way."""
import os
import re
import shutil
import stat
import sys
from typing import TYPE_CHECKING, Callable, Iterable, List, Optional, Union

from ._errors import ArchiveError, ExtractError
from ._paths import PathLike, shown
from ._reader import Entry

if TYPE_CHECKING:
    from ._archive import Archive

_WINDOWS_RESERVED = re.compile(r"(CON|PRN|AUX|NUL|COM[0-9¹²³]|LPT[0-9¹²³]|CONIN\$|CONOUT\$)(\..*)?",
                               re.IGNORECASE)
_WINDOWS_FORBIDDEN = re.compile(r'[\x00-\x1f<>:"|?*\\]|[. ]$')
_OUTSIDE = "a name that would lead outside, or that this system can't hold"


def refusal(name: str) -> Optional[str]:
    """Why extraction refuses a name ("/" between folders); None where it
    takes it."""
    parts = name.split("/")
    if not name or name.startswith("/") or any(part in ("", ".", "..") for part in parts):
        return _OUTSIDE
    if sys.platform == "win32" and any(_WINDOWS_FORBIDDEN.search(part) or _WINDOWS_RESERVED.fullmatch(part)
                                       for part in parts):
        return _OUTSIDE
    return None


def refused(entry: Entry) -> Optional[str]:
    """What test and diff say of an entry that extraction refuses, as
    "record 3 (../x): why"; None where it takes it."""
    try:
        why = refusal(entry.name)
    except ArchiveError as error:  # a name with no local form
        why = str(error)
    return None if why is None else "record %d (%s): %s" % (entry.record, entry.shown(), why)


def _is_link(path: str) -> bool:
    try:
        status = os.lstat(path)
    except FileNotFoundError:
        return False
    reparse = getattr(status, "st_file_attributes", 0) & getattr(stat, "FILE_ATTRIBUTE_REPARSE_POINT", 0)
    return stat.S_ISLNK(status.st_mode) or bool(reparse)


class Extraction:
    """Entries extracted one by one under a folder, every problem kept."""

    def __init__(self, archive: "Archive", path: PathLike,
                 filter: Union[None, str, Callable[[Entry], bool]] = None) -> None:  # noqa: A002
        if filter is not None and not isinstance(filter, str) and not callable(filter):
            raise TypeError("filter must be str, a callable or None, not " + type(filter).__name__)
        self._archive = archive
        self._root = shown(path)
        self._filter = filter
        self._problems: List[ArchiveError] = []
        self._files = 0
        self._chosen = 0

    def _selects(self, entry: Entry, name: str) -> bool:
        if callable(self._filter):
            return bool(self._filter(entry))
        if entry.is_dir:
            return True  # folders are always made
        self._files += 1
        chosen = not self._filter or self._filter.startswith("*") or self._filter in name
        self._chosen += chosen
        return chosen

    def add(self, entry: Entry) -> None:
        subject = "record %d (%s)" % (entry.record, entry.shown())
        try:
            name = entry.name
            if not self._selects(entry, name):
                return
            why = refusal(name)
            # A link where a file belongs is replaced, never followed.
            depths = range(1, name.count("/") + (2 if entry.is_dir else 1))
            if why is None and any(_is_link(os.path.join(self._root, *name.split("/")[:depth])) for depth in depths):
                why = "a link stands in its path"
            if why is not None:
                raise ExtractError("%s: %s" % (subject, why), self._archive.name, entry.record)
            target = os.path.join(self._root, *name.split("/"))
            if entry.is_dir:
                os.makedirs(target, exist_ok=True)
            else:
                os.makedirs(os.path.dirname(target), exist_ok=True)
                self._write(entry, target)
        except ArchiveError as problem:
            self._problems.append(problem)
        except OSError as failure:
            self._problems.append(ArchiveError("%s: %s" % (failure.filename or subject, failure.strerror),
                                               failure.filename, entry.record, errno=failure.errno,
                                               strerror=failure.strerror))

    def _write(self, entry: Entry, target: str) -> None:
        if _is_link(target):
            os.remove(target)
        flags = os.O_WRONLY | os.O_CREAT | os.O_TRUNC | getattr(os, "O_BINARY", 0) | getattr(os, "O_NOFOLLOW", 0)
        descriptor = os.open(target, flags, 0o666)
        try:
            with os.fdopen(descriptor, "wb") as output, self._archive.open(entry) as data:
                shutil.copyfileobj(data, output, 1024 * 1024)
        except BaseException:
            os.remove(target)  # never half a file
            raise

    def run(self, entries: Iterable[Entry]) -> None:
        """Extracts each entry; an archive cut short or damaged ends it, named
        with the rest. Raises one ArchiveError naming every problem."""
        try:
            for entry in entries:
                self.add(entry)
        except ArchiveError as problem:
            self._problems.append(problem)
        self._finish()

    def _finish(self) -> None:
        if isinstance(self._filter, str) and self._files > 0 and self._chosen == 0:
            self._problems.append(ArchiveError("%s: no file of %s matches this filter"
                                               % (self._filter, self._archive.name or "the archive"),
                                               self._archive.name))
        if not self._problems:
            return
        texts = [str(problem) for problem in self._problems]
        first = self._problems[0]
        raise first.__class__("%s: %d problem%s: %s" % (self._archive.name or "<stream>", len(texts),
                                                         "" if len(texts) == 1 else "s", "; ".join(texts)),
                              first.filename, first.record, texts, errno=first.errno, strerror=first.strerror)
