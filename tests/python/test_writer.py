"""vesk.open(file, "w"): a Writer as tarfile's and zipfile's users write,
its refusals, and an archive put in place only when closed whole."""
import io
import os
import pathlib

import pytest

import vesk


def entries(source) -> list:  # type: ignore[no-untyped-def]
    with vesk.open(source) as archive:
        return [(entry.name, entry.is_dir, None if entry.is_dir else archive.read(entry)) for entry in archive]


def test_writing_reads_back(tmp_path: pathlib.Path):
    (tmp_path / "album" / "intro").mkdir(parents=True)
    (tmp_path / "album" / "intro" / "intro.mp3").write_bytes(b"ID3 intro")
    (tmp_path / "album" / "b.txt").write_bytes(b"b" * 1000)
    target = tmp_path / "new.vsk"
    with vesk.open(target, "w") as writer:
        assert isinstance(writer, vesk.Writer)
        writer.add(tmp_path / "album", arcname="album")
        writer.add(tmp_path / "album", arcname="")  # what it holds, at the top
        writer.adddir("empty")
        writer.addfile("deep/er/data.bin", io.BytesIO(b"x" * 300), 300)  # its folders written first
        writer.writestr("Grüße.txt", "text as UTF-8: ö")
        writer.writestr("raw.bin", bytearray(b"\0\1\2"))
    assert entries(target) == [
        ("album", True, None), ("album/b.txt", False, b"b" * 1000), ("album/intro", True, None),
        ("album/intro/intro.mp3", False, b"ID3 intro"), ("b.txt", False, b"b" * 1000), ("intro", True, None),
        ("intro/intro.mp3", False, b"ID3 intro"), ("empty", True, None), ("deep", True, None),
        ("deep/er", True, None), ("deep/er/data.bin", False, b"x" * 300),
        ("Grüße.txt", False, "text as UTF-8: ö".encode()), ("raw.bin", False, b"\0\1\2")]
    with vesk.open(target) as archive:
        assert archive.getmember("Grüße.txt").raw_name == "Grüße.txt".encode("cp1252")
    # Extracts as the packer's archives do.
    vesk.extract(target, tmp_path / "out")
    assert (tmp_path / "out" / "deep" / "er" / "data.bin").read_bytes() == b"x" * 300


def test_a_file_object_gets_the_archive_once_it_is_whole(tmp_path):
    target = io.BytesIO()
    with vesk.open(target, "w", charset="utf-8") as writer:
        writer.writestr("日本.txt", b"nihon")
        assert target.getvalue() == b""  # nothing until a whole close
    with vesk.open(io.BytesIO(target.getvalue()), charset="utf-8") as archive:
        assert archive.read("日本.txt") == b"nihon"
        assert archive.getmember("日本.txt").raw_name == "日本.txt".encode("utf-8")


@pytest.mark.parametrize("step, problem", [
    (lambda w: w.adddir(""), "an empty name"),
    (lambda w: w.adddir("/etc"), "an absolute name"),
    (lambda w: w.writestr("a/../b", b""), r"\.\."),
    (lambda w: w.writestr("x" * 100, b""), "99"),
    (lambda w: w.writestr("日本", b""), "no form"),
    (lambda w: w.writestr("kept.txt", b"again"), "already written"),
    (lambda w: w.adddir("kept.txt"), "already written"),
    (lambda w: w.addfile("big", io.BytesIO(), 2 ** 31), "size"),
], ids=["empty", "absolute", "dot dot", "too long", "no form in cp1252", "second file", "folder over a file",
        "2 GiB"])
def test_refused_entries_leave_the_archive_as_it_was(tmp_path, step, problem):
    target = tmp_path / "refusing.vsk"
    with vesk.open(target, "w") as writer:
        writer.writestr("kept.txt", b"kept")
        with pytest.raises(vesk.WriteError, match=problem):
            step(writer)
        writer.writestr("after.txt", b"after")  # the writer goes on
    assert entries(target) == [("kept.txt", False, b"kept"), ("after.txt", False, b"after")]


@pytest.mark.parametrize("step, kind", [
    (lambda w: w.writestr("a\0b", b""), ValueError),
    (lambda w: w.writestr(7, b""), TypeError),
    (lambda w: w.addfile("a", io.BytesIO(b"abc"), "3"), TypeError),
    (lambda w: w.add("/no/such/path"), FileNotFoundError),
], ids=["NUL in name", "int name", "str size", "missing path"])
def test_wrong_arguments(tmp_path, step, kind):
    with vesk.open(tmp_path / "x.vsk", "w") as writer:
        with pytest.raises(kind):
            step(writer)
    assert entries(tmp_path / "x.vsk") == []


@pytest.fixture
def old(tmp_path: pathlib.Path) -> pathlib.Path:
    target = tmp_path / "old.vsk"
    with vesk.open(target, "w") as writer:
        writer.writestr("old.txt", b"the old archive")
    return target


@pytest.mark.parametrize("ending", ["exception", "abandon", "dropped", "short data"])
def test_an_archive_not_closed_whole_leaves_the_old_one(old, ending):
    before = old.read_bytes()
    if ending == "exception":
        with pytest.raises(RuntimeError):
            with vesk.open(old, "w") as writer:
                writer.writestr("new.txt", b"new")
                raise RuntimeError("stop")
    elif ending == "abandon":
        writer = vesk.open(old, "w")
        writer.writestr("new.txt", b"new")
        writer.abandon()
        writer.close()  # nothing left to close
    elif ending == "dropped":
        writer = vesk.open(old, "w")
        writer.writestr("new.txt", b"new")
        del writer
    else:
        writer = vesk.open(old, "w")
        with pytest.raises(vesk.WriteError, match="ended after 3 of 10 bytes"):
            writer.addfile("short.txt", io.BytesIO(b"abc"), 10)
        with pytest.raises(vesk.WriteError, match="came short"):
            writer.writestr("later.txt", b"")
        with pytest.raises(vesk.WriteError, match="given up"):
            writer.close()
    assert old.read_bytes() == before
    assert sorted(os.listdir(old.parent)) == ["old.vsk"]  # nothing beside it


def test_a_closed_writer_refuses(tmp_path):
    writer = vesk.open(tmp_path / "x.vsk", "w")
    writer.close()
    assert writer.closed
    with pytest.raises(ValueError, match="closed"):
        writer.writestr("a", b"")


@pytest.mark.parametrize("target, kind", [
    ("missing/x.vsk", FileNotFoundError),
    ("", IsADirectoryError),
], ids=["missing folder", "a folder"])
def test_a_target_that_cant_be_made(tmp_path, target, kind):
    with pytest.raises(kind) as raised:
        vesk.open(tmp_path / target, "w")
    assert isinstance(raised.value, vesk.ArchiveError)


def test_a_failed_close_says_why(tmp_path):
    (tmp_path / "sub").mkdir()
    writer = vesk.open(tmp_path / "sub" / "x.vsk", "w")
    writer.writestr("a", b"x")
    # The archive can't take its place where its folder has gone.
    (tmp_path / "sub").rename(tmp_path / "moved")
    with pytest.raises(FileNotFoundError, match="No such file or directory"):
        writer.close()
    assert writer.closed
