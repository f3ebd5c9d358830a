"""An archive written entry by entry, as tarfile's and zipfile's writers
write; it takes its place only when closed whole."""
import ctypes
import io
import os
import posixpath
import re
import shutil
import stat
import tempfile
from typing import Optional, Union

from ._charsets import library_name
from ._errors import ArchiveError, WriteError
from ._errors import errno_of as _errno_of
from ._library import lib
from ._paths import PathLike, caller_form, from_local, is_path, local_form, shown

_PIECE = 1024 * 1024
Data = Union[bytes, bytearray, memoryview, str]


def _arcname(path: str) -> str:
    """A path as tarfile names it in the archive: no drive, no leading
    separators, "/" between folders; "" for the folder "." itself."""
    name = os.path.splitdrive(path)[1].replace(os.sep, "/")
    name = posixpath.normpath(name).lstrip("/") if name else name
    return "" if name == "." else name


class Writer:
    """A new archive at a path or into a binary file object; a context
    manager. Made by vesk.open(file, "w"). close() puts it in place whole
    (an archive already at the path stays until then); a with block that
    ends in an exception, or abandon(), gives it up and leaves the old one
    as it was."""

    def __init__(self, file: Union[PathLike, object], charset: Optional[str] = "cp1252") -> None:
        self._handle = None
        self._scratch: Optional[str] = None  # where an archive for a file object waits
        self._target: Optional[object] = None
        self._broken = False
        charset = library_name(charset)
        if is_path(file):
            path = caller_form(file)  # type: ignore[arg-type]
            self.name: Optional[str] = shown(file)  # type: ignore[arg-type]
        else:
            if not callable(getattr(file, "write", None)):
                raise TypeError("file must be a path or a binary file object, not " + type(file).__name__)
            named = getattr(file, "name", None)
            self.name = shown(named) if is_path(named) else None
            self._scratch = tempfile.mkdtemp(prefix="vesk-")
            path = caller_form(os.path.join(self._scratch, "archive.vsk"))
            self._target = file
        self._handle = lib.VeskWriter_create(path, charset.encode())
        if not self._handle:
            self._drop_scratch()
            raise MemoryError("no memory left to write " + (self.name or "an archive"))
        problem = self._problem()
        if problem:
            self.abandon()
            raise self._error(problem)

    # -- problems ------------------------------------------------------------

    def _problem(self) -> str:
        return from_local(lib.VeskWriter_problem(self._handle) or b"")

    def _error(self, text: str) -> ArchiveError:
        reason = re.search(r"\(([^()]*)\)$|: ([^:]*)$", text)
        why = (reason.group(1) or reason.group(2)) if reason else None
        code = _errno_of(why)
        if code is None:
            return WriteError(text, self.name)
        return ArchiveError(text, self.name, errno=code, strerror=why)

    def _check(self, result: int) -> None:
        if result != 0:
            raise self._error(self._problem() or "refused")

    def _check_open(self) -> None:
        if self._handle is None:
            raise ValueError("write to a closed archive")
        if self._broken:
            raise WriteError("a file's data came short: the archive can't be whole; abandon it", self.name)

    # -- entries -------------------------------------------------------------

    @staticmethod
    def _name(name: Union[str, bytes]) -> bytes:
        if not isinstance(name, (str, bytes)):
            raise TypeError("name must be str or bytes, not " + type(name).__name__)
        form = local_form(name) if isinstance(name, str) else name
        if b"\0" in form:
            raise ValueError("embedded null character in name")
        return form

    def adddir(self, name: Union[str, bytes]) -> None:
        """A folder ("/" between folders)."""
        form = self._name(name)
        self._check_open()
        self._check(lib.VeskWriter_addDirectory(self._handle, form))

    def addfile(self, name: Union[str, bytes], fileobj: object, size: int) -> None:
        """A file of size bytes, read from the binary file object fileobj.
        Where it gives fewer, the archive can no longer be closed whole."""
        form = self._name(name)
        if not isinstance(size, int) or isinstance(size, bool):
            raise TypeError("size must be int, not " + type(size).__name__)
        self._check_open()
        self._check(lib.VeskWriter_addFile(self._handle, form, size))
        buffer = bytearray(min(size, _PIECE))
        view = memoryview(buffer)
        address = ctypes.addressof((ctypes.c_char * len(buffer)).from_buffer(buffer)) if buffer else 0
        left = size
        while left > 0:
            try:
                got = self._fill(fileobj, view[:min(left, len(buffer))])
            except BaseException:
                self._broken = True
                raise
            if not got:
                self._broken = True
                raise WriteError("%s: its data ended after %d of %d bytes" % (shown(name), size - left, size),
                                 self.name)
            self._check(lib.VeskWriter_write(self._handle, address, got))
            left -= got

    @staticmethod
    def _fill(fileobj: object, view: memoryview) -> int:
        readinto = getattr(fileobj, "readinto", None)
        if readinto is not None:
            return readinto(view) or 0
        data = fileobj.read(len(view))  # type: ignore[attr-defined]
        view[:len(data)] = data
        return len(data)

    def writestr(self, name: Union[str, bytes], data: Data) -> None:
        """A file holding data (a str as UTF-8, as zipfile writes one)."""
        whole = data.encode("utf-8") if isinstance(data, str) else memoryview(data).cast("B")
        self.addfile(name, io.BytesIO(whole), len(whole))

    def add(self, path: PathLike, arcname: Optional[str] = None, recursive: bool = True) -> None:
        """The file or folder at path, a folder with what it holds unless
        recursive is False, as arcname (by default the path without drive
        and leading "/"). A link is stored as what it names; a link to a
        folder inside a folder, and anything but files and folders, raise.
        A folder whose arcname is "" gives only what it holds."""
        local = shown(path)
        name = _arcname(local) if arcname is None else arcname
        status = os.stat(local)
        if stat.S_ISREG(status.st_mode):
            with open(local, "rb") as data:
                self.addfile(name, data, os.fstat(data.fileno()).st_size)
            return
        if not stat.S_ISDIR(status.st_mode):
            raise WriteError("%s: not a file or folder" % local, local)
        if name:
            self.adddir(name)
        if not recursive:
            return
        for child in sorted(os.listdir(local)):
            inner = os.path.join(local, child)
            if os.path.islink(inner) and os.path.isdir(inner):
                raise WriteError("%s: a link to a folder" % inner, inner)
            self.add(inner, posixpath.join(name, child) if name else child)

    # -- the end ---------------------------------------------------------------

    def close(self) -> None:
        """Writes the end record and puts the archive in place (into the file
        object, where one was given). WriteError, and the archive as it was,
        where a file lacks data or a write failed."""
        if self._handle is None:
            return
        if self._broken:
            self.abandon()
            raise WriteError("a file's data came short: the archive was given up", self.name)
        handle, self._handle = self._handle, None
        try:
            if lib.VeskWriter_close(handle) != 0:
                why = from_local(lib.VeskWriter_problem(handle) or b"")
                lib.VeskWriter_abandon(handle)
                raise self._error(why or "%s: not written whole; an archive there stays as it was"
                                  % (self.name or "the archive"))
            if self._target is not None and self._scratch is not None:
                with open(os.path.join(self._scratch, "archive.vsk"), "rb") as whole:
                    shutil.copyfileobj(whole, self._target, _PIECE)  # type: ignore[misc]
        finally:
            self._drop_scratch()

    def abandon(self) -> None:
        """Gives the archive up: one already at the path stays as it was."""
        if self._handle is not None:
            handle, self._handle = self._handle, None
            lib.VeskWriter_abandon(handle)
        self._drop_scratch()

    def _drop_scratch(self) -> None:
        if self._scratch is not None:
            shutil.rmtree(self._scratch, ignore_errors=True)
            self._scratch = None

    @property
    def closed(self) -> bool:
        return self._handle is None

    def __enter__(self) -> "Writer":
        return self

    def __exit__(self, kind: object, *rest: object) -> None:
        if kind is None:
            self.close()
        else:
            self.abandon()

    def __del__(self) -> None:
        # Dropped unclosed: never put in place half made.
        if getattr(self, "_handle", None) is not None or getattr(self, "_scratch", None) is not None:
            self.abandon()

    def __repr__(self) -> str:
        return "<vesk.Writer %r>" % (self.name or "<stream>")
