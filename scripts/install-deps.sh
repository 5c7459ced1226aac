#!/usr/bin/env bash
# Installs the Debian packages one of the two commands needs:
#   scripts/install-deps.sh bench   the compiler and the libraries the bench builds and runs on
#   scripts/install-deps.sh test    those, and what the tests, fuzzing and benchmarks add
#   scripts/install-deps.sh armhf   the cross compiler, qemu and the board's (armhf) libraries
#   scripts/install-deps.sh package Debian's packaging tools and the package check's chroot
# Runs only apt-get, and only when something is missing.
set -euo pipefail

bench_packages=(
  build-essential cmake ninja-build pkg-config
  libpng-dev libfreetype-dev fonts-dejavu-core fonts-paratype
  libopus-dev libasound2-dev
  libusb-1.0-0-dev libssl-dev libglib2.0-dev
  libcpp-httplib-dev nlohmann-json3-dev
)
test_packages=(
  git
  clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev googletest libbenchmark-dev libfftw3-dev
  libasound2-plugins alsa-utils
  python3 python3-serial python3-websockets
)
# The board's build: Debian's cross toolchain, the armhf libraries as
# multiarch packages, and qemu to run the armhf tests here.
armhf_packages=(
  crossbuild-essential-armhf qemu-user file
  libpng-dev:armhf libfreetype-dev:armhf libopus-dev:armhf libasound2-dev:armhf
  libusb-1.0-0-dev:armhf libssl-dev:armhf libglib2.0-dev:armhf
  libcpp-httplib-dev:armhf libgtest-dev:armhf libgmock-dev:armhf
)
package_packages=(dpkg-dev debootstrap systemd file)

case "${1:-}" in
  bench) packages=("${bench_packages[@]}") ;;
  test) packages=("${bench_packages[@]}" "${test_packages[@]}") ;;
  armhf) packages=("${bench_packages[@]}" "${armhf_packages[@]}") ;;
  package) packages=("${package_packages[@]}") ;;
  *)
    echo "usage: $0 bench|test|armhf|package" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  if [ "$1" = armhf ] && ! dpkg --print-foreign-architectures | grep -qx armhf; then
    $SUDO dpkg --add-architecture armhf
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The desk page's browser test: Node with npm, and Debian's chromium (the
# test drives it by its path; no browser is downloaded).
if [ "$1" = test ] && { ! command -v npm >/dev/null || ! command -v chromium >/dev/null; }; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  command -v npm >/dev/null || $SUDO apt-get install -y -qq --no-install-recommends nodejs npm
  $SUDO apt-get install -y -qq --no-install-recommends chromium
fi
