"""Paths and names between Python's forms and the library's."""
import os
import sys
from typing import Union

from ._errors import ArchiveError

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


def shown(path: PathLike) -> str:
    text = os.fspath(path)
    return os.fsdecode(text) if isinstance(text, bytes) else text


def caller_form(path: PathLike) -> bytes:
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


def local_form(text: str) -> bytes:
    """A name as the library's local names are: UTF-8 on Windows."""
    return text.encode("utf-8", "surrogateescape") if sys.platform == "win32" else os.fsencode(text)


def from_local(data: bytes) -> str:
    return data.decode("utf-8", "surrogateescape") if sys.platform == "win32" else os.fsdecode(data)


def key(path: str) -> str:
    return path.rstrip(os.sep + (os.altsep or "")) or path


def as_folder(path: PathLike) -> bytes:
    folder = caller_form(path)
    separators = (b"/", b"\\") if sys.platform == "win32" else (b"/",)
    return folder if folder.endswith(separators) else folder + os.sep.encode()


def is_path(source: object) -> bool:
    return isinstance(source, (str, bytes, os.PathLike))
