#!/usr/bin/env bash
# Measures the terminal polling the simulator paced at 115200 baud: the median
# poll cycle period over 100 cycles (from the simulator's frame log) and the
# terminal's CPU use while polling (from /proc).
#   bench/poll_cycle.sh [build dir]         Linamp_232 over a pty (default build/plain)
#   bench/poll_cycle.sh --usb [build dir]   Linamp_USB over the simulated FTDI device
#   bench/poll_cycle.sh --rfc2217 [build dir]  Linamp_232 over the network to ampsim --rfc2217
#   bench/poll_cycle.sh --ser2net [build dir]  Linamp_232 over ser2net (loopback) to ampsim --pty
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usb=0
net=""
if [ "${1:-}" = --usb ]; then usb=1; shift; fi
if [ "${1:-}" = --rfc2217 ] || [ "${1:-}" = --ser2net ]; then net=${1#--}; shift; fi
bin=${1:-$root/build/plain}
work=$(mktemp -d)
ser2net_pid=""
trap 'kill $app $sim_pid $ser2net_pid 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=offscreen
mkdir -p "$work/Kavro"
. "$root/bench/terminal-settings.sh"
write_terminal_settings "$work/Kavro/settings.conf" 3
chmod 700 "$work"

mkfifo "$work/console"
if [ $usb = 1 ]; then
  program=Linamp_USB; sim_args=(--usb BENCH01); ready='^usb:'; app_args=(--simulated-usb)
elif [ "$net" = rfc2217 ]; then
  program=Linamp_232; sim_args=(--rfc2217 127.0.0.1:0); ready='^rfc2217:'; app_args=()
elif [ "$net" = ser2net ]; then
  program=Linamp_232; sim_args=(--pty); ready='^pty:'; app_args=()
else
  program=Linamp_232; sim_args=(--pty --com 9); ready='^com:'; app_args=()
fi
mv "$work/Kavro/settings.conf" "$work/Kavro/$program.conf"
"$bin/tools/ampsim/ampsim" "${sim_args[@]}" --pace --stay --log "$work/frames.log" \
  < "$work/console" > "$work/ampsim.out" &
sim_pid=$!
exec 3>"$work/console"
for _ in $(seq 50); do grep -q "$ready" "$work/ampsim.out" && break; sleep 0.1; done
mkdir -p "$work/Kavro/ports"
if [ "$net" = rfc2217 ]; then
  echo "rfc2217://$(sed -n 's/^rfc2217: //p' "$work/ampsim.out")" > "$work/Kavro/ports/com9"
elif [ "$net" = ser2net ]; then
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat > "$work/ser2net.yaml" <<EOF_YAML
connection: &amp
  accepter: telnet(rfc2217),tcp(nodelay),127.0.0.1,$port
  connector: serialdev,$(sed -n 's/^pty: //p' "$work/ampsim.out"),115200n81,local
  options:
    chardelay: false
EOF_YAML
  ser2net -n -u -c "$work/ser2net.yaml" -P "$work/ser2net.pid" > "$work/ser2net.out" 2>&1 &
  ser2net_pid=$!
  sleep 0.5
  echo "rfc2217://127.0.0.1:$port" > "$work/Kavro/ports/com9"
fi

"$bin/src/ui/qt/$program" "${app_args[@]}" 2>/dev/null &
app=$!
sleep 2  # connect and settle
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' /proc/$app/stat; }
c0=$(cpu); t0=$(date +%s.%N)
sleep 12
c1=$(cpu); t1=$(date +%s.%N)
kill $app; wait $app 2>/dev/null || true

awk '/command 80 query/ {print $1}' "$work/frames.log" | tail -n 101 |
  awk 'NR > 1 { printf "%.3f\n", ($1 - prev) * 1000 } { prev = $1 }' | sort -n |
  awk '{ d[NR] = $1 } END {
    if (NR == 0) { print "no queries logged"; exit 1 }
    m = (NR % 2) ? d[(NR+1)/2] : (d[NR/2] + d[NR/2+1]) / 2
    printf "'"$program${net:+ over $net}"' poll cycle: median %.1f ms over %d cycles (floor 112.7 ms = 32.7 ms on the wire + 80 ms pause: ratio %.3f)\n", m, NR, m / 112.7
  }'
awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$ticks" \
  'BEGIN { printf "terminal CPU while polling: %.2f%% of one core\n", (c1 - c0) / hz / (t1 - t0) * 100 }'
