#!/usr/bin/env bash
# Links planted in a destination from the Linux side, which Wine shows as
# reparse points (a link to a folder) or as the file itself (a hard link):
# vesk.exe must write through none of them.
# usage: planted_links_wine.sh EMULATOR VESK_EXE SCRATCH
set -euo pipefail
emulator=$1 vesk=$2 scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch/outside" "$scratch/dest"
cd "$scratch"
echo -n victim >outside/victim.txt
echo -n hard >outside/h
ln -s ../outside dest/sub      # in the middle of a stored path: refused
ln -s ../outside dest/folder   # where a stored folder belongs: replaced where Wine can
ln outside/h dest/h            # a hard link: replaced by a new file
/usr/bin/python3 - a.vsk <<'PY'
import sys
def header(tag, size=b"", name=b""):
    record = bytearray(128)
    record[0:len(tag)], record[8:8 + len(size)], record[28:28 + len(name)] = tag, size, name
    return bytes(record)
def file(name, content):
    return header(b"file", str(len(content)).encode(), name) + content + b"\0" * (-len(content) % 128 or (128 if not content else 0))
with open(sys.argv[1], "wb") as out:
    out.write(file(b"sub\\planted.txt", b"planted") + header(b"ordner", name=b"sub\\made")
              + file(b"h", b"new h") + header(b"ordner", name=b"folder")
              + file(b"folder\\inside.txt", b"inside") + file(b"kept", b"kept") + header(b"end"))
PY
windows() { echo "Z:${1//\//\\}"; }
status=0
timeout 120 "$emulator" "$vesk" -q extract "$(windows "$scratch/a.vsk")" "$(windows "$scratch/dest")" \
  </dev/null || status=$?
wrong=0
check() { if ! eval "$1"; then echo "FAILED: $1"; wrong=1; fi; }
check '[ "$status" = 1 ]'
check '[ "$(ls outside | tr "\n" " ")" = "h victim.txt " ]'
check '[ "$(cat outside/victim.txt)" = victim ] && [ "$(cat outside/h)" = hard ]'
check '[ -L dest/sub ] && [ "$(cat dest/kept)" = kept ]'
# Wine can't remove a link it shows as a folder: then the link stays and
# what would go inside is refused.
check '[ -L dest/folder ] || [ "$(cat dest/folder/inside.txt)" = inside ]'
check '[ "$(cat dest/h)" = "new h" ] && [ "$(stat -c %h dest/h)" = 1 ]'
[ $wrong = 0 ] && echo "planted links: nothing written through"
exit $wrong
