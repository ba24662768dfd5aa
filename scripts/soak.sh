#!/usr/bin/env bash
# The reliability campaigns of tools/soak against the Linux build's meridox and ecrsim.
#   soak.sh small   what the test command runs: every campaign, a few trials, under 3 min
#   soak.sh large   500 kills, 200 writers, every fault 20 times, every input once; the
#                   tables also go to build/soak/reliability-tables.md (docs/reliability.md)
# Extra arguments go to tools/soak/soak (see its --help).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
size=${1:-large}
shift || true
bin="$root/build/linux/bin"
if [ ! -x "$bin/meridox" ] || [ ! -x "$bin/ecrsim" ]; then
  "$root/scripts/build.sh" linux
fi
soak="$root/tools/soak/soak"
case "$size" in
  small)
    status=0
    run() { "$soak" --bin "$bin" --lanes 4 --time-limit 60 "$@" || status=1; }
    run --campaign kill --trials 6 "$@"
    run --campaign writers --trials 8 "$@"
    run --campaign faults --trials 1 "$@"
    run --campaign input --trials 1 "$@"
    exit $status
    ;;
  large)
    mkdir -p "$root/build/soak"
    out="$root/build/soak/reliability-tables.md"
    : >"$out"
    status=0
    "$soak" --bin "$bin" --lanes 6 --time-limit 1200 --trials 500 --campaign kill --out "$out" "$@" || status=1
    "$soak" --bin "$bin" --lanes 4 --time-limit 600 --trials 200 --campaign writers --out "$out" "$@" || status=1
    "$soak" --bin "$bin" --lanes 4 --time-limit 900 --trials 20 --campaign faults --out "$out" "$@" || status=1
    "$soak" --bin "$bin" --lanes 4 --time-limit 600 --trials 1 --campaign input --out "$out" "$@" || status=1
    echo "tables: $out"
    exit $status
    ;;
  *)
    echo "usage: soak.sh small|large [soak options]" >&2
    exit 2
    ;;
esac
