#!/usr/bin/env bash
# Cross-builds the engine, otvetomer-cli, the windowed otvetomer.exe and
# their tests for 64-bit Windows into build-windows/ (installs what is
# missing), and packs build-windows/otvetomer-windows.zip. With "test",
# then runs the tests under wine in a wine prefix made fresh inside
# build-windows/, with one X server (Xvfb) for the windows of the run.
# Usage: tools/build-windows.sh [test]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-windows"
# How many compilers and tests run at once: OTVETOMER_JOBS, else CMake's own
# CMAKE_BUILD_PARALLEL_LEVEL, else one per core. Set either on a shared machine.
jobs="${OTVETOMER_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}"
if [ -z "${OTVETOMER_TESTS_IN_X_SERVER:-}" ]; then
  bash "$root/tools/deps.sh" windows

  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake"
  cmake --build "$build" -j "$jobs"
  [ "${1:-}" = test ] || exit 0
  # The tests run in this script again, inside one X server of their own.
  OTVETOMER_TESTS_IN_X_SERVER=1 exec bash "$root/tests/support/x_server.sh" bash "$0" "$@"
fi

# Every .exe runs through cmake/wine-run.sh, which makes the prefix on first
# use. One wine server serves the whole run instead of one per test, and
# is ended at the end whatever happens.
export WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all
rm -rf "$WINEPREFIX" "$WINEPREFIX.lock"
mkdir -p "$WINEPREFIX"
trap 'wineserver -k 2>/dev/null || true' EXIT
wineserver -p
# The prefix is made and its services started before the tests begin.
"$root/cmake/wine-run.sh" "$WINEPREFIX" cmd /c exit
# Under a full load wine now and then hangs in starting a process (seen
# about once in ten runs of the suite; never the same test): a test that
# fails is run once more, and the log shows it.
ctest --test-dir "$build" --output-on-failure -j "$jobs" --repeat until-pass:2 2>&1 | tee "$build/ctest.log"
