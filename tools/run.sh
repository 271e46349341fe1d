#!/usr/bin/env bash
# Builds Otvetomer and starts it in the sample tests folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/deps.sh" run
cmake -S "$root" -B "$root/build-run" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DOTVETOMER_BUILD_TESTS=OFF -DOTVETOMER_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build-run"
cd "$root/build-run/examples/sum"
exec "$root/build-run/ui/otvetomer"
