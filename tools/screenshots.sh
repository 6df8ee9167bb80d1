#!/usr/bin/env bash
# Takes screenshots of the window in a virtual display, with a term shown and the category list
# open: one at 100 % on a 1280x900 screen and one at 150 % on a 1920x1080 screen.
#   bash tools/screenshots.sh [program] [folder]
# The program defaults to build/app/quorvia, the folder to docs/ (screenshot-100.png and
# screenshot-150.png). A third argument "all" adds 150 % and 200 % on a 1280x800 screen.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
exe="${1:-$here/build/app/quorvia}"
out="${2:-$here/docs}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

# scale, screen, file
shoot() {
  local scale="$1" screen="$2" file="$3"
  local work
  work="$(mktemp -d)"
  cp "$exe" "$work/quorvia"
  QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" xvfb-run -a -s "-screen 0 ${screen}x24" bash -c '
    set -u
    work="$1"; scale="$2"; file="$3"
    cd "$work"
    ./quorvia >"$work/out.log" 2>&1 &
    pid=$!
    wid=""
    for _ in $(seq 1 120); do
      sleep 0.5
      wid="$(xdotool search --name "Quorvia 1" 2>/dev/null | head -1 || true)"
      [ -n "$wid" ] && break
    done
    if [ -z "$wid" ]; then echo "screenshots: the window did not show" >&2; kill "$pid"; exit 1; fi
    sleep 3
    # Points of the layout (client pixels at 100 %), scaled.
    at() { awk -v s="$scale" -v x="$1" -v y="$2" "BEGIN { printf \"%d %d\", x * s, y * s }"; }
    xdotool mousemove --window "$wid" $(at 80 262) click 1   # the fourth term of the grid
    sleep 3
    xdotool mousemove --window "$wid" $(at 491 179) click 1  # 按分类查看
    sleep 1
    xdotool mousemove --window "$wid" $(at 700 600)
    sleep 1
    import -window "$wid" "$file"
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  ' _ "$work" "$scale" "$file"
  rm -rf "$work"
  echo "screenshots: $file"
}

shoot 1 1280x900 "$out/screenshot-100.png"
shoot 1.5 1920x1080 "$out/screenshot-150.png"
if [ "${3:-}" = all ]; then
  shoot 1.5 1280x800 "$out/screenshot-150-1280x800.png"
  shoot 2 1280x800 "$out/screenshot-200-1280x800.png"
fi
