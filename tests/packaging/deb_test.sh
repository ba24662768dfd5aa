#!/usr/bin/env bash
# The Debian package on this very machine: its fields, files and scripts; install; the unit
# checked by systemd-analyze; the service user and folder; the bridge started as the unit
# starts it, answering a command file against ecrsim; an upgrade keeping Config.ini; remove
# and purge leaving nothing behind. It installs as root (CI runs on a throw-away machine) and
# puts everything back afterwards, also when a check fails.
#   tests/packaging/deb_test.sh build/packages/meridox_<version>_amd64.deb
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
deb=$(realpath "$1")
home=/var/lib/meridox
unit=/lib/systemd/system/meridox.service
say() { echo "deb test: $*"; }
fail() {
  echo "deb test: FAIL: $*" >&2
  exit 1
}

if [ "$(id -u)" -ne 0 ]; then
  [ -n "${CI:-}" ] && fail "must run as root in CI"
  say "skipped: installing a package needs root (CI runs this as root)"
  exit 0
fi
# One package test at a time on a machine (several checkouts may run their tests at once).
exec 9>/run/lock/meridox-deb-test.lock
flock -w 900 9 || fail "another package test holds /run/lock/meridox-deb-test.lock"
if dpkg-query -W -f='${Status}' meridox 2>/dev/null | grep -q installed || getent passwd meridox >/dev/null ||
  [ -e "$home" ]; then
  fail "meridox is installed here already (package, user or $home): this test leaves it alone"
fi

work=$(mktemp -d)
bridge_pid=
ecrsim_pid=
cleanup() {
  set +e
  for pid in $bridge_pid $ecrsim_pid; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  if dpkg-query -W -f='${Status}' meridox 2>/dev/null | grep -q -v 'not-installed'; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=600 meridox >/dev/null 2>&1
  fi
  rm -f /etc/systemd/system/multi-user.target.wants/meridox.service
  getent passwd meridox >/dev/null && userdel meridox
  getent group meridox >/dev/null && groupdel meridox
  rm -rf "$home" "$work"
}
trap cleanup EXIT

version=$(sed -n 's/^project(meridox VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"
[ "$(basename "$deb")" = "meridox_${version}_amd64.deb" ] || fail "package name $(basename "$deb")"

# Fields and maintainer scripts.
info=$(dpkg-deb --info "$deb")
for field in "Package: meridox" "Version: $version" "Architecture: amd64"; do
  grep -qx " $field" <<<"$info" || fail "dpkg-deb --info lacks '$field'"
done
for script in postinst prerm postrm; do
  grep -Eq "^ +[0-9]+ bytes, +[0-9]+ lines +\* +$script +#!/bin/sh" <<<"$info" ||
    fail "dpkg-deb --info lacks the executable $script"
done
# Only the C and C++ runtime libraries, and adduser for the scripts.
depends=$(dpkg-deb --field "$deb" Depends | tr ',' '\n' | sed 's/^ *\([^ ]*\).*/\1/' | sort | tr '\n' ' ')
[ "$depends" = "adduser libc6 libgcc-s1 libstdc++6 " ] || fail "Depends: $depends"

# Exactly these files.
contents=$(dpkg-deb --contents "$deb")
files=$(awk '$1 !~ /^d/ {print $6}' <<<"$contents" | sort | tr '\n' ' ')
expected="./lib/systemd/system/meridox.service ./usr/bin/ecrsim ./usr/bin/meridox ./usr/share/man/man1/ecrsim.1.gz ./usr/share/man/man1/meridox.1.gz ./usr/share/meridox/Config.ini "
[ "$files" = "$expected" ] || fail "files: $files"
grep -Eq '^-rwxr-xr-x root/root .* \./usr/bin/meridox$' <<<"$contents" ||
  fail "/usr/bin/meridox is not root's, mode 0755"
dpkg-deb --extract "$deb" "$work/x"
zcat "$work/x/usr/share/man/man1/meridox.1.gz" | grep -q '^\.TH MERIDOX 1 ' || fail "meridox(1) header"
zcat "$work/x/usr/share/man/man1/meridox.1.gz" | grep -qF -- '  z\-report ' || fail "meridox(1) lacks the --help text"
zcat "$work/x/usr/share/man/man1/ecrsim.1.gz" | grep -qF -- '  \-\-tcp PORT ' || fail "ecrsim(1) lacks the --help text"
libs=$(ldd "$work/x/usr/bin/meridox" "$work/x/usr/bin/ecrsim" | awk '/=>/ {print $1}' | sort -u | tr '\n' ' ')
[ "$libs" = "libc.so.6 libgcc_s.so.1 libm.so.6 libstdc++.so.6 " ] || fail "linked libraries: $libs"

# Install as the README tells a shop.
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=300 "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install"; }
[ "$(/usr/bin/meridox --version)" = "meridox $version" ] || fail "meridox --version: $(/usr/bin/meridox --version)"
analysis=$(systemd-analyze verify "$unit" 2>&1) || fail "systemd-analyze verify: $analysis"
if grep -q meridox <<<"$analysis"; then fail "systemd-analyze verify: $analysis"; fi
IFS=: read -r _ _ uid _ _ user_home shell < <(getent passwd meridox) || fail "no meridox user"
[ "$uid" -lt 1000 ] && [ "$user_home" = "$home" ] && [ "$shell" = /usr/sbin/nologin ] ||
  fail "meridox user: uid $uid, home $user_home, shell $shell"
