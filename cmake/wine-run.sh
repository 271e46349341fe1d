#!/usr/bin/env bash
# Runs a cross-built .exe under wine for ctest (the cross-compiling
# emulator): wine-run.sh PREFIX program.exe [args...]. The wine prefix is
# made on first use, once, even when ctest starts many tests at a time.
set -euo pipefail
export WINEPREFIX="$1"
shift
export WINEDEBUG=-all
# No Mono, no Gecko: nothing here needs them, and asking for them hangs.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/.ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.ready" ]; then
      wineboot -i >/dev/null 2>&1
      # A crash ends the program at once with its exception code: no
      # debugger is waited for (on Windows the checker's error mode does
      # the same).
      key='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
      wine reg add "$key" /v Debugger /t REG_SZ /d no-debugger.exe /f >/dev/null 2>&1
      wine reg add "$key" /v Auto /t REG_SZ /d 1 /f >/dev/null 2>&1
      # Windows that no window manager looks after: with none in the X
      # server, wine would wait for one at every hide and move the focus
      # only when one does.
      wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
      touch "$WINEPREFIX/.ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
