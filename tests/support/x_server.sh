#!/usr/bin/env bash
# The X server of the window tests, on Linux and under wine: Xvfb, on a
# display number it picks itself, so that parallel runs do not clash.
#   x_server.sh                   becomes the server and prints its display
#                                 number on standard output (for a test that
#                                 starts and ends servers itself)
#   x_server.sh COMMAND...        runs COMMAND with DISPLAY set to a server
#                                 of its own, which it ends afterwards
#   x_server.sh --or-display COMMAND...
#                                 the same, but on the server DISPLAY names
#                                 where it names one: all wine programs of
#                                 one wine server must share one X server
#                                 (wine's desktop process keeps the first)
set -euo pipefail
server=(Xvfb -screen 0 1024x768x24 -nolisten tcp)
[ $# -gt 0 ] || exec "${server[@]}" -displayfd 1
if [ "$1" = --or-display ]; then
  shift
  [ -z "${DISPLAY:-}" ] || exec "$@"
fi
number="$(mktemp)"
"${server[@]}" -displayfd 3 3>"$number" 2>/dev/null &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -f "$number"' EXIT
for _ in $(seq 100); do
  [ -s "$number" ] && break
  sleep 0.1
done
[ -s "$number" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$number")"
"$@"
