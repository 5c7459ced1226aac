#!/usr/bin/env bash
# The controller's CPU use while the amplifier idles: runs hfamp-bench at
# real speed against the simulated board (60 W, not keyed), waits for the
# start-up countdown to end, then reads the process's CPU time over a window.
# The figure covers the whole bench process: the controller's threads, the
# simulated peers (the transceiver streaming to the data link in work mode
# 1, the bench's default) and the screen server.
#   benchmarks/idle_cpu.sh BENCH_BINARY [SECONDS [MODE] [BENCH OPTIONS...]]
# MODE ft817: work mode 2, the FT-817 link polling the simulated radio.
# MODE remote: remote operation on (EnableCAT), the CAT relay waiting on the
# simulated transceiver's CAT port. Further options go to the bench
# ("--no-sim transceiver" leaves the data link out).
set -euo pipefail
bench=${1:?usage: idle_cpu.sh BENCH_BINARY [SECONDS [ft817|remote] [BENCH OPTIONS...]]}
window=${2:-30}
shift $(( $# < 2 ? $# : 2 ))
mode=""
case "${1:-}" in
  ft817 | remote) mode=$1; shift ;;
esac
root=$(mktemp -d)
trace=$root/trace.txt
extra=()
case "$mode" in
  ft817) extra=(--ft817 14070000) ;;
  remote)
    mkdir -p "$root/root/opt/set"
    echo "EnableCAT: 1" >"$root/root/opt/set/setup.txt"
    ;;
esac
"$bench" --root "$root/root" --http 0 "${extra[@]}" "$@" >/dev/null 2>"$trace" &
pid=$!
cleanup() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT

for _ in $(seq 1 600); do
  grep -q "Time Loading ...10\.\." "$trace" && break
  kill -0 "$pid" 2>/dev/null || { echo "hfamp-bench ended early:"; tail -n 20 "$trace"; exit 1; }
  sleep 0.1
done
grep -q "Time Loading ...10\.\." "$trace" || { echo "no start-up countdown seen"; exit 1; }
# The countdown lasts 11 s; then the first fan and band commands settle.
sleep 13

ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks)
s0=$(date +%s.%N)
sleep "$window"
t1=$(ticks)
s1=$(date +%s.%N)
case "$mode" in
  ft817) grep -q "OK works->catSerFD=" "$trace" || { echo "the FT-817 link did not start"; exit 1; } ;;
  remote) [ "$(grep -c "CAT serial found:" "$trace")" -ge 2 ] || { echo "the CAT relay did not start"; exit 1; } ;;
esac
awk -v t="$((t1 - t0))" -v hz="$hz" -v a="$s0" -v b="$s1" -v n="$(ls "/proc/$pid/task" | wc -l)" \
  'BEGIN { s = b - a; printf "idle CPU: %.2f s of CPU in %.1f s = %.2f %% of one core (%d threads)\n", t / hz, s, 100 * t / hz / s, n }'
