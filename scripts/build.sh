#!/usr/bin/env bash
# Configures and builds one flavour: linux (tests with ASan/UBSan), windows (mingw-w64,
# tests under wine) or release (Linux, optimised: the programs and the benchmarks).
# Targets after the build folder build only those (scripts/package.sh: the programs).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-linux}
build=${2:-$root/build/$flavour}
case "$flavour" in
  linux)   args=(-DCMAKE_BUILD_TYPE=Debug -DMERIDOX_SANITIZE=ON) ;;
  windows) args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake") ;;
  release) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERIDOX_TESTS=OFF) ;;
  *) echo "usage: build.sh linux|windows|release [builddir]" >&2; exit 2 ;;
esac
# ccache, where installed, lets several checkouts and CI on one machine share objects.
if command -v ccache >/dev/null; then
  args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
fi
cmake -S "$root" -B "$build" -G Ninja "${args[@]}" >/dev/null
targets=("${@:3}")
cmake --build "$build" -j "$(nproc)" ${targets[@]+--target "${targets[@]}"}
