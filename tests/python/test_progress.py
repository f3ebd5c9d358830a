"""progress= of vesk.pack and vesk.extract, and the progress lines of
python -m vesk: each entry told once it stands, never one that does not."""
import pathlib

import pytest

import vesk
from test_command import run
from test_vesk import END, file_records, header


@pytest.fixture
def tree(tmp_path: pathlib.Path) -> pathlib.Path:
    (tmp_path / "tree" / "intro" / "deeper").mkdir(parents=True)
    (tmp_path / "tree" / "intro" / "intro.mp3").write_bytes(b"ID3 intro")
    (tmp_path / "tree" / "Grüße.mp3").write_bytes(bytes(300))
    (tmp_path / "tree" / "notes\n.txt").write_bytes(b"")
    return tmp_path / "tree"


def test_each_entry_is_told_as_stored_then_as_written(tree, tmp_path):
    packed: list = []
    vesk.pack(tree, tmp_path / "a.vsk", progress=lambda name, size: packed.append((name, size)))
    assert sorted(packed, key=str) == sorted([("intro", None), ("intro/deeper", None), ("intro/intro.mp3", 9),
                                              ("Grüße.mp3", 300), ("notes\n.txt", 0)], key=str)
    assert packed.index(("intro", None)) < packed.index(("intro/intro.mp3", 9))
    with vesk.open(tmp_path / "a.vsk") as archive:
        in_order = [(entry.name, None if entry.is_dir else entry.size) for entry in archive]
    assert packed == in_order
    extracted: list = []
    vesk.extract(tmp_path / "a.vsk", tmp_path / "out", progress=lambda *told: extracted.append(told))
    assert extracted == in_order


@pytest.mark.parametrize("filter, told", [
    (None, ["d", ("d/a.txt", 5), "!", ("b.txt", 4), "!"]),
    ("d/", ["d", ("d/a.txt", 5), "!", "!"]),  # a refused name is named, selected or not
], ids=["all", "filtered"])
def test_what_does_not_stand_is_never_told(tmp_path, filter, told):  # noqa: A002
    # d/a.txt, ../evil (refused), b.txt, then cut.txt ends inside its data.
    (tmp_path / "mixed.vsk").write_bytes(header(b"ordner", name=b"d") + file_records(b"d\\a.txt", b"first") +
                                         file_records(b"..\\evil", b"x") + file_records(b"b.txt", b"last") +
                                         file_records(b"cut.txt", bytes(1000), records=2))
    heard: list = []
    vesk.extract(tmp_path / "mixed.vsk", tmp_path / "out", filter, on_problem=lambda _: heard.append("!"),
                 progress=lambda name, size: heard.append(name if size is None else (name, size)))
    assert heard == told
    assert not (tmp_path / "out" / "cut.txt").exists()


def test_a_file_left_out_of_the_archive_is_not_told(tree, tmp_path):
    (tree / "日本.txt").write_bytes(b"no form in cp1252")
    heard: list = []
    vesk.pack(tree, tmp_path / "a.vsk", on_problem=lambda problem: heard.append(problem.filename),
              progress=lambda name, size: heard.append(name))
    assert str(tree / "日本.txt") in heard and "日本.txt" not in heard and "Grüße.mp3" in heard


def test_an_exception_in_progress_is_raised_once_the_call_ends(tmp_path):
    (tmp_path / "two.vsk").write_bytes(file_records(b"a", b"1") + file_records(b"b", b"2") + END)
    told: list = []

    def stop(name: str, size: object) -> None:
        told.append(name)
        raise KeyboardInterrupt(name)

    with pytest.raises(KeyboardInterrupt, match="a"):
        vesk.extract(tmp_path / "two.vsk", tmp_path / "out", progress=stop)
    assert told == ["a"]  # not called again
    assert (tmp_path / "out" / "b").read_bytes() == b"2"  # the library went on to the end


def test_python_m_vesk_prints_the_tools_progress_lines(tree, tmp_path):
    status, out, _ = run("pack", tree, tmp_path / "a.vsk")
    assert status == 0
    assert sorted(out.decode().splitlines()) == sorted(["ordner: intro", "ordner: intro/deeper",
                                                        "Datei: intro/intro.mp3 Bytes: 9", "Datei: Grüße.mp3 Bytes: 300",
                                                        "Datei: notes\\n.txt Bytes: 0"])
    status, out, _ = run("extract", tmp_path / "a.vsk", tmp_path / "out", "intro/")
    assert status == 0
    assert sorted(out.decode().splitlines()) == ["Datei: intro/intro.mp3 Size: 9 Bytes", "Ordner: intro",
                                                 "Ordner: intro/deeper"]
    assert run("-q", "pack", tree, tmp_path / "b.vsk")[:2] == (0, b"")
    assert run("extract", "-q", tmp_path / "a.vsk", tmp_path / "quiet")[:2] == (0, b"")
    # The archive goes to standard output, the lines to standard error.
    status, archive, err = run("pack", tree, "-")
    assert status == 0 and archive == (tmp_path / "a.vsk").read_bytes() and "ordner: intro\n" in err
