"""python -m vesk: the vesk tool's list, test, extract, pack, cat and diff, with its
operands, options and exit statuses, over this module."""
import builtins
import os
import shutil
import sys
import tempfile
import unicodedata
from typing import Callable, List, Optional, TextIO

from . import ArchiveError, ArchiveLookupError, __version__, extract, open, pack
from ._compare import cat, diff
from ._extraction import refused

USAGE = """\
usage: python -m vesk [OPTIONS] pack DIR ARCHIVE
         pack the tree below DIR into ARCHIVE, replaced only once whole
       python -m vesk [OPTIONS] extract ARCHIVE DIR [FILTER]
         extract into DIR (made once the archive shows an entry) the files
         whose name contains FILTER (default: all); files already there are
         replaced
       python -m vesk [OPTIONS] list ARCHIVE
         show each entry's kind, size and name
       python -m vesk [OPTIONS] test ARCHIVE
         read it all, write nothing, name each problem and sum it up: files,
         folders, bytes
       python -m vesk [OPTIONS] cat ARCHIVE NAME...
         write the data of each file named (as list shows it) to standard
         output, in archive order
       python -m vesk [OPTIONS] diff ARCHIVE DIR [FILTER...]
         compare the archive with DIR: one line for each difference (only
         in one, a kind, a size or contents that differ); only the files
         whose name contains a FILTER, where any is given
       python -m vesk -h | --help | --version
An ARCHIVE of "-" is standard output for pack and standard input for the
others, never a terminal; a file named "-" is ./-.
OPTIONS: -q prints no progress lines and no summary. -- ends the options,
so that an operand may begin with "-". -j N, --jobs=N is taken as the vesk
tool takes it (1 to 64) and changes nothing here. --charset=NAME names the
character set of the archive's names, as the module's charset does; by
default cp1252.
pack and extract print the vesk tool's progress lines, one for each entry
stored, made or written whole (none for an ARCHIVE of "-" read by extract).
Exit status: 0  all done; test: the archive is whole
             1  a problem was named (a FILTER that selects no file included);
                diff: they differ
             2  wrong usage, an unknown character set, or archive data bound
                for a terminal or read from one; diff: trouble (an archive,
                folder or file that can't be read, a FILTER that selects
                nothing)
"""
# The fewest and the most operands of each command; None: no limit.
OPERANDS = {"pack": (2, 2), "extract": (2, 3), "list": (1, 1), "test": (1, 1), "cat": (2, None),
            "diff": (2, None)}
_NAMED = {"\a": "\\a", "\b": "\\b", "\f": "\\f", "\n": "\\n", "\r": "\\r", "\t": "\\t", "\v": "\\v", "\\": "\\\\"}


class Usage(Exception):
    """Wrong usage: exit status 2."""


def escaped(name: str) -> str:
    """A name as a terminal can show it, escaped as tar escapes it."""
    out = []
    for character in name:
        if character == os.sep or character == "/":
            out.append(character)
        elif character in _NAMED:
            out.append(_NAMED[character])
        elif "\udc80" <= character <= "\udcff":  # a byte that is no text here
            out.append("\\%03o" % (ord(character) - 0xDC00))
        elif not character.isprintable() and unicodedata.category(character) != "Zs":
            out.extend("\\%03o" % byte for byte in character.encode("utf-8", "surrogateescape"))
        else:
            out.append(character)
    return "".join(out)


def complain(text: str) -> None:
    sys.stdout.flush()
    print("vesk: " + escaped(text), file=sys.stderr)


def _options(arguments: List[str]) -> dict:
    chosen = {"quiet": False, "charset": "cp1252", "operands": []}
    ended = False
    items = iter(arguments)
    for item in items:
        if ended or item == "-" or not item.startswith("-"):
            chosen["operands"].append(item)
        elif item == "--":
            ended = True
        elif item in ("-h", "--help", "--version"):
            chosen["show"] = item
        elif item == "-q":
            chosen["quiet"] = True
        elif item in ("-j", "--jobs", "--charset") or item.startswith(("-j", "--jobs=", "--charset=")):
            option, equals, value = item.partition("=")
            if not equals and option == "-j" and item != "-j":
                option, value = "-j", item[2:]
            elif not equals:
                value = next(items, None)
                if value is None:
                    raise Usage("option %s needs a value" % option)
            if option == "--charset":
                chosen["charset"] = value
            elif not value.isdigit() or not 1 <= int(value) <= 64:
                raise Usage("-j takes a number from 1 to 64, not %s" % value)
        else:
            raise Usage("unknown option " + item)
    return chosen


def _list(archive: str, charset: str, quiet: bool, out: TextIO) -> int:
    with _reading(archive, charset) as opened:
        for entry in opened:
            shown = entry.name if entry._name is not None else os.fsdecode(entry.raw_name)
            out.write("%-6s %10s %s\n" % ("ordner" if entry.is_dir else "file", "-" if entry.is_dir else entry.size,
                                          escaped(shown)))
    return 0


