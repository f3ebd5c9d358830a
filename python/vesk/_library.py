"""The library itself (libVesk.so.1, or Vesk.dll beside the package on
Windows), with the C entries the module calls."""
import ctypes
import os
import sys


class CEntry(ctypes.Structure):
    _fields_ = [("structSize", ctypes.c_size_t), ("kind", ctypes.c_int), ("name", ctypes.c_void_p),
                ("nameLength", ctypes.c_int), ("localName", ctypes.c_char_p), ("size", ctypes.c_longlong),
                ("record", ctypes.c_longlong)]


Handler = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p)
Progress = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_longlong)
ReadFunction = ctypes.CFUNCTYPE(ctypes.c_longlong, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t)
SeekFunction = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_longlong)


def _load() -> ctypes.CDLL:
    if sys.platform != "win32":
        return ctypes.CDLL("libVesk.so.1")
    here = os.path.dirname(os.path.abspath(__file__))
    for folder in (here, os.path.dirname(here)):
        beside = os.path.join(folder, "Vesk.dll")
        if os.path.isfile(beside):
            return ctypes.CDLL(beside)
    return ctypes.CDLL("Vesk.dll")


def _declare(name: str, result: object, *arguments: object) -> None:
    entry = getattr(lib, name)
    entry.restype = result
    entry.argtypes = list(arguments)


_HANDLE, _TEXT = ctypes.c_void_p, ctypes.c_char_p
lib = _load()
_declare("VeskReader_open", _HANDLE, _TEXT, _TEXT)
_declare("VeskReader_openCallbacks", _HANDLE, ReadFunction, SeekFunction, ctypes.c_void_p, _TEXT)
_declare("VeskReader_next", ctypes.c_int, _HANDLE, ctypes.POINTER(CEntry))
_declare("VeskReader_seek", ctypes.c_int, _HANDLE, ctypes.c_longlong)
_declare("VeskReader_read", ctypes.c_longlong, _HANDLE, ctypes.c_void_p, ctypes.c_size_t)
_declare("VeskReader_problem", _TEXT, _HANDLE, ctypes.POINTER(ctypes.c_longlong))
_declare("VeskReader_close", ctypes.c_int, _HANDLE)
_declare("VeskWriter_create", _HANDLE, _TEXT, _TEXT)
_declare("VeskWriter_addDirectory", ctypes.c_int, _HANDLE, _TEXT)
_declare("VeskWriter_addFile", ctypes.c_int, _HANDLE, _TEXT, ctypes.c_longlong)
_declare("VeskWriter_write", ctypes.c_int, _HANDLE, ctypes.c_void_p, ctypes.c_size_t)
_declare("VeskWriter_problem", _TEXT, _HANDLE)
_declare("VeskWriter_close", ctypes.c_int, _HANDLE)
_declare("VeskWriter_abandon", None, _HANDLE)
_declare("VeskArchive_packProgress", _TEXT, _TEXT, _TEXT, _TEXT, Handler, ctypes.c_void_p, Progress)
_declare("VeskArchive_extractProgress", _TEXT, _TEXT, _TEXT, _TEXT, _TEXT, Handler, ctypes.c_void_p, Progress)
