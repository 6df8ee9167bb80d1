#!/usr/bin/env bash
# Runs the built program from a fresh folder in a virtual display: it must write its database,
# show its window (a screenshot is saved) and close when asked to, like from its close box.
set -euo pipefail
exe="$1"; closer="$2"; shot="$3"; expected_db="${4:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/quorvia"
rm -f "$shot"

# The window comes up without the browser engine's libraries: the program loads them from its
# module once the window is shown.
if readelf -d "$exe" | grep -q "NEEDED.*libQt6\(WebEngine\|Quick\|OpenGL\)"; then
  echo "smoke: the program itself links the browser engine"; exit 1
fi

# The program runs on the virtual X display, whatever platform the tests around it use.
export QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  set -u
  work="$1"; closer="$2"; shot="$3"
  "$work/quorvia" >"$work/out.log" 2>&1 &
  pid=$!
  shown=0
  for _ in $(seq 1 600); do
    sleep 0.1
    if xwininfo -root -tree 2>/dev/null | grep -q "\"Quorvia 1.2.20160122 \[免费版\]\""; then shown=1; break; fi
    kill -0 "$pid" 2>/dev/null || break
  done
  if [ "$shown" != 1 ]; then echo "smoke: the window did not show"; cat "$work/out.log"; kill "$pid" 2>/dev/null; exit 1; fi
  window_id() { xwininfo -root -tree 2>/dev/null | grep "\"Quorvia 1.2.20160122 \[免费版\]\"" | awk "{print \$1}"; }
  first="$(window_id)"
  sleep 3   # let the start page render
  # The browser engine starts after the window shows; the window stays the one that was shown.
  if [ "$(window_id)" != "$first" ]; then echo "smoke: the window was made anew ($first, then $(window_id))"; kill "$pid"; exit 1; fi
  import -window root "$shot"
  "$closer" "Quorvia 1.2.20160122" || { kill "$pid"; exit 1; }
  for _ in $(seq 1 40); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.25
  done
  if kill -0 "$pid" 2>/dev/null; then echo "smoke: the program did not end after its window closed"; kill -9 "$pid"; exit 1; fi
  wait "$pid"
' _ "$work" "$closer" "$shot"

test -s "$work/data.mdb" || { echo "smoke: no data.mdb was written"; exit 1; }
if [ -n "$expected_db" ]; then
  cmp -s "$work/data.mdb" "$expected_db" || { echo "smoke: data.mdb differs from the database the build carries"; exit 1; }
fi
test -s "$shot" || { echo "smoke: no screenshot"; exit 1; }
test ! -e "$work/Temp" || { echo "smoke: the page folder outlived the window"; exit 1; }
if grep -q "browser engine's module" "$work/out.log"; then cat "$work/out.log"; exit 1; fi
echo "smoke: window shown and closed; screenshot in $shot"
