#!/usr/bin/env bash
# Where a poll exchange of the Windows serial link goes under Wine: the bench
# (bench/windows/wine_poll_bench) polls the paced simulator on COM9 while this
# looks, over a window of steady polling, at
#  - CPU of the bench process and of the prefix's wineserver (/proc schedstat),
#  - wake-ups (context switches) of each, per exchange,
#  - with --strace, system calls per exchange of both (strace -c),
#  - with --server, wineserver requests per exchange by name and thread (the
#    server restarted with its request trace, wineserver -d1).
# An exchange is one query in the simulator's frame log.
#   bench/wine_poll_profile.sh [--strace|--server] [windows build dir] [window seconds] [bench exe]
# The bench exe defaults to the build's; give another to compare builds back to
# back in one prefix. Not while the Wine tests run: they share the prefix and COM9.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=plain
case "${1:-}" in --strace | --server) mode=${1#--}; shift ;; esac
win=${1:-$root/build/windows}
window=${2:-10}
bench=${3:-$win/bench/windows/wine_poll_bench.exe}
host=${LINAMP_HOST_BUILD:-$root/build/plain}
[ -f "$bench" ] || { echo "no $bench: run scripts/build windows wine_poll_bench" >&2; exit 1; }
export WINEPREFIX=$win/wineprefix LINAMP_AMPSIM=$host/tools/ampsim/ampsim
poll=$((window + 6))
export LINAMP_WINE_TIMEOUT=$((poll + 120))
work=$(mktemp -d)
runner=
trap '[ -n "$runner" ] && kill "$runner" 2>/dev/null; wait 2>/dev/null; "$root/tests/ui/win32/wine-run" --stop; rm -rf "$work"' EXIT

"$root/tests/ui/win32/wine-run" --init
if [ "$mode" = server ]; then
  # The requests are traced by the server itself: restart it with tracing on.
  "$root/tests/ui/win32/wine-run" --stop
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
  "$wineserver" -f -d1 -p60 2>"$work/server.log" &
  sleep 1
fi
"$root/tests/ui/win32/with-ampsim" --pty --pace --log "$work/frames.log" -- "$bench" "$poll" 0 \
  >"$work/bench.out" 2>&1 &
runner=$!

# The processes of this prefix, found by their environment.
of_prefix() {
  local exe=$1 pattern=$2 p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$exe" ] || continue
    { tr '\0' '\n' <"$p/environ"; } 2>/dev/null | grep -x "WINEPREFIX=$WINEPREFIX" >/dev/null || continue
    { tr '\0' ' ' <"$p/cmdline"; } 2>/dev/null | grep -- "$pattern" >/dev/null || continue
    echo "${p#/proc/}"
  done
  return 0
}
queries() {
  local c
  c=$(grep -c 'command 80 query' "$work/frames.log" 2>/dev/null) || true
  echo "${c:-0}"
}
for _ in $(seq 600); do [ "$(queries)" -gt 5 ] && break; sleep 0.1; done
[ "$(queries)" -gt 5 ] || { echo "the bench never polled:"; cat "$work/bench.out"; exit 1; }
sleep 2  # past the connect, into the steady stretch
server=$(of_prefix /usr/lib/wine/wineserver64 . | head -n 1)
proc=$(of_prefix /usr/lib/wine/wine64 "$(basename "$bench")" | head -n 1)
[ -n "$server" ] && [ -n "$proc" ] || { echo "bench or wineserver not found"; exit 1; }

# CPU time in ns, all threads (schedstat: finer than the clock ticks of stat).
ticks() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ t += $1 } END { printf "%d\n", t }'; }
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^voluntary_ctxt_switches/ { v += $2 } /^nonvoluntary_ctxt_switches/ { n += $2 } END { print v + n }'
}
hz=1000000000
q0=$(queries) t0=$(date +%s.%N) pc0=$(ticks "$proc") sc0=$(ticks "$server")
pw0=$(switches "$proc") sw0=$(switches "$server")
if [ "$mode" = strace ]; then
  timeout -s INT "$window" strace -f -c -o "$work/proc.strace" -p "$proc" &
  timeout -s INT "$window" strace -c -o "$work/server.strace" -p "$server" &
  wait %2 %3 || true
else
  sleep "$window"
fi
q1=$(queries) t1=$(date +%s.%N) pc1=$(ticks "$proc") sc1=$(ticks "$server")
pw1=$(switches "$proc") sw1=$(switches "$server")
n=$((q1 - q0))
awk -v n="$n" -v t="$(echo "$t1 - $t0" | bc)" -v hz="$hz" \
  -v pc=$((pc1 - pc0)) -v sc=$((sc1 - sc0)) -v pw=$((pw1 - pw0)) -v sw=$((sw1 - sw0)) -v mode="$mode" 'BEGIN {
  printf "%d exchanges in %.1f s (%s)\n", n, t, mode
  printf "bench process: CPU %.2f%% of a core, %.0f wake-ups per exchange\n", pc / hz / t * 100, pw / n
  printf "wineserver:    CPU %.2f%% of a core, %.0f wake-ups per exchange\n", sc / hz / t * 100, sw / n
}'
if [ "$mode" = strace ]; then
  for side in proc server; do
    echo "-- system calls per exchange, $side:"
    awk -v n="$n" '$NF ~ /^[a-z_0-9]+$/ && $4 ~ /^[0-9]+$/ && $NF != "total" { printf "  %-20s %8.1f\n", $NF, $4 / n }' \
      "$work/$side.strace" | sort -k2 -nr | head -n 15
  done
fi
wait "$runner" || true
runner=
if [ "$mode" = server ]; then
  # Requests by thread over the run: the thread that polls makes nearly all of
  # them in its own life, which is one connection of steady polling.
  echo "-- wineserver requests per exchange, by the thread that made them (the busiest, the poll thread):"
  all=$(queries)
  awk -v n="$all" '/^[0-9a-f][0-9a-f][0-9a-f][0-9a-f]: [a-z_]+\(/ && !/\) = / {
      t = $1; r = $2; sub(/\(.*/, "", r)
      if (r == "select") r = ($0 ~ /timeout=infinite/) ? "select (a wait)" : ($0 ~ /timeout=0,/) ? "select (an APC)" : "select (a timed wait)"
      c[t, r]++; tc[t]++
    }
    END {
      for (t in tc) if (tc[t] > best1) { best1 = tc[t]; t1 = t }
      for (k in c) { split(k, p, SUBSEP); if (p[1] == t1 && c[k] >= n / 2) printf "  %-24s %6.1f\n", p[2], c[k] / n }
      printf "  %-24s %6.1f\n", "(all)", tc[t1] / n
    }' "$work/server.log" | sort
  echo "  ($all exchanges logged)"
fi
[ -z "${LINAMP_PROFILE_KEEP:-}" ] || cp -r "$work" "$LINAMP_PROFILE_KEEP"
tail -n 2 "$work/bench.out"
