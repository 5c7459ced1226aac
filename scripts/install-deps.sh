#!/usr/bin/env bash
# Installs the Debian packages the controller, its bench and its tests need.
# Runs only apt-get, and only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libpng-dev libfreetype-dev fonts-dejavu-core fonts-paratype
  libopus-dev libasound2-dev libasound2-plugins alsa-utils
  libusb-1.0-0-dev libssl-dev libglib2.0-dev
  libcpp-httplib-dev nlohmann-json3-dev
  python3 python3-serial python3-websockets
)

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
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The desk page's browser test: Node with npm, and Debian's chromium (the
# test drives it by its path; no browser is downloaded).
if ! command -v npm >/dev/null || ! command -v chromium >/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  command -v npm >/dev/null || $SUDO apt-get install -y -qq --no-install-recommends nodejs npm
  $SUDO apt-get install -y -qq --no-install-recommends chromium
fi