getent group meridox >/dev/null || fail "no meridox group"
[ "$(stat -c '%U:%G %a' "$home")" = "meridox:meridox 750" ] || fail "$home: $(stat -c '%U:%G %a' "$home")"
[ "$(stat -c '%U %a' "$home/Config.ini")" = "meridox 640" ] || fail "Config.ini: $(stat -c '%U %a' "$home/Config.ini")"
cmp -s "$home/Config.ini" /usr/share/meridox/Config.ini || fail "Config.ini is not the default"
systemctl enable meridox.service >/dev/null 2>&1 || fail "systemctl enable"
[ -L /etc/systemd/system/multi-user.target.wants/meridox.service ] || fail "enable made no link"

# The shop's settings: the ECR is ecrsim on loopback, a watched folder in the program folder.
/usr/bin/ecrsim --tcp 0 --quiet --journal "$work/journal.jsonl" >"$work/ecrsim.out" 2>&1 &
ecrsim_pid=$!
port=
for _ in $(seq 1 100); do
  port=$(sed -n 's/^ecrsim: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/ecrsim.out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "ecrsim did not start: $(cat "$work/ecrsim.out")"
sed -i -e 's/^ConnKind=.*/ConnKind=1/' -e 's/^Host=.*/Host=127.0.0.1/' -e "s/^Port=.*/Port=$port/" \
  -e "s|^SourceDataPath=.*|SourceDataPath=$home/in|" -e 's/^DecimalType=.*/DecimalType=1/' "$home/Config.ini"
install -d -o meridox -g meridox "$home/in"

exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
if [ -d /run/systemd/system ]; then
  systemctl start meridox.service || fail "systemctl start"
  say "started by systemd: $exec_start"
else
  # No systemd as PID 1 here: the unit's own command line, user, groups, ambient
  # capabilities and folder.
  say "systemd is not PID 1 here: starting the unit's command line as the meridox user: $exec_start"
  svc_user=$(sed -n 's/^User=//p' "$unit")
  svc_group=$(sed -n 's/^Group=//p' "$unit")
  svc_dir=$(sed -n 's/^WorkingDirectory=//p' "$unit")
  svc_groups=$(sed -n 's/^SupplementaryGroups=//p' "$unit" | tr ' ' ',')
  svc_caps=$(sed -n 's/^AmbientCapabilities=//p' "$unit" | tr ' ' '\n' | sed -n 's/^CAP_\(.*\)/+\L\1/p' |
    paste -sd, -)
  privileges=(--reuid="$svc_user" --regid="$svc_group")
  if [ -n "$svc_groups" ]; then privileges+=(--groups="$svc_groups"); else privileges+=(--init-groups); fi
  [ -z "$svc_caps" ] || privileges+=(--inh-caps="$svc_caps" --ambient-caps="$svc_caps")
  read -r -a command <<<"$exec_start"
  (cd "$svc_dir" && exec setpriv "${privileges[@]}" -- "${command[@]}") >"$work/bridge.out" 2>&1 &
  bridge_pid=$!
fi
printf 'SL/COLA//2/1.20/1\r\nCR/1/2.40\r\n' >"$work/r1.txt"
chown meridox:meridox "$work/r1.txt"
mv "$work/r1.txt" "$home/in/r1.txt"
answer=
for _ in $(seq 1 300); do
  answer=$(find "$home/Answer" -name 'r1_*.Ans' 2>/dev/null | head -n 1)
  [ -n "$answer" ] && [ ! -e "$home/in/r1.txt" ] && break
  sleep 0.1
done
[ -n "$answer" ] || fail "no answer file; bridge: $(cat "$work/bridge.out" 2>/dev/null)"
[ "$(tr -d '\r\n' <"$answer")" = OK ] || fail "answer: $(cat "$answer")"
[ "$(stat -c %U "$answer")" = meridox ] || fail "the answer file is not the meridox user's"
grep -q '"meaning"' "$work/journal.jsonl" && grep -q 'COLA\|434F4C41' "$work/journal.jsonl" ||
  fail "the sale did not reach ecrsim"
if [ -d /run/systemd/system ]; then
  systemctl stop meridox.service
else
  kill -TERM "$bridge_pid"
  status=0
  wait "$bridge_pid" || status=$?
  bridge_pid=
  [ "$status" -eq 0 ] || fail "the bridge exited $status on SIGTERM: $(cat "$work/bridge.out")"
fi
kill "$ecrsim_pid" && wait "$ecrsim_pid" 2>/dev/null || true
ecrsim_pid=

# Upgrade (the package over itself): the shop's Config.ini stays as it is.
cp "$home/Config.ini" "$work/Config.ini"
DEBIAN_FRONTEND=noninteractive apt-get install --reinstall -y -qq -o DPkg::Lock::Timeout=300 "$deb" \
  >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "reinstall over the installed package"; }
