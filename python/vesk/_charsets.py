"""Character sets named as Python names codecs, and as the library does."""
import codecs
import sys
from typing import Optional

# Python's names for character sets that the library spells otherwise:
# iconv's on POSIX, code pages on Windows ("cp932" and "utf-8" as they are).
if sys.platform == "win32":
    _LIBRARY_NAMES = {"ascii": "CP20127", "shift_jis": "CP932", "euc_jp": "CP20932", "euc_kr": "CP51949",
                      "gb2312": "CP936", "gbk": "CP936", "gb18030": "CP54936", "big5": "CP950", "johab": "CP1361",
                      "koi8-r": "CP20866", "koi8-u": "CP21866", "mac-roman": "CP10000", "utf-7": "CP65000",
                      "iso2022_jp": "CP50220", "iso2022_kr": "CP50225"}
    _LIBRARY_NAMES.update(("iso8859-%d" % part, "CP%d" % (28590 + part)) for part in (*range(1, 10), 13, 15))
else:
    _LIBRARY_NAMES = {"euc_jp": "EUC-JP", "euc_kr": "EUC-KR", "euc_jisx0213": "EUC-JISX0213",
                      "iso2022_jp": "ISO-2022-JP", "iso2022_jp_2": "ISO-2022-JP-2", "iso2022_jp_3": "ISO-2022-JP-3",
                      "iso2022_kr": "ISO-2022-KR", "mac-roman": "MACINTOSH", "mac-latin2": "MAC-CENTRALEUROPE",
                      "mac-iceland": "MAC-IS", "ptcp154": "PT154", "kz1048": "RK1048"}


def library_name(charset: Optional[str]) -> str:
    """The library's name for a character set named as Python names codecs."""
    if charset is None:
        return "cp1252"
    if not isinstance(charset, str):
        raise TypeError("charset must be str or None, not " + type(charset).__name__)
    if "\0" in charset:
        raise ValueError("embedded null character in charset")
    try:
        name = codecs.lookup(charset).name
    except LookupError:
        return charset  # "raw", or one only the library knows; else it says so
    return _LIBRARY_NAMES.get(name, name)
