#!/usr/bin/env bash
# The board's build: cross-compiles the controller and its unit tests for
# Debian armhf (32-bit ARM) and runs the tests under qemu user-mode
# emulation. The programs that start the bench as a process of their own
# (integration, end-to-end, the browser) run only in the native build.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh armhf
cmake -S . -B build/armhf -G Ninja -DHFAMP_WERROR=ON -DHFAMP_BENCHMARKS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/armhf.cmake" >/dev/null
cmake --build build/armhf -j "$(nproc)"
file -b build/armhf/src/hfamp | grep -q 'ARM' || {
  echo "build/armhf/src/hfamp is not an ARM program" >&2
  exit 1
}
ctest --test-dir build/armhf --output-on-failure -j "$(nproc)" --timeout 900
