"""Reading as tarfile's users read: the index, members by name, streamed
entries, file objects as sources, and what a stream that can't seek refuses."""
import io
import os
import pathlib

import pytest

import vesk
from test_vesk import END, file_records, header

BIG = bytes(range(256)) * 1000 + b"tail\nlast line\n"  # 256,015 bytes: many records, odd end
TREE = header(b"ordner", name=b"d") + file_records(b"d\\a.txt", b"one\ntwo\nthree") + \
    file_records(b"big.bin", BIG) + file_records(b"empty", b"") + file_records(b"d\\a.txt", b"second a") + END


class Pipe(io.RawIOBase):
    """A stream that can't seek, as a pipe or a socket is."""

    def __init__(self, data: bytes) -> None:
        self._data = io.BytesIO(data)

    def readable(self) -> bool:
        return True

    def readinto(self, buffer) -> int:  # type: ignore[no-untyped-def]
        return self._data.readinto(buffer)


@pytest.fixture(params=["path", "BytesIO", "file", "offset BytesIO"])
def seekable(request, tmp_path: pathlib.Path):
    """The same archive from each kind of source that can seek."""
    path = tmp_path / "tree.vsk"
    path.write_bytes(TREE)
    if request.param == "path":
        yield vesk.open(path)
    elif request.param == "BytesIO":
        yield vesk.open(io.BytesIO(TREE))
    elif request.param == "file":
        with open(path, "rb") as file:
            yield vesk.open(file)
    else:  # the archive begins where the object stands, as in tarfile
        source = io.BytesIO(b"preamble" + TREE)
        source.seek(8)
        yield vesk.open(source)


def test_the_index(seekable):
    with seekable as archive:
        assert archive.getnames() == ["d", "d/a.txt", "big.bin", "empty", "d/a.txt"]
        assert len(archive) == 5 and [entry.record for entry in archive.getmembers()] == [1, 2, 4, 2006, 2008]
        assert "big.bin" in archive and "d" in archive and "d/" in archive
        assert "missing" not in archive and "D" not in archive and 7 not in archive
        assert archive.getmember("d/a.txt").record == 2008  # the last of a name, as tarfile's
        with pytest.raises(KeyError, match="missing"):
            archive.getmember("missing")
        assert archive.getmember("d").isdir() and archive.getmember("empty").isfile()


@pytest.mark.parametrize("order", ["archive order", "reversed", "twice over"])
def test_reading_by_name_or_entry_in_any_order(seekable, order):
    wanted = {"d/a.txt": b"second a", "big.bin": BIG, "empty": b""}
    names = list(wanted) if order == "archive order" else list(reversed(wanted))
    with seekable as archive:
        for name in names * (2 if order == "twice over" else 1):
            assert archive.read(name) == wanted[name]
            assert archive.read(archive.getmember(name)) == wanted[name]
        first = archive.getmembers()[1]
        assert archive.read(first) == b"one\ntwo\nthree"  # the earlier of two by its Entry


def test_reading_while_iterating_and_between_steps(seekable):
    with seekable as archive:
        seen = []
        for entry in archive:
            seen.append(entry.name)
            if entry.name == "d/a.txt" and len(seen) == 2:
                assert archive.read("big.bin") == BIG  # ahead of the iteration, then back
                assert archive.read(entry) == b"one\ntwo\nthree"
        assert seen == ["d", "d/a.txt", "big.bin", "empty", "d/a.txt"]
        assert [entry.name for entry in archive] == seen  # again, from the index


def test_an_opened_entry_is_a_buffered_binary_file(seekable):
    with seekable as archive:
        with archive.open(archive.getmembers()[1]) as lines, archive.open("big.bin") as big:
            assert isinstance(lines, io.BufferedIOBase) and lines.readable() and lines.seekable()
            assert lines.readline() == b"one\n"
            assert big.read(4) == bytes(range(4))  # two open at once, each at its own offset
            assert list(lines) == [b"two\n", b"three"]
            big.seek(-15, io.SEEK_END)
            assert big.read() == b"tail\nlast line\n" and big.read() == b""
            big.seek(1000)
            buffer = bytearray(300)
            assert big.readinto(buffer) == 300 and bytes(buffer) == BIG[1000:1300]
            assert big.read1(10) == BIG[1300:1310] and big.tell() == 1310
            big.seek(0)
            assert big.read() == BIG
        assert lines.closed
        with pytest.raises(ValueError):
            lines.read()


@pytest.mark.parametrize("member, problem", [
    ("d", "a folder holds no data"),
    ("missing", "missing"),
])
def test_what_holds_no_data(seekable, member, problem):
    with seekable as archive:
        with pytest.raises((vesk.ArchiveError, KeyError), match=problem):
            archive.read(member)
        with pytest.raises((vesk.ArchiveError, KeyError), match=problem):
            archive.open(member)


def test_an_entry_of_another_archive_is_refused(tmp_path):
    other = vesk.open(io.BytesIO(file_records(b"x", b"other data") + END))
    (foreign,) = other.getmembers()
    with vesk.open(io.BytesIO(TREE)) as archive:
        with pytest.raises(vesk.ArchiveError, match="record 1 .*no entry of this archive"):
            archive.read(foreign)


