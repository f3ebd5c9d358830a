"""vesk.pack and vesk.extract: the library's packer and extractor, each
problem handed to the caller as it happens or raised at the end, and each
entry done told as it is done."""
import os
import re
from typing import Callable, Dict, List, Optional

from ._charsets import library_name
from ._errors import ArchiveError, ArchiveLookupError, ReadError
from ._errors import errno_of as _errno_of
from ._library import Handler, Progress, lib
from ._paths import PathLike, as_folder, caller_form, from_local, key, local_form, shown

ProblemHandler = Callable[[ArchiveError], object]
ProgressHandler = Callable[[str, Optional[int]], object]


class _Problems:
    """What the library tells a handler, as one ArchiveError each; and each
    entry done, to progress."""

    def __init__(self, archive: str, paths: Dict[str, str], charset: str, filter: Optional[str],  # noqa: A002
                 on_problem: Optional[ProblemHandler], progress: Optional[ProgressHandler] = None) -> None:
        self.archive = archive
        self.paths = paths  # the caller's paths as the library names them, to the caller's own spelling
        self.charset = charset
        self.filter = filter
        self.on_problem = on_problem
        self.heard: List[ArchiveError] = []
        self.raised: Optional[BaseException] = None  # by a callable of the caller's, raised once the call ends
        self.handler = Handler(self._hear)
        self.progress = progress
        # Where nobody listens, the library is not called back per entry.
        self.told = Progress(self._told) if progress is not None else Progress()

    def _told(self, _context: object, name: bytes, size: int) -> None:
        if self.progress is None or self.raised is not None:
            return
        shown_name = from_local(name).replace(os.sep, "/")
        try:
            self.progress(shown_name, None if size < 0 else size)
        except BaseException as raised:  # noqa: B902 - can't cross the library; raised at the end
            self.raised = raised

    def _hear(self, _context: object, what: bytes, failure: bytes, why: bytes) -> None:
        subject = from_local(what) if what else ""
        reason = from_local(why) if why else ""
        text = failure.decode("cp1252") if failure else ""
        line = (subject + ": " if subject else "") + text
        if reason:
            line += (" (%s)" if text else "%s") % reason
        self._add(self.error(line, subject, reason))

    def _add(self, error: ArchiveError) -> None:
        self.heard.append(error)
        if self.on_problem is None or self.raised is not None:
            return
        try:
            self.on_problem(error)
        except BaseException as raised:  # noqa: B902 - can't cross the library; raised at the end
            self.raised = raised

    def error(self, line: str, subject: str, reason: str, problems: Optional[List[str]] = None) -> ArchiveError:
        if subject == self.charset and reason == "unknown character set":
            return ArchiveLookupError(line, problems=problems, strerror=reason)
        record = re.match(r"records? (\d+)\b", subject)
        if record or subject == self.filter or not subject:
            filename: Optional[str] = self.archive  # what it holds, not a path of its own
        else:
            # A path the caller gave, as the caller spelt it; one below it as named.
            filename = self.paths.get(key(subject), subject)
        number = int(record.group(1)) if record else None
        code = _errno_of(reason)
        if code is None and (record or "not a vesk archive" in line):
            return ReadError(line, filename, number, problems, strerror=reason or None)
        return ArchiveError(line, filename, number, problems, errno=code, strerror=reason or None)

    def finish(self, result: Optional[bytes]) -> None:
        if self.raised is not None:
            raise self.raised
        if result and not self.heard:
            self._add(ArchiveError(result.decode("cp1252"), self.archive))
        if not self.heard or self.on_problem is not None:
            return
        texts = [str(error) for error in self.heard]
        message = "%s: %d problem%s: %s" % (self.archive, len(texts), "" if len(texts) == 1 else "s",
                                            "; ".join(texts))
        first = self.heard[0]
        raise first.__class__(message, first.filename, first.record, texts, errno=first.errno,
                              strerror=first.strerror)


def pack(source: PathLike, archive: PathLike, charset: Optional[str] = "cp1252", *,
         on_problem: Optional[ProblemHandler] = None, progress: Optional[ProgressHandler] = None) -> None:
    """Packs the tree below the folder source into the archive, which is
    replaced only once the new one is whole. Entries that can't be packed
    are left out and the rest packed. Each problem goes to on_problem as an
    ArchiveError when it is given; else one ArchiveError names them all at
    the end, its filename the first's path (source, an entry below it, or
    archive). progress, where given, is called as progress(name, size) for
    each entry stored: its name below source ("/" between folders), and a
    file's size, None for a folder."""
    folder, target, name = as_folder(source), caller_form(archive), library_name(charset)
    problems = _Problems(shown(archive), {key(shown(source)): shown(source), key(shown(archive)): shown(archive)},
                         name, None, on_problem, progress)
    problems.finish(lib.VeskArchive_packProgress(folder, target, name.encode(), problems.handler, None,
                                                 problems.told))


def extract(archive: PathLike, destination: PathLike, filter: Optional[str] = None,  # noqa: A002
            charset: Optional[str] = "cp1252", *, on_problem: Optional[ProblemHandler] = None,
            progress: Optional[ProgressHandler] = None) -> None:
    """Extracts the archive into the folder destination, made where missing
    once the archive shows an entry (a path that is no archive makes none).
    filter selects the files whose name holds it ("/" between folders); one
    that begins with "*" selects every file, as does None; folders are
    always made. Entries that can't be extracted are named and passed over,
    a file written only in part is removed. Problems go to on_problem, or
    are raised at the end, as pack's. A filter that selects no file of an
    archive that holds files is a problem too. progress is called as
    pack's, for each folder made and each file written whole."""
    source, folder, name = caller_form(archive), as_folder(destination), library_name(charset)
    if filter is not None and not isinstance(filter, str):
        raise TypeError("filter must be str or None, not " + type(filter).__name__)
    if filter is not None and "\0" in filter:
        raise ValueError("embedded null character in filter")
    wanted = local_form(filter) if filter is not None else None
    problems = _Problems(shown(archive), {key(shown(archive)): shown(archive),
                                          key(shown(destination)): shown(destination)}, name, filter, on_problem,
                         progress)
    problems.finish(lib.VeskArchive_extractProgress(source, folder, wanted, name.encode(), problems.handler, None,
                                                    problems.told))
