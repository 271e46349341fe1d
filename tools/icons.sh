#!/usr/bin/env bash
# Renders the program's icon, ui/icons/otvetomer.svg, into the PNG sizes
# that are committed beside it. Run it after changing the SVG; the build
# itself only copies the files. Needs rsvg-convert (installed if missing).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if ! command -v rsvg-convert >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get install -y -q --no-install-recommends librsvg2-bin
fi
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" -o "$root/ui/icons/${size}x${size}.png" "$root/ui/icons/otvetomer.svg"
done
# The Windows program's icon: the same pictures in one .ico.
python3 "$root/tools/make_ico.py" "$root/win32/otvetomer.ico" \
        "$root/ui/icons/"{16x16,24x24,32x32,48x48,64x64,256x256}.png
