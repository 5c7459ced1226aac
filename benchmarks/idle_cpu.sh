#!/usr/bin/env bash
# The controller's CPU use while the amplifier idles: runs hfamp-bench at
# real speed against the simulated board (60 W, not keyed), waits for the
# start-up countdown to end, then reads the process's CPU time over a window.
# The figure covers the whole bench process: the controller's threads, the
# board simulator, the transceiver simulator streaming to the data link
# (work mode 1, the bench's default) and the screen server. Options after
# the window go to the bench ("--no-sim transceiver" leaves the link out).
#   benchmarks/idle_cpu.sh BENCH_BINARY [SECONDS [BENCH OPTIONS...]]
set -euo pipefail
bench=${1:?usage: idle_cpu.sh BENCH_BINARY [SECONDS]}
window=${2:-30}
shift $(( $# < 2 ? $# : 2 ))
root=$(mktemp -d)
trace=$root/trace.txt
"$bench" --root "$root/root" --http 0 "$@" >/dev/null 2>"$trace" &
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
awk -v t="$((t1 - t0))" -v hz="$hz" -v a="$s0" -v b="$s1" -v n="$(ls "/proc/$pid/task" | wc -l)" \
  'BEGIN { s = b - a; printf "idle CPU: %.2f s of CPU in %.1f s = %.2f %% of one core (%d threads)\n", t / hz, s, 100 * t / hz / s, n }'
