#!/usr/bin/env bash
# The Windows installer under wine, in a fresh prefix of its own on a virtual display:
# - a package of a lower test version installs per user into %LOCALAPPDATA%\Programs\MERIDOX
#   with its Start menu shortcut and Apps & features entry;
# - MERIDOX.exe started from there shows its window; its settings are filled and applied as
#   a shop does (tests/packaging/apply_settings.cpp), and it writes Config.ini beside itself;
# - the real package upgrades it in place and keeps Config.ini;
# - MERIDOX.exe from there answers a command file against the installed ecrsim.exe;
# - msiexec /x removes the program files, the shortcut and the entry, and leaves the data.
#   tests/packaging/msi_test.sh BUILD_WINDOWS_DIR PACKAGE.msi
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
msi=$(realpath "$2")
say() { echo "msi test: $*"; }
fail() {
  echo "msi test: FAIL: $*" >&2
  exit 1
}
# Everything on one virtual display of its own.
if [ -z "${MERIDOX_MSI_TEST_DISPLAY:-}" ]; then
  MERIDOX_MSI_TEST_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

version=$(sed -n 's/^project(meridox VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ "$(basename "$msi")" = "MERIDOX-$version-x64.msi" ] || fail "package name $(basename "$msi")"
IFS=. read -r major minor patch tweak <<<"$version"
if [ "${tweak:-0}" -gt 0 ]; then
  older=$major.$minor.$patch.$((tweak - 1))
else
  older=0.0.1
fi

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
# No .desktop files for the host from the shortcut, no Mono or Gecko prompts.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
. "$root/scripts/wine-programs.sh"
cleanup() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
start=$(date +%s)

"$root/scripts/package.sh" windows --version "$older" --out "$work" >/dev/null
old_msi=$work/MERIDOX-$older-x64.msi
[ -f "$old_msi" ] || fail "no package of the test version $older"
code_of() { msiinfo export "$1" Property | sed -n 's/^ProductCode\t\(.*\)\r\?$/\1/p' | tr -d '\r'; }
old_code=$(code_of "$old_msi")
new_code=$(code_of "$msi")
[ -n "$old_code" ] && [ "$old_code" != "$new_code" ] || fail "product codes $old_code / $new_code"
msiinfo export "$msi" Property | grep -q "^ALLUSERS" && fail "the package sets ALLUSERS: not per user"
# Word count (msiinfo says Source) 10: compressed, and no elevation needed.
msiinfo suminfo "$msi" | grep -q '^Source: 10 ' || fail "the package may ask for elevation: $(msiinfo suminfo "$msi")"
msiinfo export "$msi" Upgrade | grep -qP "^\\{[-0-9A-F]+\\}\t0\.0\.0\.0\t$version\t\t768\t\tOLDERFOUND" ||
  fail "earlier versions up to $version are not all replaced: $(msiinfo export "$msi" Upgrade)"

mkdir -p "$WINEPREFIX"
"$wine" wineboot -i >/dev/null 2>&1
wineserver -w
users=$WINEPREFIX/drive_c/users/$(id -un)
program=$users/AppData/Local/Programs/MERIDOX
shortcut="$users/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/MERIDOX.lnk"
# Apps & features: the uninstall entry of a product, as wine's registry files hold it.
entry() {
  wineserver -w
  cat "$WINEPREFIX/user.reg" "$WINEPREFIX/system.reg" |
    awk -v key="Uninstall\\\\\\\\$1]" 'index($0, key) {found = 1; next} /^\[/ {found = 0} found'
}
msiexec() {
  local status=0
  "$wine" msiexec "$@" >/dev/null 2>&1 || status=$?
  wineserver -w
  return $status
}

# Install the lower version.
msiexec /i "Z:${old_msi//\//\\}" /qn || fail "msiexec /i of $older"
for file in MERIDOX.exe meridox-cli.exe ecrsim.exe README.txt; do
  [ -f "$program/$file" ] || fail "$file is not in the per-user program folder"
done
[ -f "$shortcut" ] || fail "no Start menu shortcut"
{ strings -a "$shortcut" && strings -a -el "$shortcut"; } | grep -qiF 'AppData\Local\Programs\MERIDOX\MERIDOX.exe' ||
  fail "the shortcut does not point at MERIDOX.exe"
grep -q 'files are not signed\|not signed' "$program/README.txt" || fail "the read-me does not say the files are unsigned"
old_entry=$(entry "$old_code")
grep -q "\"DisplayVersion\"=\"$older\"" <<<"$old_entry" || fail "Apps & features entry: $old_entry"
grep -q '"Publisher"="MERIDOX"' <<<"$old_entry" || fail "no publisher MERIDOX: $old_entry"
grep -qiF "msiexec.exe /x$old_code\"" <<<"$(grep '^"UninstallString"=' <<<"$old_entry")" ||
  fail "no uninstall: $old_entry"

# First start: the window, the shop's settings, Apply writes Config.ini and restarts.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
(cd "$program" && "$wine" MERIDOX.exe >/dev/null 2>&1 &)
"$wine" "$build/tests/apply_settings.exe" 127.0.0.1 "$port" 'C:\pos\in' >"$work/apply.out" 2>&1 ||
  fail "$(cat "$work/apply.out")"
grep -q "window MERIDOX\[$version\]" "$work/apply.out" || fail "window title: $(cat "$work/apply.out")"
config=$program/Config.ini
[ -f "$config" ] || fail "Apply wrote no Config.ini beside MERIDOX.exe: $(cat "$work/apply.out")"
for line in ConnKind=1 Host=127.0.0.1 "Port=$port" 'SourceDataPath=C:\pos\in'; do
  tr -d '\r' <"$config" | grep -qxF "$line" || fail "Config.ini lacks $line"
done
wineserver -k
wineserver -w
cp "$config" "$work/Config.ini"

# Upgrade to the real package.
msiexec /i "Z:${msi//\//\\}" /qn || fail "msiexec /i of $version over $older"
cmp -s "$config" "$work/Config.ini" || fail "the upgrade changed Config.ini"
[ -z "$(entry "$old_code")" ] || fail "the $older entry is still in Apps & features"
grep -q "\"DisplayVersion\"=\"$version\"" <<<"$(entry "$new_code")" || fail "no $version entry"
[ -f "$program/MERIDOX.exe" ] && [ -f "$shortcut" ] || fail "the upgrade lost the program or the shortcut"
cli_version=$(cd "$program" && "$wine" meridox-cli.exe --version 2>&1 | tr -d '\r')
[ "$cli_version" = "meridox $version" ] || fail "meridox-cli.exe --version: $cli_version"

# The upgraded program answers a command file against the installed simulator.
(cd "$program" && "$wine" ecrsim.exe --tcp "$port" --quiet --journal 'Z:'"${work//\//\\}"'\journal.jsonl' \
  >"$work/ecrsim.out" 2>&1 &)
for _ in $(seq 1 100); do
  grep -q "listening on 127.0.0.1:$port" "$work/ecrsim.out" 2>/dev/null && break
  sleep 0.2
done
grep -q "listening on 127.0.0.1:$port" "$work/ecrsim.out" || fail "ecrsim.exe: $(cat "$work/ecrsim.out")"
(cd "$program" && "$wine" MERIDOX.exe >/dev/null 2>&1 &)
watched=$WINEPREFIX/drive_c/pos/in
[ -d "$watched" ] || fail "Apply did not make the watched folder"
printf 'SL/COLA//2/1,20/1\r\nCR/1/2,40\r\n' >"$work/r1.tmp"
mv "$work/r1.tmp" "$watched/r1.txt"
answer=
for _ in $(seq 1 300); do
  answer=$(find "$program/Answer" -name 'r1_*.Ans' 2>/dev/null | head -n 1)
  [ -n "$answer" ] && [ ! -e "$watched/r1.txt" ] && break
  sleep 0.2
done
[ -n "$answer" ] || fail "no answer file under $program/Answer"
[ "$(tr -d '\r\n' <"$answer")" = OK ] || fail "answer: $(cat "$answer")"
grep -q 'COLA\|434F4C41' "$work/journal.jsonl" || fail "the sale did not reach ecrsim.exe"
[ -d "$program/Log" ] && [ -f "$program/Jobs.journal" ] || fail "no Log folder or Jobs.journal beside MERIDOX.exe"
wineserver -k
wineserver -w

# Uninstall: program files, shortcut and entry go; the data stays.
msiexec /x "Z:${msi//\//\\}" /qn || fail "msiexec /x"
for file in MERIDOX.exe meridox-cli.exe ecrsim.exe README.txt; do
  [ ! -e "$program/$file" ] || fail "uninstall left $file"
done
[ ! -e "$shortcut" ] || fail "uninstall left the shortcut"
[ -z "$(entry "$new_code")" ] || fail "uninstall left the Apps & features entry"
cmp -s "$config" "$work/Config.ini" || fail "uninstall removed or changed Config.ini"
[ -d "$program/Log" ] && [ -f "$answer" ] && [ -f "$program/Jobs.journal" ] ||
  fail "uninstall removed the log, the answers or the journal"
say "ok in $(($(date +%s) - start)) s: $(du -k "$msi" | cut -f1) KiB; $older installed, applied, upgraded to $version, answered, uninstalled"
