#!/usr/bin/env bash
# Installs what is missing, builds, and runs the controller on simulated
# hardware: scripts/bench.sh [hfamp-bench options], e.g. --root DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja >/dev/null
cmake --build build/release -j "$(nproc)" --target hfamp-bench
exec build/release/sim/hfamp-bench "$@"
