#!/usr/bin/env bash
# Installs what the bench needs, builds it, and runs the controller on
# simulated hardware: scripts/bench.sh [hfamp-bench options], e.g. --root DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh bench
# A build folder of its own: the tests and benchmarks (and what they need)
# are left out.
cmake -S . -B build/bench -G Ninja -DHFAMP_TESTS=OFF -DHFAMP_BENCHMARKS=OFF >/dev/null
cmake --build build/bench -j "$(nproc)" --target hfamp-bench
exec build/bench/sim/hfamp-bench "$@"
