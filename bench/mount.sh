#!/usr/bin/env bash
# Times vesk mount from a cold page cache, against cat reading the same
# archive whole, and weighs the serving process: a ~600 MiB archive of many
# files, and one of 200,000 entries. As root: the caches are dropped.
# Usage: bench/mount.sh; trees and archives stay in build-bench/mount.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh cmake g++ make pkg-config libfuse3-dev fuse3 python3 >/dev/null
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench --target vesk -j"$(nproc)" >/dev/null
vesk=$PWD/build-bench/vesk
scratch=$PWD/build-bench/mount
mkdir -p "$scratch/mnt"
cd "$scratch"
fusermount3 -uz mnt 2>/dev/null || true

# 19,000 files of 0 to 32 KiB in 100 folders, and 30 of 10 MiB.
if [ ! -f large.vsk ]; then
  rm -rf large && python3 - <<'PY'
import os, random
random.seed(1)
for d in range(100):
    os.makedirs(f"large/d{d:03}")
    for f in range(190):
        with open(f"large/d{d:03}/f{f:04}", "wb") as out:
            out.write(os.urandom(random.randrange(0, 32769)))
os.makedirs("large/big")
for f in range(30):
    with open(f"large/big/b{f:02}", "wb") as out:
        out.write(os.urandom(10 << 20))
PY
  "$vesk" -q pack large large.vsk
fi
# 200 folders of 999 files of a few bytes: 200,200 entries.
if [ ! -f many.vsk ]; then
  rm -rf many && python3 - <<'PY'
import os
for d in range(200):
    os.makedirs(f"many/folder-{d:03}")
    for f in range(999):
        with open(f"many/folder-{d:03}/file-{f:04}.txt", "wb") as out:
            out.write(b"%d" % f)
PY
  "$vesk" -q pack many many.vsk
fi

cold() { sync; echo 3 > /proc/sys/vm/drop_caches; }
now() { date +%s.%N; }
seconds() { python3 -c "print(f'{$2 - $1:.3f}')"; }
rss() {  # of the process serving the mount
  local pid
  pid=$(pgrep -f -n "vesk -q mount $1 mnt")
  awk '/VmRSS/ {print $2 " KiB"}' "/proc/$pid/status"
}

for archive in large.vsk many.vsk; do
  entries=$("$vesk" -q list "$archive" | wc -l)
  size=$(du -m "$archive" | cut -f1)
  cold; start=$(now); cat "$archive" >/dev/null; read_at=$(now)
  cold; start2=$(now); "$vesk" -q mount "$archive" mnt; mounted=$(now)
  echo "$archive: $size MiB, $entries entries"
  echo "  cat, cold cache:   $(seconds "$start" "$read_at") s"
  echo "  mount, cold cache: $(seconds "$start2" "$mounted") s; serving process $(rss "$archive")"
  start=$(now); walked=$(find mnt | wc -l); done_at=$(now)
  echo "  find over the mount: $walked paths in $(seconds "$start" "$done_at") s; then $(rss "$archive")"
  fusermount3 -u mnt
done
