"""The library itself (libVesk.so.1, or Vesk.dll beside the package on
Windows), with the C entries the module calls."""
import ctypes
import os
import sys


class CEntry(ctypes.Structure):
    _fields_ = [("structSize", ctypes.c_size_t), ("kind", ctypes.c_int), ("name", ctypes.c_void_p), ("nameLength", ctypes.c_int),
                ("localName", ctypes.c_char_p), ("size", ctypes.c_longlong), ("record", ctypes.c_longlong)]


Handler = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p)


def _load() -> ctypes.CDLL:
    if sys.platform != "win32":
        return ctypes.CDLL("libVesk.so.1")
    here = os.path.dirname(os.path.abspath(__file__))
    for folder in (here, os.path.dirname(here)):
        beside = os.path.join(folder, "Vesk.dll")
        if os.path.isfile(beside):
            return ctypes.CDLL(beside)
    return ctypes.CDLL("Vesk.dll")


lib = _load()
lib.VeskReader_open.restype = ctypes.c_void_p
lib.VeskReader_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
lib.VeskReader_next.restype = ctypes.c_int
lib.VeskReader_next.argtypes = [ctypes.c_void_p, ctypes.POINTER(CEntry)]
lib.VeskReader_read.restype = ctypes.c_longlong
lib.VeskReader_read.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t]
lib.VeskReader_problem.restype = ctypes.c_char_p
lib.VeskReader_problem.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_longlong)]
lib.VeskReader_close.restype = ctypes.c_int
lib.VeskReader_close.argtypes = [ctypes.c_void_p]
for _entry in (lib.VeskArchive_packCharset, lib.VeskArchive_extractCharset):
    _entry.restype = ctypes.c_char_p
lib.VeskArchive_packCharset.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, Handler,
                                        ctypes.c_void_p]
lib.VeskArchive_extractCharset.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p,
                                           Handler, ctypes.c_void_p]
