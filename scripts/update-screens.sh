#!/usr/bin/env bash
# Redraws the reviewed pictures of the menu and table pages
# (tests/ui/screens/*.png) after a deliberate change of a page. Look at
# every picture before committing it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
ninja -C "$build" tests_ui
HFAMP_UPDATE_SCREENS=1 "$build/tests/tests_ui" --gtest_filter='MenuScreens.*'
git status --short tests/ui/screens
