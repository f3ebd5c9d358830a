#!/usr/bin/env bash
# Names between Linux and the home platform: a tree packed by the Linux
# tool is extracted by vesk.exe under Wine, and one packed by vesk.exe is
# extracted on Linux; each side sees the names in its own form (UTF-8 on
# Linux, whose names Wine maps to Unicode). A CP932 archive extracts with
# its names through vesk.exe's wide-character path although Wine's ANSI
# code page is 1252.
# usage: charsets_wine.sh LINUX_VESK VESK_EXE [EMULATOR]
set -euo pipefail
linux=$1 exe=$2 emulator=${3:-/usr/lib/wine/wine}
scratch=$(mktemp -d)
trap 'timeout 60 /usr/lib/wine/wineserver -w; rm -rf "$scratch"' EXIT
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all LC_ALL=C.UTF-8 LANG=en_US.UTF-8
windows() { echo "Z:${1//\//\\}"; }
wine_vesk() { timeout 300 "$emulator" "$exe" "$@" </dev/null; }
wrong=0
check() { if ! eval "$1"; then echo "FAILED: $1"; wrong=1; fi; }

song="Grüße aus Köln – Teil 1.mp3"
mkdir -p "$scratch/linux/Übungen"
echo -n tune >"$scratch/linux/Übungen/$song"
echo -n euro >"$scratch/linux/€uro.txt"

# Linux to Windows.
"$linux" -q pack "$scratch/linux" "$scratch/linux.vsk"
check 'grep -qa "$(printf "\\xdcbungen\\\\\\\\Gr\\xfc\\xdfe aus K\\xf6ln \\x96 Teil 1.mp3")" "$scratch/linux.vsk"'
wine_vesk -q extract "$(windows "$scratch/linux.vsk")" "$(windows "$scratch/from-linux")"
check 'diff -r "$scratch/linux" "$scratch/from-linux"'

# Windows to Linux: vesk.exe writes its ANSI code page, 1252 here.
wine_vesk -q pack "$(windows "$scratch/linux")" "$(windows "$scratch/windows.vsk")"
check 'cmp <(sort <("$linux" list "$scratch/windows.vsk")) <(sort <("$linux" list "$scratch/linux.vsk"))'
"$linux" -q extract "$scratch/windows.vsk" "$scratch/from-windows"
check 'diff -r "$scratch/linux" "$scratch/from-windows"'

# A Japanese archive on a Windows whose ANSI code page has no such names.
mkdir -p "$scratch/japan/日本"
echo -n hyo >"$scratch/japan/日本/表.mp3"
"$linux" -q --charset=CP932 pack "$scratch/japan" "$scratch/japan.vsk"
wine_vesk -q --charset=CP932 extract "$(windows "$scratch/japan.vsk")" "$(windows "$scratch/from-japan")"
check 'diff -r "$scratch/japan" "$scratch/from-japan"'
wine_vesk -q --charset=CP932 pack "$(windows "$scratch/japan")" "$(windows "$scratch/japan-windows.vsk")"
check 'cmp "$scratch/japan.vsk" "$scratch/japan-windows.vsk"'
# In 1252 the same names have no form: left out and named, the rest kept.
status=0
wine_vesk -q pack "$(windows "$scratch/japan")" "$(windows "$scratch/ansi.vsk")" 2>"$scratch/err" || status=$?
check '[ "$status" = 1 ] && grep -q "no form in the ANSI code page" "$scratch/err"'

[ $wrong = 0 ] && echo "charsets: names kept both ways under Wine"
exit $wrong