cmp -s "$home/Config.ini" "$work/Config.ini" || fail "the upgrade changed Config.ini"

# Remove keeps the data and the user; purge leaves nothing.
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=300 meridox >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get remove"; }
for gone in /usr/bin/meridox /usr/bin/ecrsim "$unit" /usr/share/meridox /usr/share/man/man1/meridox.1.gz \
  /etc/systemd/system/multi-user.target.wants/meridox.service; do
  [ ! -e "$gone" ] && [ ! -L "$gone" ] || fail "remove left $gone"
done
[ -f "$home/Config.ini" ] && [ -n "$(find "$home/Answer" -name '*.Ans')" ] || fail "remove deleted the data"
getent passwd meridox >/dev/null || fail "remove deleted the user"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=300 meridox >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get purge"; }
if dpkg-query -W -f='${Status}' meridox 2>/dev/null | grep -q -v 'not-installed'; then
  fail "dpkg still knows meridox: $(dpkg-query -W -f='${Status}' meridox)"
fi
[ ! -e "$home" ] || fail "purge left $home"
! getent passwd meridox >/dev/null || fail "purge left the meridox user"
! getent group meridox >/dev/null || fail "purge left the meridox group"
leftovers=$(ls /var/lib/dpkg/info/meridox.* 2>/dev/null || true)
[ -z "$leftovers" ] || fail "purge left $leftovers"
say "ok: $(du -k "$deb" | cut -f1) KiB; installed, bridge answered as the meridox user, upgraded, removed, purged"
