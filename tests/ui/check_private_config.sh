#!/usr/bin/env bash
# Runs widget test programs with a scratch folder as the user's home and no
# XDG folders set, as on a desktop where they default to ~/.config and the
# like; afterwards the home must hold nothing: every test program keeps
# Qt's settings, caches and runtime files in folders of its own.
# Usage: check_private_config.sh SCRATCH_HOME TEST_PROGRAM...
set -euo pipefail
home="$1"
shift
rm -rf "$home"
mkdir -p "$home"
for program in "$@"; do
  env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_RUNTIME_DIR \
      HOME="$home" QT_QPA_PLATFORM=offscreen "$program" >"$home.log" 2>&1 ||
    { cat "$home.log"; echo "FAIL: $program failed"; exit 1; }
done
left="$(find "$home" -mindepth 1)"
if [ -n "$left" ]; then
  echo "FAIL: the tests wrote into the home folder:"
  echo "$left"
  exit 1
fi
rm -rf "$home" "$home.log"
