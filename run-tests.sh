#!/usr/bin/env bash
# Builds everything and runs every test: Vesk.dll for 32-bit Windows (the
# home platform) and 64-bit Windows, each with the suite and the lifecycle
# host under Wine and its zip checked; the static checks; the suite under
# ASan and UBSan, and under TSan; a minute of fuzzing; the Linux library
# with the suite, the C hosts and the tool, and the suite again without
# Linux's own calls (VESK_PORTABLE_POSIX); names and whole archives
# between the Linux tool and vesk.exe; last the Debian packages, installed,
# used and purged. Safe on a fresh machine.
set -euo pipefail
cd "$(dirname "$0")"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  apt-get update
fi
scripts/ensure-packages.sh cmake g++ make libgtest-dev googletest \
  g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 wine64 wine32:i386 python3-pefile \
  clang libfuzzer-14-dev libclang-rt-14-dev clang-tidy cppcheck libfuse3-dev fuse3 \
  dpkg-dev lintian man-db pkg-config python3-pytest
jobs=$(nproc)
export WINEDEBUG=-all
# Prepare Wine's prefix once, before tests start wine side by side.
timeout 600 /usr/lib/wine/wine64 wineboot -i </dev/null >/dev/null 2>&1 || true

windows_suite() {  # architecture
  local build=build-win-$1
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-$1.cmake" -DVESK_BUILD_TESTS=ON
  cmake --build "$build" -j"$jobs"
  /usr/bin/python3 tests/check_dll.py "$build/Vesk.dll" "$1"
  ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 600 </dev/null
  (cd "$build" && rm -f ./*.zip && cpack -G ZIP >/dev/null)
  /usr/bin/python3 tests/check_windows_zip.py "$build"/vesk-*-"$1"-windows.zip
}

# The home platform: 32-bit Wine needs a kernel that runs 32-bit programs.
wine32=no
if timeout 60 /usr/lib/wine/wine --version </dev/null >/dev/null 2>&1; then
  wine32=yes
  windows_suite i686
else
  echo "This kernel runs no 32-bit program: the 32-bit DLL's suite is left out."
  cmake -S . -B build-win-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DVESK_BUILD_TESTS=OFF
  cmake --build build-win-i686 -j"$jobs"
  /usr/bin/python3 tests/check_dll.py build-win-i686/Vesk.dll i686
fi
windows_suite x86_64

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_BUILD_TESTS=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
scripts/static-checks.sh

cmake -S . -B build-asan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVESK_SANITIZE=ON
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs" </dev/null

# The tool's extraction threads, and everything else, under ThreadSanitizer.
cmake -S . -B build-tsan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVESK_SANITIZE_THREADS=ON
cmake --build build-tsan -j"$jobs"
ctest --test-dir build-tsan --output-on-failure -j"$jobs" </dev/null

scripts/fuzz.sh 60

cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" </dev/null

# The same suite without Linux's own calls: the path the POSIX layer
# takes on other systems.
cmake -S . -B build-portable -DVESK_BUILD_TESTS=ON -DVESK_PORTABLE_POSIX=ON
cmake --build build-portable -j"$jobs"
ctest --test-dir build-portable --output-on-failure -j"$jobs" </dev/null

# Names both ways between the Linux tool and the 32-bit vesk.exe, and its
# archives replaced only when whole.
if [ "$wine32" = yes ]; then
  tests/charsets_wine.sh build/vesk build-win-i686/vesk.exe
  tests/whole_archives_wine.sh build/vesk build-win-i686/vesk.exe
fi

tests/package_test.sh
