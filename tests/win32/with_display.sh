#!/usr/bin/env bash
# Runs a command with an X server: the one DISPLAY names, else one of its
# own (Xvfb, on a display number it picks itself), which it ends
# afterwards: with_display.sh COMMAND... All wine programs of one wine
# server must share one X server (wine's desktop process keeps the first
# one), so tools/build-windows.sh starts one for the whole test run.
set -euo pipefail
[ -z "${DISPLAY:-}" ] || exec "$@"
number="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$number"' EXIT
for _ in $(seq 100); do
  [ -s "$number" ] && break
  sleep 0.1
done
[ -s "$number" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$number")"
"$@"
