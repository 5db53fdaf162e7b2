#!/usr/bin/env bash
# Measures the Windows serial link under Wine polling the simulator paced at
# 115200 baud on COM9: the median poll cycle over 100 cycles (from the
# simulator's frame log, as bench/poll_cycle.sh does) and how long a
# disconnect takes from a stalled reply.
#   bench/wine_poll_cycle.sh [windows build dir] [poll seconds] [disconnects] [bench exe]
# Another bench exe (a copy from an earlier build) compares builds back to
# back in the same prefix.
# Needs the Windows build (scripts/build windows wine_poll_bench) and the
# Linux ampsim (build/plain, or LINAMP_HOST_BUILD). Not while the Wine tests
# run: they share the prefix and its COM9.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
win=${1:-$root/build/windows}
seconds=${2:-15}
disconnects=${3:-10}
host=${LINAMP_HOST_BUILD:-$root/build/plain}
bench=${4:-$win/bench/windows/wine_poll_bench.exe}
[ -f "$bench" ] || { echo "no $bench: run scripts/build windows wine_poll_bench" >&2; exit 1; }
export WINEPREFIX=$win/wineprefix LINAMP_AMPSIM=$host/tools/ampsim/ampsim
export LINAMP_WINE_TIMEOUT=$((seconds + disconnects * 5 + 120))
work=$(mktemp -d)
trap '"$root/tests/ui/win32/wine-run" --stop; rm -rf "$work"' EXIT

"$root/tests/ui/win32/wine-run" --init
"$root/tests/ui/win32/with-ampsim" --pty --pace --log "$work/frames.log" -- "$bench" "$seconds" "$disconnects" |
  tee "$work/bench.out"

# The polling stretch comes last: the last 101 queries are steady cycles.
awk '/command 80 query/ {print $1}' "$work/frames.log" | tail -n 101 |
  awk 'NR > 1 { printf "%.3f\n", ($1 - prev) * 1000 } { prev = $1 }' | sort -n |
  awk '{ d[NR] = $1 } END {
    if (NR == 0) { print "no queries logged"; exit 1 }
    m = (NR % 2) ? d[(NR+1)/2] : (d[NR/2] + d[NR/2+1]) / 2
    printf "Win32SerialLink under Wine poll cycle: median %.1f ms over %d cycles, min %.1f, max %.1f (floor 112.7 ms = 32.7 ms on the wire + 80 ms pause: ratio %.3f)\n", m, NR, d[1], d[NR], m / 112.7
  }'
