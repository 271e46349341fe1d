#!/usr/bin/env bash
# Builds Otvetomer and starts it in the sample tests folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/deps.sh" run
cmake -S "$root" -B "$root/build-run" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DOTVETOMER_BUILD_TESTS=OFF -DOTVETOMER_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build-run"
# The sample problem's tests and its two solutions, sum_correct and
# sum_wrong, copied there by the build: the checker starts with that folder
# as its tests folder, and the upper "Обзор..." shows both solutions.
cd "$root/build-run/examples/sum"
echo "Tests folder: $PWD (solutions: sum_correct, sum_wrong)"
exec "$root/build-run/ui/otvetomer"
