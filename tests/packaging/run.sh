#!/usr/bin/env bash
# The installers' tests: both packages built from the release and windows flavours, the
# .deb installed into this machine and removed again, the MSI under wine.
#   tests/packaging/run.sh   (part of scripts/test.sh)
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(meridox VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
"$root/scripts/package.sh" all || exit 1
"$root/scripts/build.sh" windows "$root/build/windows" apply_settings >/dev/null || exit 1
status=0
"$root/tests/packaging/deb_test.sh" "$root/build/packages/meridox_${version}_amd64.deb" || status=1
"$root/tests/packaging/msi_test.sh" "$root/build/windows" "$root/build/packages/MERIDOX-$version-x64.msi" ||
  status=1
exit $status
