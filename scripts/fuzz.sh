#!/usr/bin/env bash
# A longer fuzzing run of one target: scripts/fuzz.sh NAME [SECONDS]
# (NAME as in fuzz/NAME_fuzz.cpp; default 300 s). New inputs go to a
# scratch corpus next to the seeds, which stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:?usage: scripts/fuzz.sh NAME [SECONDS]}
seconds=${2:-300}
scripts/install-deps.sh test
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DHFAMP_FUZZ=ON -DHFAMP_BENCHMARKS=OFF >/dev/null
cmake --build build/fuzz --target "fuzz_$name"
mkdir -p "build/fuzz/corpus-$name"
"build/fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" "build/fuzz/corpus-$name" "fuzz/corpus/$name"
