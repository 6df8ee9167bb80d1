#!/usr/bin/env bash
# Sets the machine up, builds everything and runs every test.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/tools/setup.sh"
bash "$here/tools/build.sh"
export QT_QPA_PLATFORM=offscreen
cd "$here"
ctest --test-dir build --output-on-failure -j2 --timeout 600
