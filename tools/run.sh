#!/usr/bin/env bash
# Sets the machine up, builds Quorvia and runs it. The program lives in build/app/ and writes its
# database beside itself. Without a display it runs in a virtual one: a screenshot of the window is
# saved as build/quorvia-screenshot.png, then the program is closed.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/tools/setup.sh"
bash "$here/tools/build.sh" --target quorvia
exe="$here/build/app/quorvia"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$exe"
fi

shot="$here/build/quorvia-screenshot.png"
rm -f "$shot"
xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  "$1" &
  pid=$!
  for _ in $(seq 1 60); do
    sleep 0.5
    if xwininfo -root -tree 2>/dev/null | grep -q "Quorvia 1"; then break; fi
  done
  sleep 3
  import -window root "$2"
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
' _ "$exe" "$shot"
if [ -f "$shot" ]; then
  echo "Quorvia ran in a virtual display; its window is in $shot"
else
  echo "Quorvia ran in a virtual display, but no screenshot could be taken" >&2
  exit 1
fi
