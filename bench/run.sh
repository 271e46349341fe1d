#!/usr/bin/env bash
# Builds the benchmark (Release, no tests) and prints its table.
# Usage: bash bench/run.sh [otvetomer_bench options, e.g. --dir FOLDER]
# Environment: OTVETOMER_BENCH_BUILD (build folder, default build-bench).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${OTVETOMER_BENCH_BUILD:-$root/build-bench}"
bash "$root/tools/deps.sh" run
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DOTVETOMER_BUILD_UI=ON -DOTVETOMER_BUILD_TESTS=OFF -DOTVETOMER_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "${OTVETOMER_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}" --target otvetomer_bench >/dev/null
exec "$build/bench/otvetomer_bench" "$@"
