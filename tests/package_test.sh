#!/usr/bin/env bash
# The Debian packages as people get them: made by cpack, checked by lintian,
# installed with dpkg, used from C through pkg-config, from CMake through
# find_package(Vesk), from Python through ctypes and import vesk, and from the shell (vesk,
# man vesk), then purged without a trace. Needs root, as dpkg does.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-deb
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr -DVESK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^project(Vesk VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
debs=("$build/libvesk1_${version}_amd64.deb" "$build/libvesk-dev_${version}_amd64.deb" "$build/vesk_${version}_amd64.deb"
  "$build/python3-vesk_${version}_all.deb")
lintian --fail-on error "${debs[@]}" >"$build/lintian.txt" 2>&1 || { cat "$build/lintian.txt"; exit 1; }

scratch=$(mktemp -d)
packages=(python3-vesk vesk libvesk-dev libvesk1)
trap 'dpkg --purge "${packages[@]}" >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
dpkg -i "${debs[@]}" >/dev/null
installed=$(dpkg -L "${packages[@]}")

mkdir -p "$scratch/tree/sub" "$scratch/out" "$scratch/cmake-out"
echo tune >"$scratch/tree/sub/a.mp3"
echo notes >"$scratch/tree/notes.txt"
# shellcheck disable=SC2046
cc -Wall -Wextra -Werror tests/pkg_config_host.c $(pkg-config --cflags --libs vesk) -o "$scratch/pkg_config_host"
TMPDIR=$scratch "$scratch/pkg_config_host" "$scratch/tree/" "$scratch/c.vsk" "$scratch/out/" >/dev/null
cmp "$scratch/tree/sub/a.mp3" "$scratch/out/sub/a.mp3"
test ! -e "$scratch/out/notes.txt"

cmake -S tests/consumer -B "$scratch/consumer" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
TMPDIR=$scratch "$scratch/consumer/consumer" "$scratch/tree/" "$scratch/cmake.vsk" "$scratch/cmake-out/" >/dev/null
cmp "$scratch/tree/sub/a.mp3" "$scratch/cmake-out/sub/a.mp3"

test "$(vesk --version)" = "$version"
MANWIDTH=80 man vesk >"$scratch/manual.txt" 2>/dev/null
grep -q 'ARCHIVE FORMAT' "$scratch/manual.txt"
mkdir "$scratch/python"
/usr/bin/python3 tests/ctypes_host.py "$scratch/python" >/dev/null
# import vesk: the installed module, over the installed library.
module=/usr/lib/python3/dist-packages/vesk
# Every file of the module, _version.py made from its template.
for file in python/vesk/*.py python/vesk/*.py.in; do
  name=$(basename "${file%.in}")
  grep -qx "$module/$name" <<<"$installed" || { echo "not installed: $module/$name"; exit 1; }
done
test "$(cd "$scratch" && /usr/bin/python3 -c 'import vesk; print(vesk.__file__, vesk.__version__)')" = \
  "$module/__init__.py $version"
(cd "$scratch" && VESK_VERSION=$version /usr/bin/python3 -m pytest -q -p no:cacheprovider "$OLDPWD/tests/python" >/dev/null)

dpkg --purge "${packages[@]}" >/dev/null
left=0
while read -r path; do
  if [ -e "$path" ] && [ ! -d "$path" ]; then echo "left behind: $path"; left=1; fi
done <<<"$installed"
[ "$left" = 0 ]
if [ -e "$module" ]; then echo "left behind: $module"; exit 1; fi
echo "packages: built, lintian-clean, installed, used from C, CMake, Python (ctypes and import vesk) and the shell, purged"
