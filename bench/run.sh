#!/usr/bin/env bash
# Builds vesk optimised and times it against tar, bsdtar, cpio, cp -r and
# the floor probe.
# Usage: bench/run.sh [--quick] [--rounds N] [--trees T,..] [--conditions warm,cold];
# trees stay in build-bench/scratch, the chart goes to build-bench/speed.svg.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh cmake g++ make tar coreutils python3 libarchive-tools cpio findutils python3-matplotlib >/dev/null
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench --target vesk -j"$(nproc)" >/dev/null
cc -O2 -Wall -Wextra -Werror -o build-bench/measure bench/measure.c
cc -O2 -Wall -Wextra -Werror -pthread -o build-bench/probe bench/probe.c
exec /usr/bin/python3 bench/bench.py --vesk build-bench/vesk --measure build-bench/measure --probe build-bench/probe \
  --scratch build-bench/scratch --chart build-bench/speed.svg "$@"
