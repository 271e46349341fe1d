#!/usr/bin/env bash
# Builds Otvetomer and runs the whole test suite: the tests, the engine
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# engine, command-line and window tests built for Windows and run under
# wine (the windows in an X server of their own), and
# short fuzzing runs. Ends with a summary of every step and PASSED or
# FAILED.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# How many compilers and tests run at once: OTVETOMER_JOBS, else CMake's own
# CMAKE_BUILD_PARALLEL_LEVEL, else one per core. Set either on a shared machine.
jobs="${OTVETOMER_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}"

summary=()
step=""
# The summary comes last, also when a step fails (set -e ends the script).
report() {
  local status=$?
  echo
  echo "== Summary"
  if [ ${#summary[@]} -gt 0 ]; then printf '  %s\n' "${summary[@]}"; fi
  if [ "$status" -eq 0 ]; then
    echo "PASSED"
  else
    echo "FAILED: $step"
  fi
}
trap report EXIT

# Runs ctest with its output kept in a log, and notes its tally line and
# the tests that failed.
run_ctest() {
  local name="$1" log="$2"
  shift 2
  local status=0
  ctest "$@" 2>&1 | tee "$log" || status=$?
  summary+=("$name: $(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1)")
  if [ "$status" -ne 0 ]; then
    while read -r line; do summary+=("    $line"); done < <(sed -n '/tests FAILED:/,$p' "$log" | grep -E '^\s+[0-9]+ - ')
  fi
  return "$status"
}

step="installing dependencies"
bash "$root/tools/deps.sh" test

step="building build/"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" -j "$jobs"
step="tests in build/"
run_ctest "build/ (all tests)" "$root/build/ctest.log" --test-dir "$root/build" --output-on-failure -j "$jobs"

step="building build-asan/"
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DOTVETOMER_SANITIZE=address,undefined -DOTVETOMER_BUILD_UI=OFF -DOTVETOMER_BUILD_BENCH=OFF
cmake --build "$root/build-asan" -j "$jobs"
step="engine tests in build-asan/"
run_ctest "build-asan/ (engine, sanitizers)" "$root/build-asan/ctest.log" \
    --test-dir "$root/build-asan" --output-on-failure -j "$jobs" -L engine

step="Windows build and tests under wine"
status=0
bash "$root/tools/build-windows.sh" test || status=$?
summary+=("build-windows/ (engine, command line and windows, wine): $(grep -E '^[0-9]+% tests passed' "$root/build-windows/ctest.log" 2>/dev/null | tail -n 1)")
[ "$status" -eq 0 ] || exit "$status"

if [ -f "$root/tools/fuzz.sh" ]; then
  step="fuzzing"
  fuzz_log="$(mktemp)"
  status=0
  bash "$root/tools/fuzz.sh" | tee "$fuzz_log" || status=$?
  while read -r line; do summary+=("fuzzing: $line"); done < <(grep -E '^fuzz_' "$fuzz_log")
  rm -f "$fuzz_log"
  [ "$status" -eq 0 ] || exit "$status"
fi
step=""
