#!/usr/bin/env bash
# The controller's CPU use while the amplifier idles: runs hfamp-bench at
# real speed against the simulated board (60 W, not keyed), waits for the
# start-up countdown to end, then reads the process's CPU time over a window.
# The figure covers the whole bench process: the controller's threads, the
# simulated peers (the transceiver streaming to the data link in work mode
# 1, the bench's default) and the screen server; the front panel's own
# threads (GPIO, keyb) are shown apart.
#   benchmarks/idle_cpu.sh BENCH_BINARY [SECONDS [MODE|SETUP] [BENCH OPTIONS...]]
# MODE page: the desk page open in chromium for the window (playwright-core
# from sim/web: npm ci there first); without it no page watches the screen.
# MODE ft817: work mode 2, the FT-817 link polling the simulated radio.
# MODE remote: remote operation on (EnableCAT), the CAT relay waiting on the
# simulated transceiver's CAT port. SETUP ("Key: value" lines) is written to
# the setup file before the start, e.g. "EnableGPIO: 0" to compare without
# the front panel. Further options go to the bench ("--no-sim transceiver"
# leaves the data link out).
set -euo pipefail
bench=${1:?usage: idle_cpu.sh BENCH_BINARY [SECONDS [page|ft817|remote|SETUP] [BENCH OPTIONS...]]}
window=${2:-30}
shift $(( $# < 2 ? $# : 2 ))
mode=""
setup=""
case "${1:-}" in
  page | ft817 | remote) mode=$1; shift ;;
  *:*) setup=$1; shift ;;
esac
root=$(mktemp -d)
trace=$root/trace.txt
extra=()
case "$mode" in
  ft817) extra=(--ft817 14070000) ;;
  remote) setup="EnableCAT: 1" ;;
esac
if [ -n "$setup" ]; then
  mkdir -p "$root/root/opt/set"
  printf '%s\n' "$setup" >"$root/root/opt/set/setup.txt"
fi
"$bench" --root "$root/root" --http 0 "${extra[@]}" "$@" >/dev/null 2>"$trace" &
pid=$!
viewer=""
cleanup() {
  [ -z "$viewer" ] || kill "$viewer" 2>/dev/null || true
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

if [ "$mode" = page ]; then
  url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/' "$trace" | head -n 1)
  node "$(dirname "$0")/desk_page.mjs" "$url" $((window + 30)) >"$root/page.txt" 2>&1 &
  viewer=$!
  for _ in $(seq 1 600); do
    grep -qs "page open" "$root/page.txt" && break
    kill -0 "$viewer" 2>/dev/null || { echo "the page did not open:"; cat "$root/page.txt"; exit 1; }
    sleep 0.1
  done
fi

ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
# CPU ticks of the named threads, "name ticks" a line. The name may hold
# blanks; the fields after it are counted from the closing parenthesis.
thread_ticks() {
  for t in /proc/"$pid"/task/*/stat; do
    sed -E 's/^[0-9]+ \((.*)\) (.*)$/\1|\2/' "$t" 2>/dev/null
  done | awk -F'|' '{ split($2, f, " "); print $1, f[12] + f[13] }'
}
# Wake-ups (context switches) of the controller's threads, all together.
controller_wakes() {
  for t in /proc/"$pid"/task/*; do
    case "$(cat "$t/comm" 2>/dev/null)" in sim-* | desk-* | bench-*) continue ;; esac
    awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }' "$t/status" 2>/dev/null
  done | awk '{ n += $1 } END { print n + 0 }'
}
hz=$(getconf CLK_TCK)
wakes0=$(controller_wakes)
before=$(thread_ticks)
t0=$(ticks)
s0=$(date +%s.%N)
sleep "$window"
t1=$(ticks)
s1=$(date +%s.%N)
after=$(thread_ticks)
wakes1=$(controller_wakes)
case "$mode" in
  ft817) grep -q "OK works->catSerFD=" "$trace" || { echo "the FT-817 link did not start"; exit 1; } ;;
  remote) [ "$(grep -c "CAT serial found:" "$trace")" -ge 2 ] || { echo "the CAT relay did not start"; exit 1; } ;;
esac
awk -v t="$((t1 - t0))" -v hz="$hz" -v a="$s0" -v b="$s1" -v n="$(ls "/proc/$pid/task" | wc -l)" \
  'BEGIN { s = b - a; printf "idle CPU: %.2f s of CPU in %.1f s = %.2f %% of one core (%d threads)\n", t / hz, s, 100 * t / hz / s, n }'
# Per thread, and the controller apart from the bench's own threads (the
# simulated peers "sim-...", the desk "desk-...", the bench's "bench-...").
# The controller's threads carry the names of its thread table; its main
# thread keeps the program's name.
awk -v hz="$hz" -v secs="$(awk -v a="$s0" -v b="$s1" 'BEGIN { print b - a }')" '
  NR == FNR { before[$1] += $2; next }
  { after[$1] += $2 }
  END {
    for (n in after) {
      pct = 100 * (after[n] - before[n]) / hz / secs
      if (n ~ /^(sim|desk|bench)-/) bench += pct; else controller += pct
      line[n] = pct
    }
    printf "  controller: %.2f %% of one core; bench peers and desk: %.2f %%\n", controller, bench
    for (n in line) printf "  thread %s: %.2f %% of one core\n", n, line[n] | "sort -t: -k2 -rn"
  }' <(sed -E 's/ ([0-9]+)$/|\1/; s/ /_/g; s/\|/ /' <<<"$before") \
     <(sed -E 's/ ([0-9]+)$/|\1/; s/ /_/g; s/\|/ /' <<<"$after")
# What the controller's wake-ups alone cost: a bare process waking as often,
# for as long as the window (at most 20 s). Every wake-up of a thread that
# waits for its line, its next pass or its next frame costs the kernel's
# switch to it and back, more so on a virtual machine at rest.
floor=$(dirname "$bench")/../benchmarks/wake_floor
rate=$(awk -v a="$wakes0" -v b="$wakes1" -v a0="$s0" -v b0="$s1" 'BEGIN { printf "%.0f", (b - a) / (b0 - a0) }')
if [ -x "$floor" ] && [ "$rate" -gt 0 ]; then
  echo "  controller: $rate wake-ups a second; a bare process waking as often: $("$floor" "$rate" "$(( window < 20 ? window : 20 ))") % of one core"
fi
# The screen's pictures and their encodings: none without a page.
url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/' "$trace" | head -n 1)
if [ -n "$url" ] && command -v curl >/dev/null; then
  state=$(curl -s "${url}api/state")
  field() { grep -o "\"$1\":[0-9]*" <<<"$state" | cut -d: -f2; }
  echo "  screen: $(field picture) pictures shown, $(field pngs_encoded) encoded as PNG"
fi
