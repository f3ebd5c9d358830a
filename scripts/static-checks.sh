#!/usr/bin/env bash
# clang-tidy and cppcheck over the library's sources and the mount's FUSE side;
# any finding fails.
# Needs build/compile_commands.json (the Linux build writes it); the
# *_portable.cc files, which that build leaves out, take their neighbours' flags.
set -euo pipefail
cd "$(dirname "$0")/.."
sources=(archive/*.cc entry/archive_entry.cc entry/callback_file.cc entry/folder_number.cc entry/handed_out.cc
  entry/handles.cc entry/open_reader.cc entry/open_writer.cc entry/reader_entry.cc entry/sound_extract.cc
  entry/writer_entry.cc
  entry/load_entry_posix.cc platform/stream_files.cc platform/*_posix.cc platform/*_linux.cc platform/*_portable.cc
  platform/mount_fuse.cc)
clang-tidy -p build --quiet "${sources[@]}" 2>/dev/null
cppcheck --enable=warning,performance,portability --inline-suppr --error-exitcode=1 \
  --std=c++17 --quiet -I include -I archive -I entry -I platform "${sources[@]}"
echo "clang-tidy and cppcheck: no findings"
