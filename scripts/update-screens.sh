#!/usr/bin/env bash
# Writes the stored pictures of the screen tests (tests/ui/screens/*.png)
# again from the present code. Look at every changed picture before
# committing it.
#   scripts/update-screens.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
ninja -C "$build" tests_ui
HFAMP_UPDATE_SCREENS=1 "$build/tests/tests_ui" --gtest_filter='Screenshot.*:MenuScreens.*'
git -C "$here" status --short tests/ui/screens
