#!/usr/bin/env bash
# Configures and builds Quorvia into build/ with Ninja. Extra arguments go to the build step
# (for example: --target quorvia).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
if [ ! -f build/build.ninja ]; then
  cmake -G Ninja -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j"$(nproc)" "$@"
