#!/usr/bin/env bash
# Builds the Debian package of a build folder with cpack, unpacks it into a
# scratch folder and checks what it holds: its control fields, the files
# under /usr and nowhere else, the desktop entry, the AppStream metadata,
# the icon sizes, the man pages, programs that run, and lintian's verdict.
# Usage: check_deb.sh BUILD_DIR SCRATCH_DIR VERSION APP_ID SOURCE_DIR
set -euo pipefail
build="$1" scratch="$2" version="$3" app_id="$4" source="$5"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$scratch"
mkdir -p "$scratch"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; echo "FAIL: cpack"; exit 1; }
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: not one .deb: ${debs[*]}"; exit 1; }
deb="${debs[0]}"

# --- control fields ---------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = otvetomer ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
depends="$(field Depends)"
names=()
IFS=',' read -ra entries <<<"$depends"
for entry in "${entries[@]}"; do
  names+=("$(sed -E 's/^ *([^ (|]+).*/\1/' <<<"$entry")")
done
# Computed from the programs' libraries, plus Qt's translations.
for wanted in libc6 libstdc++6 libqt6core6 libqt6widgets6 qt6-translations-l10n; do
  printf '%s\n' "${names[@]}" | grep -qxF "$wanted" || fail "Depends lacks $wanted: $depends"
done
# Installable here: every package it depends on is installed.
for name in "${names[@]}"; do
  dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" ||
    fail "dependency $name is not installed on this system"
done

# --- the files ----------------------------------------------------------------
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
outside="$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)"
[ -z "$outside" ] || fail "files outside /usr: $outside"

expected=(
  usr/bin/otvetomer
  usr/bin/otvetomer-cli
  usr/share/applications/otvetomer.desktop
  "usr/share/metainfo/$app_id.metainfo.xml"
  usr/share/icons/hicolor/scalable/apps/otvetomer.svg
  usr/share/man/man1/otvetomer.1.gz
  usr/share/man/man1/otvetomer-cli.1.gz
  usr/share/doc/otvetomer/copyright
  usr/share/doc/otvetomer/changelog.gz
)
sizes=(16 22 24 32 48 64 128 256)
for size in "${sizes[@]}"; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/otvetomer.png")
done
for path in "${expected[@]}"; do
  [ -f "$root/$path" ] || fail "missing /$path"
done
for program in otvetomer otvetomer-cli; do
  [ -x "$root/usr/bin/$program" ] || fail "/usr/bin/$program is not executable"
done

# Each PNG is the size its folder names: width and height from the header.
for size in "${sizes[@]}"; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/otvetomer.png"
  [ -f "$png" ] || continue
  signature="$(od -An -tx1 -N8 "$png" | tr -d ' \n')"
  [ "$signature" = 89504e470d0a1a0a ] || fail "${size}x${size} icon is no PNG"
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$width $height" = "$size $size" ] || fail "${size}x${size} icon is $width x $height"
done
grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/otvetomer.svg" || fail "the scalable icon is no SVG"

# --- desktop entry and metadata ---------------------------------------------
entry="$root/usr/share/applications/otvetomer.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate refuses the entry"
# An English name by default, the Russian one for Russian desktops; the
# version belongs to the package, not to the name in a menu.
grep -qx "Name=Otvetomer" "$entry" || fail "the entry's default name is not 'Otvetomer'"
grep -qx "Name\[ru\]=Ответомер" "$entry" || fail "the entry's Russian name is not 'Ответомер'"
grep -E '^Name(\[[^]]*\])?=.*[0-9]' "$entry" && fail "a name of the entry holds a version"
grep -qE '^Keywords=.+;$' "$entry" || fail "the entry has no Keywords"
# One main category of the desktop menu, no more.
main_categories="$(sed -n 's/^Categories=//p' "$entry" | tr ';' '\n' |
  grep -cxE 'AudioVideo|Audio|Video|Development|Education|Game|Graphics|Network|Office|Science|Settings|System|Utility')" || true
[ "$main_categories" = 1 ] || fail "the entry has $main_categories main categories: $(grep '^Categories=' "$entry")"
grep -qx "Exec=otvetomer" "$entry" || fail "the entry does not start otvetomer"
grep -qx "Icon=otvetomer" "$entry" || fail "the entry does not name the icon"
metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refuses the metadata"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metadata does not name release $version"
grep -q "<project_license>MIT</project_license>" "$metainfo" || fail "the metadata does not name the MIT licence"
grep -q "<launchable type=\"desktop-id\">otvetomer.desktop</launchable>" "$metainfo" ||
  fail "the metadata does not point at the desktop entry"

# --- man pages --------------------------------------------------------------
for page in otvetomer otvetomer-cli; do
  gz="$root/usr/share/man/man1/$page.1.gz"
  [ -f "$gz" ] || continue
  gzip -t "$gz" || fail "$page.1.gz is not gzip"
  first="$(gzip -dc "$gz" | head -n 1)"
  upper="$(tr '[:lower:]' '[:upper:]' <<<"$page")"
  [[ "$first" == ".TH $upper 1 "*"Otvetomer $version"* ]] || fail "$page.1 starts with: $first"
  for section in ENVIRONMENT FILES; do
    gzip -dc "$gz" | grep -qx "\.SH $section" || fail "$page.1 has no $section section"
  done
done

# --- the programs run -------------------------------------------------------
for program in otvetomer otvetomer-cli; do
  out="$("$root/usr/bin/$program" --version)" || fail "$program --version failed"
  [ "$(head -n 1 <<<"$out")" = "$program (Ответомер) $version" ] || fail "$program --version says '$out'"
done
ldd "$root/usr/bin/otvetomer" | grep -q "not found" && fail "otvetomer lacks a library"

# --- Debian's own checks -----------------------------------------------------
# lintian reads the package as Debian reads its own: the copyright file,
# the changelog, the maintainer's address, hardening, stripping, the
# desktop entry. No error and no warning; its notes are shown.
if lintian --pedantic --info --display-info --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1; then
  grep -v '^running with root privileges' "$scratch/lintian.log" || true
else
  cat "$scratch/lintian.log"
  fail "lintian finds errors or warnings"
fi
# Only notes to lintian, but promised all the same: built with Debian's
# hardening flags, stripped as Debian strips, an entry with keywords.
grep -E '^I: .*(hardening-no-|binary-has-unneeded-section|desktop-entry-lacks-keywords)' "$scratch/lintian.log" &&
  fail "lintian finds the package built or stripped otherwise than Debian's own"
# The copyright file holds the licence of LICENSE, under its own holder.
copyright="$root/usr/share/doc/otvetomer/copyright"
holder="$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")"
[ -n "$holder" ] || fail "LICENSE has no copyright line"
grep -qxF "Copyright: $holder" "$copyright" || fail "the copyright file does not name '$holder'"
grep -qx "License: Expat" "$copyright" || fail "the copyright file does not give the MIT (Expat) licence"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) of $deb failed"
  exit 1
fi
echo "$deb: all checks passed"
