"""python -m vesk, held to the vesk tool's operands, output and exit
statuses, and pack and extract with on_problem."""
import os
import pathlib
import subprocess
import sys

import pytest

import vesk
from test_vesk import END, file_records, header


def run(*arguments, stdin=b"", cwd=None):  # type: ignore[no-untyped-def]
    done = subprocess.run([sys.executable, "-m", "vesk", *map(str, arguments)], input=stdin, capture_output=True,
                          cwd=cwd, timeout=120)
    return done.returncode, done.stdout, done.stderr.decode()


@pytest.fixture
def album(tmp_path: pathlib.Path) -> pathlib.Path:
    (tmp_path / "album" / "intro").mkdir(parents=True)
    (tmp_path / "album" / "intro" / "intro.mp3").write_bytes(b"ID3 intro")
    (tmp_path / "album" / "notes\n.txt").write_bytes(b"twelve bytes")
    vesk.pack(tmp_path / "album", tmp_path / "album.vsk")
    return tmp_path


def test_list_test_extract_and_pack(album):
    status, out, _ = run("list", album / "album.vsk")
    assert status == 0
    assert sorted(out.decode().splitlines()) == ["file            9 intro/intro.mp3", "file           12 notes\\n.txt",
                                                 "ordner          - intro"]
    assert run("test", album / "album.vsk")[:2] == (0, str(album / "album.vsk").encode() +
                                                      b": 2 files, 1 folder, 21 bytes: whole\n")
    assert run("-q", "test", album / "album.vsk")[:2] == (0, b"")
    assert run("extract", album / "album.vsk", album / "out", "intro/")[0] == 0
    assert sorted(os.listdir(album / "out")) == ["intro"]
    assert run("pack", album / "album", album / "again.vsk")[0] == 0
    assert (album / "again.vsk").read_bytes() == (album / "album.vsk").read_bytes()


def test_pipes_in_and_out(album):
    status, archive, _ = run("pack", album / "album", "-")
    assert status == 0 and archive == (album / "album.vsk").read_bytes()
    assert run("list", "-", stdin=archive)[1] == run("list", album / "album.vsk")[1]
    assert run("extract", "-", album / "piped", stdin=archive)[0] == 0
    assert (album / "piped" / "intro" / "intro.mp3").read_bytes() == b"ID3 intro"


@pytest.mark.parametrize("arguments, status, message", [
    (["list", "{t}/missing.vsk"], 1, "vesk: {t}/missing.vsk: No such file or directory"),
    (["extract", "{t}/album.vsk", "{t}/none", "zzz"], 1, "no file of {t}/album.vsk matches this filter"),
    (["pack", "{t}/no-such", "{t}/x.vsk"], 1, "No such file or directory"),
    (["test", "{t}/cut.vsk"], 1, "record 2: the archive ends before its end record"),
    (["extract", "{t}/evil.vsk", "{t}/out"], 1, "record 1 (../evil): "),
    (["list"], 2, "vesk: list takes 1 operands"),
    (["frobnicate", "x"], 2, "vesk: unknown command frobnicate"),
    (["-x", "list", "a"], 2, "vesk: unknown option -x\nTry 'python -m vesk --help'"),
    (["-j", "0", "extract", "a", "b"], 2, "-j takes a number from 1 to 64"),
    (["--charset=NO-SUCH", "list", "{t}/album.vsk"], 2, "vesk: NO-SUCH: unknown character set"),
    (["--charset", "NO-SUCH", "pack", "{t}/album", "{t}/x.vsk"], 2, "unknown character set"),
], ids=["missing archive", "filter selects none", "missing folder", "cut archive", "name leads outside",
        "too few operands", "unknown command", "unknown option", "jobs out of range", "unknown charset",
        "unknown charset packing"])
def test_problems_and_exit_statuses(album, arguments, status, message):
    (album / "cut.vsk").write_bytes(header(b"ordner", name=b"d"))
    (album / "evil.vsk").write_bytes(file_records(b"..\\evil", b"x") + END)
    done = run(*[argument.format(t=album) for argument in arguments])
    assert done[0] == status and message.format(t=album) in done[2], done
    assert not (album / "evil").exists() and not (album / "x.vsk").exists()


def test_help_and_version():
    status, out, _ = run("--help")
    assert status == 0 and all(len(line) <= 80 for line in out.decode().splitlines())
    assert b"python -m vesk [OPTIONS] extract ARCHIVE DIR [FILTER]" in out
    assert run("--version")[1] == ("vesk (Python) %s" % vesk.__version__).encode()


