#!/usr/bin/env bash
# Configures and builds Quorvia into build/ with Ninja. Extra arguments go to the build step
# (for example: --target quorvia).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
if [ ! -f build/build.ninja ]; then
  # ccache keeps rebuilds of a fresh clone on the same machine short.
  launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -G Ninja -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
fi
cmake --build build -j"$(nproc)" "$@"
