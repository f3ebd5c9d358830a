#!/usr/bin/env python3
"""The Python module's reading, measured: streaming a 400 MiB entry and
reading it whole (peak resident memory of a process of its own), and
10,000 entries read by name in reverse order against archive order.

Usage: PYTHONPATH=build/python LD_LIBRARY_PATH=build python3 bench/python_reading.py [--scratch DIR]
Prints each figure beside its bound and exits 1 where one is missed."""
import argparse
import os
import subprocess
import sys
import tempfile
import time

MIB = 1024 * 1024
BIG = 400 * MIB
ENTRIES = 10_000


def header(tag: bytes, size: int, name: bytes) -> bytes:
    return tag.ljust(8, b"\0") + str(size).encode().ljust(20, b"\0") + name.ljust(100, b"\0")


def padded(data: bytes) -> bytes:
    return data.ljust(max(1, -(-len(data) // 128)) * 128, b"\0")


def make_big(path: str) -> None:
    piece = bytes(range(256)) * (4 * MIB // 256)
    with open(path, "wb") as out:
        out.write(header(b"file", BIG, b"big.bin"))
        for _ in range(BIG // len(piece)):
            out.write(piece)
        out.write(header(b"end", 0, b""))


def make_many(path: str) -> None:
    with open(path, "wb") as out:
        for number in range(ENTRIES):
            data = b"entry %d\n" % number * (1 + number % 40)
            out.write(header(b"file", len(data), b"f%05d.txt" % number) + padded(data))
        out.write(header(b"end", 0, b""))


# Run in a process of its own, so that its peak is its own.
CHILD = r"""
import resource, sys, vesk
archive, how = sys.argv[1], sys.argv[2]
with vesk.open(archive) as opened:
    if how == "stream":
        with opened.open("big.bin") as data:
            total = 0
            while True:
                piece = data.read(1 << 20)
                if not piece:
                    break
                total += len(piece)
    else:
        total = len(opened.read("big.bin"))
assert total == 400 << 20, total
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""


def peak_mib(archive: str, how: str) -> float:
    done = subprocess.run([sys.executable, "-c", CHILD, archive, how], capture_output=True, text=True, check=True)
    return int(done.stdout) / 1024  # ru_maxrss is in KiB on Linux


def by_name(archive: str, reverse: bool) -> float:
    import vesk

    with vesk.open(archive) as opened:
        names = opened.getnames()  # the index, outside the time
        start = time.perf_counter()
        for name in reversed(names) if reverse else names:
            opened.read(name)
        return time.perf_counter() - start


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scratch", default=None, help="folder for the two archives (default: a temporary one)")
    parser.add_argument("--rounds", type=int, default=3, help="rounds of the by-name timing; the best counts")
    options = parser.parse_args()
    with tempfile.TemporaryDirectory(dir=options.scratch) as scratch:
        big, many = os.path.join(scratch, "big.vsk"), os.path.join(scratch, "many.vsk")
        make_big(big)
        make_many(many)
        streamed, whole = peak_mib(big, "stream"), peak_mib(big, "whole")
        forward = min(by_name(many, False) for _ in range(options.rounds))
        backward = min(by_name(many, True) for _ in range(options.rounds))
    checks = [
        ("streaming a 400 MiB entry: peak %.1f MiB" % streamed, "under 48 MiB", streamed < 48),
        ("reading it whole: peak %.1f MiB" % whole, "under %.0f MiB" % (1.1 * 400 + 40), whole < 1.1 * 400 + 40),
        ("%d entries by name: %.3f s in archive order, %.3f s reversed (%.2fx)"
         % (ENTRIES, forward, backward, backward / forward), "at most 3x", backward <= 3 * forward),
    ]
    for figure, bound, kept in checks:
        print("%-72s %s %s" % (figure, bound, "ok" if kept else "MISSED"))
    return 0 if all(kept for _, _, kept in checks) else 1


if __name__ == "__main__":
    sys.exit(main())
