#!/usr/bin/env bash
# Builds Otvetomer and runs the whole test suite: the tests, the engine
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# engine and command-line tests built for Windows under wine, and short
# fuzzing runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
bash "$root/tools/deps.sh" test

cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" -j "$jobs"
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DOTVETOMER_SANITIZE=address,undefined -DOTVETOMER_BUILD_UI=OFF -DOTVETOMER_BUILD_BENCH=OFF
cmake --build "$root/build-asan" -j "$jobs"
ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" -L engine

# The engine and the command line again, cross-built for Windows and run
# under wine.
bash "$root/tools/build-windows.sh" test

if [ -f "$root/tools/fuzz.sh" ]; then
  bash "$root/tools/fuzz.sh"
fi
