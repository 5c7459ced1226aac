#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: with warnings as
# errors, under AddressSanitizer with UndefinedBehaviorSanitizer, the threaded
# tests under ThreadSanitizer, every fuzz target over its seed corpus, and
# the benchmarks in their short form.
set -euo pipefail
cd "$(dirname "$0")/.."

# First, before anything is built: no folder of src/ includes one it must not.
echo "== folder layering"
scripts/check-layering.sh
scripts/check-field-names.sh

scripts/install-deps.sh test

# The browser test's driver and the plotting library, from the lock file.
echo "== npm packages of the desk page"
(cd sim/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)

jobs=$(nproc)
configure() {  # folder, cmake options...
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DHFAMP_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

echo "== build and test (warnings as errors)"
configure build/release
ctest --test-dir build/release --output-on-failure -j "$jobs" --timeout 600

echo "== address and undefined-behaviour sanitizers"
configure build/asan -DHFAMP_SANITIZE=address,undefined -DHFAMP_BENCHMARKS=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 900

echo "== thread sanitizer (threaded, integration and end-to-end tests)"
configure build/tsan -DHFAMP_SANITIZE=thread -DHFAMP_BENCHMARKS=OFF
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  setarch "$(uname -m)" -R ctest --test-dir build/tsan --output-on-failure -j "$jobs" \
  --timeout 900 -L 'threaded|integration|e2e'

echo "== fuzz targets over their seed corpora (libFuzzer)"
CC=clang CXX=clang++ configure build/fuzz -DHFAMP_FUZZ=ON -DHFAMP_BENCHMARKS=OFF
for f in build/fuzz/fuzz/fuzz_*; do
  name=${f##*/fuzz_}
  "$f" -runs=0 "fuzz/corpus/$name" 2>&1 | tail -n 1
done

echo "== benchmarks (short form)"
scripts/benchmarks.sh --short

echo "== all tests passed"
