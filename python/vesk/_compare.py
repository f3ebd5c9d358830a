"""python -m vesk's cat and diff: an archive's files to standard output, and
an archive against a folder, as the vesk tool has them."""
import builtins
import os
import shutil
import stat
from typing import BinaryIO, Callable, Dict, List, TextIO, Tuple

from . import ArchiveError
from ._archive import Archive
from ._extraction import refused

_PIECE = 256 * 1024


def _typed(text: str) -> str:
    """A name or FILTER as typed: "/" or "\\" between folders."""
    return text.replace("\\", "/")


def cat(opened: Archive, shown: str, names: List[str], out: BinaryIO, complain: Callable[[str], None]) -> int:
    """The data of each file named, in archive order; 1 where a name is no
    file of the archive."""
    wanted = [_typed(name) for name in names]
    found: Dict[str, str] = {}
    for entry in opened:
        name = entry.name if entry._name is not None else None
        if name not in wanted:
            continue
        if entry.is_dir:
            found.setdefault(name, "folder")
            continue
        found[name] = "file"
        with opened.open(entry) as data:
            shutil.copyfileobj(data, out, _PIECE)
    out.flush()
    status = 0
    for typed, name in zip(names, wanted):
        if found.get(name) == "file":
            continue
        what = "a folder of %s, not a file" if found.get(name) == "folder" else "no file of %s has this name"
        complain("%s: %s" % (typed, what % shown))
        status = 1
    return status


class _Filters:
    """Which names a diff compares: files whose name holds any FILTER."""

    def __init__(self, filters: List[str]) -> None:
        self.texts = [_typed(text) for text in filters] or [""]
        self.used = [False] * len(self.texts)

    def chooses(self, name: str) -> bool:
        chosen = False
        for i, text in enumerate(self.texts):
            if text in name:
                self.used[i] = chosen = True
        return chosen


def _standing(folder: str, complain: Callable[[str], None]) -> Tuple[Dict[str, Tuple[str, int]], bool]:
    """Every name below folder with its kind ("a file", "a folder", or why it
    is neither) and a file's size; and whether all of it could be listed."""
    found: Dict[str, Tuple[str, int]] = {}
    whole = True

    def listing(relative: str) -> None:
        nonlocal whole
        try:
            names = os.listdir(os.path.join(folder, relative) if relative else folder)
        except OSError as error:
            complain("%s: %s" % (os.path.join(folder, relative), error.strerror))
            whole = False
            return
        for leaf in names:
            name = relative + leaf
            path = os.path.join(folder, name)
            try:
                seen = os.lstat(path)
                if stat.S_ISLNK(seen.st_mode):
                    target = os.stat(path)
                    kind = "a file" if stat.S_ISREG(target.st_mode) else \
                        "not a file or folder (a link to a folder)" if stat.S_ISDIR(target.st_mode) else \
                        "not a file or folder"
                    seen = target
                else:
                    kind = "a file" if stat.S_ISREG(seen.st_mode) else "a folder" if stat.S_ISDIR(seen.st_mode) \
                        else "not a file or folder"
            except OSError:
                kind, seen = "not a file or folder (a link that leads nowhere)", None
            found[name] = (kind, seen.st_size if seen is not None and kind == "a file" else 0)
            if kind == "a folder":
                listing(name + "/")

    listing("")
    return found, whole


def _same(data: BinaryIO, path: str) -> bool:
    with builtins.open(path, "rb") as local:
        while True:
            piece = data.read(_PIECE)
            if piece != local.read(len(piece)):
                return False
            if not piece:
                return True


def diff(opened: Archive, shown: str, folder: str, filters: List[str], out: TextIO,
         complain: Callable[[str], None], escaped: Callable[[str], str]) -> int:
    """One line per difference; 0 alike, 1 different, 2 trouble."""
    standing, whole = _standing(folder, complain)
    if not whole:
        return 2
    chosen = _Filters(filters)
    compared = set()
    differ = trouble = False
    place = folder or "."

    def say(line: str) -> None:
        nonlocal differ
        differ = True
        out.write(line + "\n")

    try:
        for entry in opened:
            why = refused(entry)
            if why is not None:
                complain(why)
                trouble = True
                continue
            name = entry.name
            # Folders are compared whatever the FILTERs, as extraction makes them all.
            if not entry.is_dir and not chosen.chooses(name):
                continue
            if name not in standing:
                say("Only in %s: %s" % (shown, escaped(name)))
                continue
            compared.add(name)
            kind, size = standing[name]
            ours = "a folder" if entry.is_dir else "a file"
            if kind != ours:
                say("%s: %s in %s, %s in %s" % (escaped(name), ours, shown, kind, place))
            elif not entry.is_dir and size != entry.size:
                say("%s: sizes differ (%d bytes in %s, %d in %s)" % (escaped(name), entry.size, shown, size, place))
            elif not entry.is_dir:
                try:
                    with opened.open(entry) as data:
                        if not _same(data, os.path.join(folder, name)):
                            say("%s: contents differ" % escaped(name))
                except OSError as error:
                    complain("%s: %s" % (os.path.join(folder, name), error.strerror))
                    trouble = True
    except ArchiveError as error:
        complain(str(error))
        trouble = True
    for name in sorted(standing, key=os.fsencode):
        if name in compared or (standing[name][0] != "a folder" and not chosen.chooses(name)):
            continue
        say("Only in %s: %s" % (place, escaped(name)))
    for typed, used in zip(filters, chosen.used):
        if not used:
            complain("%s: no file of %s matches this filter" % (typed, shown))
            trouble = True
    return 2 if trouble else 1 if differ else 0
