#!/usr/bin/env bash
# Builds the installers from the source tree: the Debian package (dpkg-deb) from the release
# flavour and the Windows MSI (wixl) from the windows flavour, into build/packages.
#   scripts/package.sh linux|windows|all [--out DIR] [--version V]
# The version is the programs' own (project() in CMakeLists.txt). --version gives the package
# another one, with the same programs inside: the tests build a lower version with it to
# check upgrades.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
usage() {
  echo "usage: package.sh linux|windows|all [--out DIR] [--version V]" >&2
  exit 2
}
what=${1:-all}
[ $# -gt 0 ] && shift
out=$root/build/packages
version=
while [ $# -gt 0 ]; do
  case "$1" in
    --out) [ $# -ge 2 ] || usage; out=$2; shift 2 ;;
    --version) [ $# -ge 2 ] || usage; version=$2; shift 2 ;;
    *) usage ;;
  esac
done
case "$what" in linux|windows|all) ;; *) usage ;; esac
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The version the build took from project(), read back from the header it generated.
built_version() {
  sed -n 's/^#define MERIDOX_VERSION_TEXT "\(.*\)"$/\1/p' "$1/generated/meridox_version.h"
}

# A man page from a program's --help text, kept as written (no fill), options' dashes as
# real minus signs so that they can be copied.
man_page() {
  local name=$1 summary=$2 help=$3 version=$4 see=$5
  {
    printf '.TH %s 1 "" "%s %s" "User Commands"\n' "${name^^}" "$name" "$version"
    printf '.SH NAME\n%s \\- %s\n.SH DESCRIPTION\n.nf\n' "$name" "$summary"
    printf '%s\n' "$help" | sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
    printf '.fi\n.SH SEE ALSO\n%s\n' "$see"
  } | gzip -9n
}

package_linux() {
  local build=$root/build/release
  "$root/scripts/build.sh" release "$build" meridox_cli ecrsim
  local v=${version:-$(built_version "$build")}
  local pkg=$work/deb
  install -d -m 0755 "$pkg" "$pkg/DEBIAN" "$pkg/usr/bin" "$pkg/lib/systemd/system" \
    "$pkg/usr/share/meridox" "$pkg/usr/share/man/man1"
  install -m 0755 "$build/bin/meridox" "$build/bin/ecrsim" "$pkg/usr/bin/"
  strip --remove-section=.comment --remove-section=.note "$pkg/usr/bin/meridox" "$pkg/usr/bin/ecrsim"
  install -m 0644 "$root/packaging/linux/meridox.service" "$pkg/lib/systemd/system/"
  install -m 0644 "$root/packaging/linux/Config.ini" "$pkg/usr/share/meridox/"
  man_page meridox "bridge between POS command files and Greek fiscal cash registers" \
    "$("$build/bin/meridox" --help)" "$v" "ecrsim(1)" >"$pkg/usr/share/man/man1/meridox.1.gz"
  man_page ecrsim "simulated fiscal cash register for trials and tests" \
    "$("$build/bin/ecrsim" --help)" "$v" "meridox(1)" >"$pkg/usr/share/man/man1/ecrsim.1.gz"
  chmod 0644 "$pkg/usr/share/man/man1/"*.gz

  # The libraries the programs link, as Debian names them (expected: libc6, libgcc-s1,
  # libstdc++6); adduser for the maintainer scripts.
  mkdir -p "$work/shlibs/debian"
  printf 'Source: meridox\n\nPackage: meridox\nArchitecture: amd64\n' >"$work/shlibs/debian/control"
  local shlibs
  shlibs=$(cd "$work/shlibs" &&
    dpkg-shlibdeps -O "$pkg/usr/bin/meridox" "$pkg/usr/bin/ecrsim" 2>"$work/shlibs.err") || {
    cat "$work/shlibs.err" >&2
    exit 1
  }
  local depends
  depends="$(printf '%s\n' "$shlibs" | sed -n 's/^shlibs:Depends=//p'), adduser"
  local size
  size=$(du -sk --exclude=DEBIAN "$pkg" | cut -f1)
  sed -e "s/@VERSION@/$v/" -e "s/@INSTALLED_SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
    "$root/packaging/linux/debian/control.in" >"$pkg/DEBIAN/control"
  install -m 0755 "$root/packaging/linux/debian/postinst" "$root/packaging/linux/debian/prerm" \
    "$root/packaging/linux/debian/postrm" "$pkg/DEBIAN/"
  local deb=$out/meridox_${v}_amd64.deb
  dpkg-deb --root-owner-group -Zxz --build "$pkg" "$deb" >/dev/null
  echo "package: $deb ($(du -k "$deb" | cut -f1) KiB)"
}

package_windows() {
  local build=$root/build/windows
  "$root/scripts/build.sh" windows "$build" meridox_gui meridox_cli ecrsim
  local v=${version:-$(built_version "$build")}
  # Windows Installer compares three numbers of at most 255.255.65535 (a fourth is kept
  # but not compared: the package's upgrade rules allow for that).
  if ! [[ $v =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)(\.[0-9]+)?$ ]] || [ "${BASH_REMATCH[1]}" -gt 255 ] ||
    [ "${BASH_REMATCH[2]}" -gt 255 ] || [ "${BASH_REMATCH[3]}" -gt 65535 ]; then
    echo "package: $v is no Windows Installer version (at most 255.255.65535.N)" >&2
    exit 1
  fi
  local stage=$work/msi
  mkdir -p "$stage"
  local exe
  for exe in MERIDOX.exe meridox-cli.exe ecrsim.exe; do
    x86_64-w64-mingw32-strip -o "$stage/$exe" "$build/bin/$exe"
  done
  # Notepad reads UTF-8 with a byte-order mark on every Windows version; lines end in CR LF.
  {
    printf '\xEF\xBB\xBF'
    sed -e "s/@VERSION@/$v/g" -e 's/$/\r/' "$root/packaging/windows/README.txt"
  } >"$stage/README.txt"
  local upgrade_code
  upgrade_code=$(sed -n 's/.*<Upgrade Id="\({[^"]*}\)".*/\1/p' "$root/packaging/windows/meridox.wxs")
  # A new product code for every version (a major upgrade), the same one for a rebuild.
  local code
  code=$(python3 -c 'import sys, uuid
print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), "MERIDOX " + sys.argv[2])).upper())' "$upgrade_code" "$v")
  local msi=$out/MERIDOX-$v-x64.msi
  # wixl takes the files from the folder of the .wxs.
  cp "$root/packaging/windows/meridox.wxs" "$build/src/app/win32_resources/meridox.ico" "$stage/"
  (cd "$stage" && wixl --arch x64 -D Version="$v" -D ProductCode="{$code}" -o "$msi" meridox.wxs)
  # wixl 0.101 drops IncludeMaximum: the row that removes earlier versions gets both of its
  # inclusive bits (256 + 512) here.
  msibuild "$msi" -q "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'OLDERFOUND'"
  msibuild "$msi" -q "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMin\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`) VALUES ('$upgrade_code', '0.0.0.0', '$v', 768, 'OLDERFOUND')"
  echo "package: $msi ($(du -k "$msi" | cut -f1) KiB)"
}

start=$(date +%s)
case "$what" in
  linux) package_linux ;;
  windows) package_windows ;;
  all) package_linux; package_windows ;;
esac
echo "package: $what in $(($(date +%s) - start)) s"
