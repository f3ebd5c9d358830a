#!/usr/bin/env bash
# The home platform's vesk.exe under Wine: an archive is replaced only by a
# whole one, a failed pack leaves it byte for byte with nothing beside it,
# archive data passes unchanged through pipes both ways, and a file cut
# short in extraction is removed.
# usage: whole_archives_wine.sh LINUX_VESK VESK_EXE [EMULATOR]
set -euo pipefail
linux=$1 exe=$2 emulator=${3:-/usr/lib/wine/wine}
scratch=$(mktemp -d)
trap 'timeout 60 /usr/lib/wine/wineserver -w; rm -rf "$scratch"' EXIT
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all LC_ALL=C.UTF-8
windows() { echo "Z:${1//\//\\}"; }
wine_vesk() { timeout 300 "$emulator" "$exe" "$@"; }
wrong=0
check() { if ! eval "$1"; then echo "FAILED: $1"; wrong=1; fi; }
nothing_unfinished() { ! ls "$scratch" | grep -q unfinished; }

mkdir -p "$scratch/src/music"
# Bytes a text mode would change: line ends, Ctrl-Z, a lone CR.
printf 'line\nend\032\r.' >"$scratch/src/music/a.mp3"
echo -n "read me" >"$scratch/src/readme.txt"
keep=$(windows "$scratch/keep.vsk")

wine_vesk -q pack "$(windows "$scratch/src")" "$keep" </dev/null
cp "$scratch/keep.vsk" "$scratch/previous.vsk"
status=0
wine_vesk -q pack "$(windows "$scratch/no-such-folder")" "$keep" </dev/null 2>"$scratch/err" || status=$?
check '[ "$status" = 1 ] && cmp "$scratch/keep.vsk" "$scratch/previous.vsk" && nothing_unfinished'

echo -n "new" >"$scratch/src/new.txt"
wine_vesk -q pack "$(windows "$scratch/src")" "$keep" </dev/null
check '"$linux" list "$scratch/keep.vsk" | grep -q "new.txt" && nothing_unfinished'

# Inside its own tree, neither the archive nor its new file is packed.
for round in 1 2; do wine_vesk -q pack "$(windows "$scratch/src")" "$(windows "$scratch/src/self.vsk")" </dev/null; done
check '! "$linux" list "$scratch/src/self.vsk" | grep -q -e self.vsk -e unfinished'
rm "$scratch/src/self.vsk"

# Standard output and input carry archive data byte for byte.
wine_vesk -q pack "$(windows "$scratch/src")" - </dev/null >"$scratch/piped.vsk"
check 'cmp <(sort <("$linux" list "$scratch/piped.vsk")) <(sort <("$linux" list "$scratch/keep.vsk"))'
check '"$linux" test -q "$scratch/piped.vsk"'
"$linux" -q pack "$scratch/src" - | wine_vesk -q extract - "$(windows "$scratch/out")"
check 'diff -r "$scratch/src" "$scratch/out"'

# A cut archive: the file it cuts short is removed.
{ printf 'file\0\0\0\0'; printf '1000'; head -c 16 /dev/zero; printf 'big.bin'; head -c 93 /dev/zero
  head -c 128 /dev/zero | tr '\0' b; } >"$scratch/cut.vsk"
status=0
wine_vesk -q extract "$(windows "$scratch/cut.vsk")" "$(windows "$scratch/cut")" </dev/null 2>"$scratch/err" || status=$?
check '[ "$status" = 1 ] && grep -q "removed" "$scratch/err" && [ -d "$scratch/cut" ] && [ ! -e "$scratch/cut/big.bin" ]'

[ $wrong = 0 ] && echo "whole archives: kept, replaced and piped under Wine"
exit $wrong