@pytest.mark.parametrize("call", [
    lambda t, heard: vesk.pack(t / "tree", t / "x.vsk", on_problem=heard.append),
    lambda t, heard: vesk.extract(t / "mixed.vsk", t / "out", on_problem=heard.append),
], ids=["pack", "extract"])
def test_on_problem_hears_each_problem_and_nothing_raises(tmp_path, call):
    (tmp_path / "tree").mkdir()
    (tmp_path / "tree" / "日本.txt").write_bytes(b"no form in cp1252")
    (tmp_path / "tree" / "Ω.txt").write_bytes(b"none either")
    (tmp_path / "tree" / "plain.txt").write_bytes(b"plain")
    (tmp_path / "mixed.vsk").write_bytes(file_records(b"..\\evil", b"x") + file_records(b"a\\..\\..\\b", b"y") +
                                         file_records(b"fine", b"z") + END)
    heard: list = []
    call(tmp_path, heard)
    assert len(heard) == 2 and all(isinstance(problem, vesk.ArchiveError) for problem in heard)
    assert heard[0].problems == [str(heard[0])]


def test_an_exception_in_on_problem_is_raised_once_the_call_ends(tmp_path):
    (tmp_path / "mixed.vsk").write_bytes(file_records(b"..\\evil", b"x") + file_records(b"fine", b"z") + END)

    def stop(problem: vesk.ArchiveError) -> None:
        raise KeyboardInterrupt(str(problem))

    with pytest.raises(KeyboardInterrupt, match="evil"):
        vesk.extract(tmp_path / "mixed.vsk", tmp_path / "out", on_problem=stop)
    assert (tmp_path / "out" / "fine").read_bytes() == b"z"  # the library went on to the end


def test_cat_writes_files_in_archive_order_and_names_the_rest(album):
    archive = album / "album.vsk"
    status, out, err = run("cat", archive, "notes\n.txt", "intro\\intro.mp3")
    assert status == 0 and err == ""
    # In archive order, whatever the order asked.
    order = [line.split(None, 2)[2] for line in run("list", archive)[1].decode().splitlines()]
    expected = {"notes\\n.txt": b"twelve bytes", "intro/intro.mp3": b"ID3 intro"}
    assert out == b"".join(expected[name] for name in order if name in expected)
    status, out, err = run("cat", "-", "intro/intro.mp3", "intro", "missing", stdin=archive.read_bytes())
    assert (status, out) == (1, b"ID3 intro")
    assert err == ("vesk: intro: a folder of standard input, not a file\n"
                   "vesk: missing: no file of standard input has this name\n")


@pytest.mark.parametrize("change, filters, status, lines", [
    (None, [], 0, []),
    ("grown", [], 1, ["notes\\n.txt: sizes differ (12 bytes in {a}, 13 in {d})"]),
    ("edited", [], 1, ["notes\\n.txt: contents differ"]),
    ("added", [], 1, ["Only in {d}: extra"]),
    ("removed", [], 1, ["Only in {a}: intro/intro.mp3"]),
    ("kind", [], 1, ["intro/intro.mp3: a file in {a}, a folder in {d}"]),
    ("edited", ["intro"], 0, []),
    (None, ["intro", "zzz"], 2, []),
])
def test_diff_says_each_difference(album, change, filters, status, lines):
    folder = album / "album"
    if change == "grown":
        (folder / "notes\n.txt").write_bytes(b"thirteen byte")
    elif change == "edited":
        (folder / "notes\n.txt").write_bytes(b"TWELVE BYTES")
    elif change == "added":
        (folder / "extra").write_bytes(b"")
    elif change == "removed":
        (folder / "intro" / "intro.mp3").unlink()
    elif change == "kind":
        (folder / "intro" / "intro.mp3").unlink()
        (folder / "intro" / "intro.mp3").mkdir()
    archive = album / "album.vsk"
    got_status, out, err = run("diff", archive, folder, *filters)
    assert got_status == status, err
    assert out.decode().splitlines() == [line.format(a=archive, d=folder) for line in lines]
    # The tool says the same.
    tool = os.environ.get("VESK_TOOL")
    if tool:
        done = subprocess.run([tool, "diff", str(archive), str(folder), *filters], capture_output=True, timeout=120)
        assert (done.returncode, done.stdout) == (got_status, out)
