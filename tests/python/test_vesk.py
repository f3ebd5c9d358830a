"""The Python module vesk, against the library it is given (the build tree's,
or the installed package's): reading, packing, extracting and every error."""
import errno
import os
import pathlib
import pickle
import random

import pytest

import vesk


def header(tag: bytes, size: bytes = b"", name: bytes = b"") -> bytes:
    return tag.ljust(8, b"\0") + size.ljust(20, b"\0") + name.ljust(100, b"\0")


def file_records(name: bytes, data: bytes, records: int = -1) -> bytes:
    whole = max(1, -(-len(data) // 128))
    padded = data.ljust(whole * 128, b"\0")
    return header(b"file", str(len(data)).encode(), name) + padded[: (whole if records < 0 else records) * 128]


END = header(b"end")


def assert_pickles_whole(error: vesk.ArchiveError) -> None:
    clone = pickle.loads(pickle.dumps(error))
    assert type(clone) is type(error) and str(clone) == str(error)
    for field in ("errno", "strerror", "filename", "record", "problems"):
        assert getattr(clone, field) == getattr(error, field), field


@pytest.fixture
def album(tmp_path: pathlib.Path) -> pathlib.Path:
    tree = tmp_path / "album"
    (tree / "intro").mkdir(parents=True)
    (tree / "intro" / "intro.mp3").write_bytes(b"ID3 intro")
    (tree / "notes.txt").write_bytes(b"")
    (tree / "Grüße aus Köln.mp3").write_bytes(bytes(range(256)) * 1200)  # 300 KiB, many pieces
    return tree


def test_version_is_the_projects():
    assert vesk.__version__ == os.environ["VESK_VERSION"]


def test_pack_read_and_extract_round_trip(album: pathlib.Path, tmp_path: pathlib.Path):
    archive = tmp_path / "album.vsk"
    vesk.pack(album, archive)  # PathLike paths
    contents = {str(path.relative_to(album)).replace(os.sep, "/"): path for path in album.rglob("*")}
    seen = {}
    with vesk.open(str(archive)) as opened:
        entries = []
        for entry in opened:
            entries.append(entry)
            if entry.is_dir:
                assert entry.size == 0
            else:
                seen[entry.name] = opened.read(entry)
        assert [entry.record for entry in entries] == sorted(entry.record for entry in entries)
        names = {entry.name: entry for entry in entries}
        assert names.keys() == contents.keys()
        assert names["intro"].is_dir and names["intro"].raw_name == b"intro"
        assert names["intro/intro.mp3"].raw_name == b"intro\\intro.mp3"
        assert names["Grüße aus Köln.mp3"].raw_name == "Grüße aus Köln.mp3".encode("cp1252")
        # A file read out of turn, after the iteration, by a seek to its header.
        assert opened.read(names["Grüße aus Köln.mp3"]) == contents["Grüße aus Köln.mp3"].read_bytes()
        with pytest.raises(vesk.ArchiveError, match="a folder holds no data"):
            opened.read(names["intro"])
    for name, data in seen.items():
        assert data == contents[name].read_bytes(), name
    assert names["Grüße aus Köln.mp3"].size == 300 * 1024

    out = tmp_path / "out" / "deeper"
    vesk.extract(archive, out)
    assert sorted(str(p.relative_to(out)) for p in out.rglob("*")) == sorted(
        str(p.relative_to(album)) for p in album.rglob("*"))
    assert (out / "Grüße aus Köln.mp3").read_bytes() == contents["Grüße aus Köln.mp3"].read_bytes()

    only = tmp_path / "only"
    vesk.extract(str(archive), str(only), filter="intro/intro.mp3")
    assert sorted(str(p.relative_to(only)) for p in only.rglob("*")) == ["intro", os.path.join("intro", "intro.mp3")]
    with pytest.raises(ValueError):
        iter(opened).__next__()  # closed


def test_character_sets(tmp_path: pathlib.Path):
    tree = tmp_path / "tree"
    tree.mkdir()
    (tree / "日本.txt").write_bytes(b"nihon")
    (tree / "plain.txt").write_bytes(b"plain")
    japanese = tmp_path / "japan.vsk"
    vesk.pack(tree, japanese, charset="cp932")
    with vesk.open(japanese, charset="cp932") as opened:
        names = {entry.name: entry.raw_name for entry in opened}
    assert names == {"日本.txt": "日本.txt".encode("cp932"), "plain.txt": b"plain.txt"}

    # No form in Windows-1252: left out and named, the rest packed.
    western = tmp_path / "western.vsk"
    with pytest.raises(vesk.ArchiveError) as raised:
        vesk.pack(tree, western)
    assert len(raised.value.problems) == 1
    assert "日本.txt" in raised.value.problems[0] and "a name with no form in cp1252" in str(raised.value)
    with vesk.open(western) as opened:
        assert [entry.name for entry in opened] == ["plain.txt"]

    # 0x81 is no character of Windows-1252: the bytes stay at hand.
    odd = tmp_path / "odd.vsk"
    odd.write_bytes(file_records(b"bad\x81name", b"x") + END)
    with vesk.open(odd) as opened:
        (entry,) = list(opened)
        assert entry.raw_name == b"bad\x81name"
        with pytest.raises(vesk.ArchiveError, match="can't be converted from cp1252"):
            entry.name
    with vesk.open(odd, charset="raw") as opened:
        assert os.fsencode(next(iter(opened)).name) == b"bad\x81name"
    with pytest.raises(vesk.ArchiveError, match="NO-SUCH-SET: unknown character set"):
        vesk.open(odd, charset="NO-SUCH-SET")


@pytest.mark.parametrize("charset, codec, name", [
    (None, "cp1252", "€uro.txt"),
    ("CP1252", "cp1252", "€uro.txt"),
    ("windows-1252", "cp1252", "€uro.txt"),
    ("latin-1", "latin-1", "Grüße\x81.txt"),  # U+0081 is in ISO-8859-1, not in Windows-1252
    ("L1", "latin-1", "Grüße\x81.txt"),
    ("shift_jis", "shift_jis", "日本.txt"),
    ("sjis", "shift_jis", "日本.txt"),
    ("utf8", "utf-8", "日本.txt"),
    ("euc_jp", "euc_jp", "日本.txt"),
])
def test_pythons_codec_names_and_aliases(tmp_path, charset, codec, name):
    tree = tmp_path / "tree"
    tree.mkdir()
    (tree / name).write_bytes(b"data")
    archive = tmp_path / "named.vsk"
    vesk.pack(tree, archive, charset=charset)
    with vesk.open(archive, charset=charset) as opened:
        assert [(entry.name, entry.raw_name) for entry in opened] == [(name, name.encode(codec))]
    vesk.extract(archive, tmp_path / "out", charset=charset)
    assert (tmp_path / "out" / name).read_bytes() == b"data"


@pytest.mark.parametrize("content, before, problem, record", [
    # cut inside a file's data: the entries before it come first
    (header(b"ordner", name=b"d") + file_records(b"d\\f", b"x" * 1000, records=3), ["d", "d/f"],
     "record 2 (d/f): the archive ends inside its data", 2),
    (header(b"ordner", name=b"d"), ["d"], "record 2: the archive ends before its end record", 2),
    (header(b"ordner", name=b"a") + header(b"fIle", b"5", b"x") + header(b"ordner", name=b"b") + END, ["a", "b"],
     "record 2: no header of this format, skipped", 2),
    (header(b"ordner", name=b"a") + header(b"file", b"-1", b"n") + END, ["a"],
     "record 2 (n): a damaged size or name", 2),
    (b"", [], "not a vesk archive (it is empty)", None),
    (random.Random(7).randbytes(4096).replace(b"file", b"FILE").replace(b"ordner", b"ORDNER").replace(b"end", b"END"), [],
     "not a vesk archive (no record of this format)", None),
], ids=["cut in data", "no end record", "no header", "damaged size", "empty", "random bytes"])
def test_archives_that_are_not_whole_raise_while_iterating(tmp_path, content, before, problem, record):
    archive = tmp_path / "damaged.vsk"
    archive.write_bytes(content)
    names = []
    with vesk.open(archive) as opened:
        with pytest.raises(vesk.ArchiveError) as raised:
            for entry in opened:
                names.append(entry.name)
                if not entry.is_dir:
                    opened.read(entry)
    assert names == before
    assert problem in str(raised.value)
    assert raised.value.record == record and raised.value.filename == str(archive)
    # No system error: a ReadError, no subclass of an errno.
    assert type(raised.value) is vesk.ReadError and raised.value.errno is None
    assert_pickles_whole(raised.value)


@pytest.fixture
def spots(tmp_path: pathlib.Path) -> pathlib.Path:
    (tmp_path / "afile").write_bytes(b"a file, not a folder")
    (tmp_path / "folder").mkdir()
    (tmp_path / "folder" / "a.txt").write_bytes(b"a")
    vesk.pack(tmp_path / "folder", tmp_path / "good.vsk")
    return tmp_path


@pytest.mark.parametrize("call, kind, code, filename", [
    (lambda t: vesk.open(t / "missing.vsk"), FileNotFoundError, errno.ENOENT, "missing.vsk"),
    (lambda t: vesk.open(t / "folder"), IsADirectoryError, errno.EISDIR, "folder"),
    (lambda t: vesk.open(t / "afile" / "x.vsk"), NotADirectoryError, errno.ENOTDIR, "afile/x.vsk"),
    (lambda t: vesk.pack(t / "missing", t / "good.vsk"), FileNotFoundError, errno.ENOENT, "missing"),
    (lambda t: vesk.pack(t / "afile", t / "x.vsk"), NotADirectoryError, errno.ENOTDIR, "afile"),
    (lambda t: vesk.pack(t / "folder", t / "folder"), IsADirectoryError, errno.EISDIR, "folder"),
    (lambda t: vesk.pack(t / "folder", t / "no" / "x.vsk"), FileNotFoundError, errno.ENOENT, "no/x.vsk"),
    (lambda t: vesk.extract(t / "missing.vsk", t / "out"), FileNotFoundError, errno.ENOENT, "missing.vsk"),
    (lambda t: vesk.extract(t / "good.vsk", t / "afile" / "out"), NotADirectoryError, errno.ENOTDIR, "afile/out"),
    (lambda t: vesk.extract(t / "good.vsk", t / "afile"), NotADirectoryError, errno.ENOTDIR, "afile"),
], ids=["open missing", "open a folder", "open below a file", "pack a missing folder", "pack a file",
        "pack onto a folder", "pack into a missing folder", "extract missing", "extract below a file",
        "extract onto a file"])
def test_failures_are_the_oserror_of_their_errno(spots, call, kind, code, filename):
    with pytest.raises(kind) as raised:
        call(spots)
    error = raised.value
    assert isinstance(error, vesk.ArchiveError)
    assert error.errno == code and error.strerror == os.strerror(code) and error.strerror in str(error)
    assert error.filename == str(spots) + "/" + filename
    assert_pickles_whole(error)


def test_a_charset_the_library_does_not_know_is_a_lookup_error(spots):
    for call in (lambda: vesk.open(spots / "good.vsk", charset="NO-SUCH-SET"),
                 lambda: vesk.pack(spots / "folder", spots / "x.vsk", charset="NO-SUCH-SET"),
                 lambda: vesk.extract(spots / "good.vsk", spots / "out", charset="NO-SUCH-SET")):
        with pytest.raises(LookupError, match="NO-SUCH-SET") as raised:
            call()
        assert isinstance(raised.value, vesk.ArchiveError) and raised.value.filename is None
        assert_pickles_whole(raised.value)
    assert not (spots / "x.vsk").exists() and not (spots / "out").exists()


@pytest.mark.parametrize("call, kind", [
    (lambda t: vesk.open(str(t / "good.vsk") + "\0.zzz"), ValueError),
    (lambda t: vesk.open(bytes(t / "good.vsk") + b"\0"), ValueError),
    (lambda t: vesk.pack(str(t / "folder") + "\0zzz", t / "good.vsk"), ValueError),
    (lambda t: vesk.pack(t / "folder", str(t / "good.vsk") + "\0zzz"), ValueError),
    (lambda t: vesk.extract(t / "good.vsk", str(t / "out") + "\0zzz"), ValueError),
    (lambda t: vesk.extract(t / "good.vsk", t / "out", filter="a\0.txt"), ValueError),
    (lambda t: vesk.open(t / "good.vsk", charset="cp1252\0utf-8"), ValueError),
    (lambda t: vesk.open(7), TypeError),
    (lambda t: vesk.pack(t / "folder", None), TypeError),
    (lambda t: vesk.extract(t / "good.vsk", t / "out", filter=b"a.txt"), TypeError),
    (lambda t: vesk.open(t / "good.vsk", charset=1252), TypeError),
    (lambda t: vesk.open(t / "good.vsk").read(1), TypeError),
    (lambda t: vesk.open(t / "good.vsk", "a"), ValueError),
    (lambda t: vesk.open(t / "good.vsk", "cp1252"), ValueError),  # the mode comes second, as in tarfile
], ids=["NUL in archive", "NUL in bytes", "NUL in source", "NUL in target", "NUL in destination", "NUL in filter",
        "NUL in charset", "int path", "None path", "bytes filter", "int charset", "int for entry", "append mode",
        "charset for mode"])
def test_wrong_arguments_raise_before_anything_is_done(spots, call, kind):
    before = (spots / "good.vsk").read_bytes()
    with pytest.raises(kind):
        call(spots)
    assert (spots / "good.vsk").read_bytes() == before
    assert sorted(p.name for p in spots.iterdir()) == ["afile", "folder", "good.vsk"]


def test_a_closed_archive_raises_value_error_as_a_closed_file_does(tmp_path):
    archive = tmp_path / "two.vsk"
    archive.write_bytes(file_records(b"a.txt", b"first") + file_records(b"b.txt", b"second") + END)
    opened = vesk.open(archive)
    entries = iter(opened)
    first = next(entries)
    opened.close()
    for step in (lambda: next(entries), lambda: iter(opened), lambda: opened.read(first)):
        with pytest.raises(ValueError, match="closed"):
            step()


@pytest.mark.parametrize("content, raises", [
    (header(b"ordner", name=b"d") + file_records(b"d\\a.txt", b"a") + END, True),
    (header(b"ordner", name=b"d") + END, False),  # no file for any filter to select
], ids=["files", "folders only"])
def test_a_filter_that_selects_no_file_raises(tmp_path, content, raises):
    archive = tmp_path / "filtered.vsk"
    archive.write_bytes(content)
    out = tmp_path / "out"
    if not raises:
        vesk.extract(archive, out, filter="zzz")
    else:
        with pytest.raises(vesk.ArchiveError, match="matches this filter") as raised:
            vesk.extract(archive, out, filter="zzz")
        assert raised.value.filename == str(archive) and raised.value.errno is None
    assert [p.name for p in out.iterdir()] == ["d"]  # folders are made all the same


def test_extraction_goes_on_and_names_every_problem(tmp_path):
    archive = tmp_path / "mixed.vsk"
    archive.write_bytes(file_records(b"a.txt", b"first") + file_records(b"blocked", b"never") +
                        file_records(b"..\\evil", b"outside") + file_records(b"c.txt", b"last") + END)
    out = tmp_path / "out"
    (out / "blocked").mkdir(parents=True)  # a folder where a file belongs
    with pytest.raises(vesk.ArchiveError) as raised:
        vesk.extract(archive, out)
    assert len(raised.value.problems) == 2
    assert "blocked" in raised.value.problems[0]
    # The first problem's: the folder in the way.
    assert isinstance(raised.value, IsADirectoryError) and raised.value.filename == str(out / "blocked")
    assert_pickles_whole(raised.value)
    assert raised.value.problems[1].startswith("record 5 (../evil): ")
    assert (out / "a.txt").read_bytes() == b"first" and (out / "c.txt").read_bytes() == b"last"
    assert not (tmp_path / "evil").exists()

    with pytest.raises(NotADirectoryError, match="Not a directory"):
        vesk.extract(archive, archive / "sub")


def test_a_failed_pack_leaves_the_archive_as_it_was(album, tmp_path):
    archive = tmp_path / "keep.vsk"
    vesk.pack(album, archive)
    before = archive.read_bytes()
    with pytest.raises(vesk.ArchiveError) as raised:
        vesk.pack(tmp_path / "no-such-folder", archive)
    assert "no-such-folder" in str(raised.value) and "No such file or directory" in str(raised.value)
    assert archive.read_bytes() == before
    assert sorted(p.name for p in tmp_path.iterdir()) == ["album", "keep.vsk"]
