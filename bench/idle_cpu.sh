#!/usr/bin/env bash
# The terminal's CPU use while it polls an amplifier whose screen does not
# change, under a real X server (Xvfb) at the largest preset: what a station
# PC pays for a terminal left open all day. Linamp_232 over a pty against the
# simulator paced at 115200 baud.
#   bench/idle_cpu.sh [build dir] [seconds]     (default build/plain, 30 s)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/plain}
seconds=${2:-30}
work=$(mktemp -d)
xvfb= sim_pid= app=
trap 'kill $app $sim_pid $xvfb 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT

display=
for n in $(seq 90 120); do
  [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { display=:$n; break; }
done
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

export XDG_CONFIG_HOME=$work XDG_RUNTIME_DIR=$work DISPLAY=$display
unset QT_QPA_PLATFORM
mkdir -p "$work/Kavro"
. "$root/bench/terminal-settings.sh"
write_terminal_settings "$work/Kavro/Linamp_232.conf" 5
chmod 700 "$work"

mkfifo "$work/console"
"$bin/tools/ampsim/ampsim" --pty --com 9 --pace --stay --log "$work/frames.log" \
  < "$work/console" > "$work/ampsim.out" &
sim_pid=$!
exec 3>"$work/console"
for _ in $(seq 50); do grep -q '^com:' "$work/ampsim.out" && break; sleep 0.1; done

"$bin/src/ui/qt/Linamp_232" 2>/dev/null &
app=$!
sleep 3  # connect and settle
queries() { grep -c 'command 80 query' "$work/frames.log" || true; }
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' /proc/$app/stat; }
c0=$(cpu); q0=$(queries); t0=$(date +%s.%N)
sleep "$seconds"
c1=$(cpu); q1=$(queries); t1=$(date +%s.%N)
kill $app; wait $app 2>/dev/null || true

awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$ticks" -v q=$((q1 - q0)) \
  'BEGIN { printf "Linamp_232 at preset 5 under Xvfb, unchanged screen: %.2f%% of one core over %.0f s (%d polls)\n", (c1 - c0) / hz / (t1 - t0) * 100, t1 - t0, q }'