def test_a_stream_that_cant_seek_is_iterated_and_read_as_it_goes(tmp_path):
    with vesk.open(io.BufferedReader(Pipe(TREE))) as archive:
        data = {}
        for entry in archive:
            if entry.isfile() and entry.name == "d/a.txt" and "d/a.txt" not in data:
                with archive.open(entry) as part:  # the entry the stream stands at
                    assert not part.seekable()
                    assert part.readline() == b"one\n"
                    with pytest.raises(io.UnsupportedOperation):
                        part.seek(0)
                    data[entry.name] = b"one\n" + part.read()
            elif entry.isfile():
                data.setdefault(entry.name, archive.read(entry))
        assert data == {"d/a.txt": b"one\ntwo\nthree", "big.bin": BIG, "empty": b""}
        for refused in (archive.getnames, archive.getmembers, lambda: len(archive), lambda: "d" in archive,
                        lambda: archive.getmember("d"), lambda: archive.read("big.bin"),
                        lambda: archive.open("big.bin"), lambda: archive.read(data and archive._seen[2])):
            with pytest.raises(io.UnsupportedOperation):
                refused()


def test_a_stream_extracts(tmp_path):
    with vesk.open(io.BufferedReader(Pipe(TREE))) as archive:
        archive.extractall(tmp_path / "out", filter="a.txt")
    assert sorted(os.listdir(tmp_path / "out")) == ["d"]
    assert (tmp_path / "out" / "d" / "a.txt").read_bytes() == b"second a"  # the later of one name wins


class Failing(io.BytesIO):
    def readinto(self, buffer):  # type: ignore[no-untyped-def]
        if self.tell() >= 512:
            raise ConnectionResetError("the peer went away")
        return super().readinto(buffer)


def test_a_file_objects_own_exception_comes_through():
    with vesk.open(Failing(TREE)) as archive:
        with pytest.raises(ConnectionResetError, match="the peer went away"):
            archive.read("big.bin")


@pytest.mark.parametrize("members, filter, expected", [
    (None, None, {"d/a.txt": b"second a", "big.bin": BIG, "empty": b""}),
    (None, "big", {"big.bin": BIG}),
    (None, lambda entry: entry.name != "big.bin", {"d/a.txt": b"second a", "empty": b""}),
    (["empty", "d/a.txt"], None, {"d/a.txt": b"second a", "empty": b""}),
], ids=["all", "FILTER text", "callable", "members"])
def test_extractall(seekable, tmp_path, members, filter, expected):
    out = tmp_path / "out"
    with seekable as archive:
        archive.extractall(out, members=members, filter=filter)
        archive.extract("big.bin", tmp_path / "one")
    found = {str(path.relative_to(out)).replace(os.sep, "/"): path.read_bytes()
             for path in out.rglob("*") if path.is_file()}
    assert found == expected
    assert os.listdir(tmp_path / "one") == ["big.bin"]


@pytest.mark.parametrize("name", [b"..\\evil", b"d\\..\\..\\evil", b"\\evil"])
def test_python_extraction_refuses_names_that_lead_outside(tmp_path, name):
    content = file_records(name, b"outside") + file_records(b"good", b"inside") + END
    out = tmp_path / "deep" / "out"
    with vesk.open(io.BytesIO(content)) as archive:
        with pytest.raises(vesk.ExtractError, match="would lead outside") as raised:
            archive.extractall(out)
    assert len(raised.value.problems) == 1 and raised.value.record == 1
    assert (out / "good").read_bytes() == b"inside"
    assert sorted(p.name for p in tmp_path.rglob("*")) == ["deep", "good", "out"]


def test_python_extraction_never_follows_a_link(tmp_path):
    outside = tmp_path / "outside"
    outside.mkdir()
    out = tmp_path / "out"
    out.mkdir()
    (out / "d").symlink_to(outside)
    (out / "f").symlink_to(outside / "target")
    content = file_records(b"d\\a.txt", b"through a link") + file_records(b"f", b"onto a link") + END
    with vesk.open(io.BytesIO(content)) as archive:
        with pytest.raises(vesk.ExtractError, match="a link stands in its path") as raised:
            archive.extractall(out)
    assert raised.value.problems == ["record 1 (d/a.txt): a link stands in its path"]
    assert list(outside.iterdir()) == []
    # A link where a file belongs is replaced, as the tool replaces it.
    assert not (out / "f").is_symlink() and (out / "f").read_bytes() == b"onto a link"


def test_a_cut_stream_is_named_after_what_came_before(tmp_path):
    out = tmp_path / "out"
    with vesk.open(io.BufferedReader(Pipe(TREE[:128 * 100]))) as archive:
        with pytest.raises(vesk.ArchiveError) as raised:
            archive.extractall(out)
    assert any("ends inside its data" in problem for problem in raised.value.problems)
    assert (out / "d" / "a.txt").read_bytes() == b"one\ntwo\nthree" and not (out / "big.bin").exists()
