#!/usr/bin/env bash
# Runs every benchmark. --short: a quick pass (as the test command does);
# without it, the full runs.
set -euo pipefail
cd "$(dirname "$0")/.."
short=0
[ "${1:-}" = "--short" ] && short=1
if [ ! -d build/release/benchmarks ]; then
  scripts/install-deps.sh test
  cmake -S . -B build/release -G Ninja >/dev/null
fi
cmake --build build/release -j "$(nproc)"
for b in build/release/benchmarks/*_bench; do
  [ -x "$b" ] || continue
  echo "-- ${b##*/}"
  if [ $short -eq 1 ]; then
    HFAMP_BENCH_SHORT=1 "$b" --benchmark_min_time=0.01
  else
    "$b"
  fi
done
cmake --build build/release -j "$(nproc)" --target hfamp-bench >/dev/null
modes=("" ft817 remote)
# With the desk page open: chromium and playwright-core from sim/web.
if command -v chromium >/dev/null && [ -d sim/web/node_modules/playwright-core ]; then
  modes+=(page)
fi
for mode in "${modes[@]}"; do
  echo "-- idle CPU ${mode:-(work mode 1)}"
  if [ $short -eq 1 ]; then
    benchmarks/idle_cpu.sh build/release/sim/hfamp-bench 5 $mode
  else
    benchmarks/idle_cpu.sh build/release/sim/hfamp-bench 60 $mode
  fi
done
echo "-- desk latency"
if [ $short -eq 1 ]; then
  benchmarks/desk_latency.sh build/release/sim/hfamp-bench 200
else
  benchmarks/desk_latency.sh build/release/sim/hfamp-bench 2000
fi