def _test(archive: str, charset: str, quiet: bool, out: TextIO) -> int:
    files = folders = size = problems = 0
    try:
        with _reading(archive, charset) as opened:
            for entry in opened:
                why = refused(entry)
                if why is not None:
                    complain(why)
                    problems += 1
                elif entry.is_dir:
                    folders += 1
                else:
                    files, size = files + 1, size + entry.size
    except ArchiveError as error:
        if isinstance(error, ArchiveLookupError):
            raise
        complain(str(error))
        problems += 1
    if not quiet:
        counted = ["%d %s" % (count, one if count == 1 else many) for count, one, many in
                   ((files, "file", "files"), (folders, "folder", "folders"), (size, "byte", "bytes"))]
        verdict = "whole" if not problems else "%d problem%s" % (problems, "" if problems == 1 else "s")
        out.write("%s: %s: %s\n" % (escaped(archive), ", ".join(counted), verdict))
    return 1 if problems else 0


def _lines(folder_line: str, file_line: str, quiet: bool,
           out: TextIO) -> Optional[Callable[[str, Optional[int]], None]]:
    """The vesk tool's progress lines, as a progress callable; none where quiet."""
    def told(name: str, size: Optional[int]) -> None:
        shown = escaped(name.replace("/", os.sep))
        out.write(folder_line % shown if size is None else file_line % (shown, size))
    return None if quiet else told


def _extract(archive: str, folder: str, wanted: Optional[str], charset: str, quiet: bool) -> int:
    if wanted is not None and wanted.startswith("*") and wanted != "*":
        complain('%s: a filter that begins with "*" selects every file' % wanted)
    heard: List[ArchiveError] = []
    if archive == "-":
        try:
            with _reading(archive, charset) as opened:
                opened.extractall(folder, filter=wanted)
        except ArchiveLookupError:
            raise
        except ArchiveError as error:
            for problem in error.problems:
                complain(problem)
            return 1
        return 0
    extract(archive, folder, wanted, charset, on_problem=heard.append,
            progress=_lines("Ordner: %s\n", "Datei: %s Size: %d Bytes\n", quiet, sys.stdout))
    return _said(heard)


def _pack(folder: str, archive: str, charset: str, quiet: bool) -> int:
    heard: List[ArchiveError] = []
    if archive != "-":
        lines = _lines("ordner: %s\n", "Datei: %s Bytes: %d\n", quiet, sys.stdout)
        pack(folder, archive, charset, on_problem=heard.append, progress=lines)
    else:
        if sys.stdout.isatty():
            raise Usage("refusing to write archive data to a terminal")
        scratch = tempfile.mkdtemp(prefix="vesk-")
        try:
            whole = os.path.join(scratch, "archive.vsk")
            # Standard output carries the archive.
            lines = _lines("ordner: %s\n", "Datei: %s Bytes: %d\n", quiet, sys.stderr)
            pack(folder, whole, charset, on_problem=heard.append, progress=lines)
            if os.path.exists(whole):
                with builtins.open(whole, "rb") as data:
                    shutil.copyfileobj(data, sys.stdout.buffer)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
    return _said(heard)


def _said(heard: List[ArchiveError]) -> int:
    for problem in heard:
        complain(str(problem))
    if any(isinstance(problem, ArchiveLookupError) for problem in heard):
        return 2
    return 1 if heard else 0


def _shown(archive: str) -> str:
    return "standard input" if archive == "-" else archive


def _reading(archive: str, charset: str):  # type: ignore[no-untyped-def]
    if archive != "-":
        return open(archive, charset=charset)
    if sys.stdin.isatty():
        raise Usage("refusing to read archive data from a terminal")
    return open(sys.stdin.buffer, charset=charset)


def main(arguments: Optional[List[str]] = None) -> int:
    try:
        chosen = _options(sys.argv[1:] if arguments is None else arguments)
        if "show" in chosen:
            print(USAGE if chosen["show"] != "--version" else "vesk (Python) " + __version__, end="")
            return 0
        operands = chosen["operands"]
        if not operands or operands[0] not in OPERANDS:
            raise Usage("missing command" if not operands else "unknown command " + operands[0])
        command, operands = operands[0], operands[1:]
        least, most = OPERANDS[command]
        if len(operands) < least or (most is not None and len(operands) > most):
            counted = least if least == most else "%d or more" % least if most is None else "%d or %d" % (least, most)
            raise Usage("%s takes %s operands" % (command, counted))
        charset = chosen["charset"]
        if command == "list":
            return _list(operands[0], charset, chosen["quiet"], sys.stdout)
        if command == "test":
            return _test(operands[0], charset, chosen["quiet"], sys.stdout)
        if command == "cat":
            with _reading(operands[0], charset) as opened:
                return cat(opened, _shown(operands[0]), operands[1:], sys.stdout.buffer, complain)
        if command == "diff":
            try:
                with _reading(operands[0], charset) as opened:
                    return diff(opened, _shown(operands[0]), operands[1], operands[2:], sys.stdout, complain,
                                escaped)
            except ArchiveLookupError:
                raise
            except (ArchiveError, OSError) as error:
                complain(str(error))
                return 2
        if command == "extract":
            return _extract(operands[0], operands[1], operands[2] if len(operands) > 2 else None, charset,
                            chosen["quiet"])
        return _pack(operands[0], operands[1], charset, chosen["quiet"])
    except Usage as wrong:
        print("vesk: %s\nTry 'python -m vesk --help' for more information." % wrong, file=sys.stderr)
        return 2
    except ArchiveLookupError as unknown:
        complain(str(unknown))
        return 2
    except ArchiveError as error:
        complain(str(error))
        return 1


if __name__ == "__main__":
    sys.exit(main())
