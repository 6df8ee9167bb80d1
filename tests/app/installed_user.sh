#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root and runs the installed program there
# as an ordinary user in a virtual display. The program folder (root/usr/bin) is not the user's
# to write, so the database and the pages go to the user's own folders:
#   1. first start: the window shows the term list, the database is the one the build carries,
#      the window's class is the one the desktop entry names;
#      a click on a term shows its page; the close removes the page folder;
#   2. second start: the database is used as it is;
#   3. a damaged database: the recovery message, the file is gone, the window closes by itself;
#   4. the next start writes the database anew and works.
#   installed_user.sh <build dir> <close_window> <database the build carries>
# Under root (as in CI) the program runs as the system user "quorvia-test", made when missing.
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
  # ---- as the ordinary user, inside the virtual display ----
  shift
  exe="$1"; closer="$2"; shipped="$3"; shots="$4"
  caption='Quorvia 1\.2\.20160122 \[免费版\]'  # as a pattern
  database="$HOME/.local/share/Quorvia/data.mdb"
  pages="$HOME/.cache/Quorvia/Temp"
  fail() { echo "installed: $*"; [ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null; exit 1; }
  start() { "$exe" >>"$shots/out.log" 2>&1 & pid=$!; }
  # The id of the window whose whole title matches the pattern $1, once it shows (empty after
  # 30 s or when the program ends).
  window() {
    local id=""
    for _ in $(seq 1 60); do
      id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)"
      [ -n "$id" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.5
    done
    echo "$id"
  }
  ended() {
    for _ in $(seq 1 40); do kill -0 "$pid" 2>/dev/null || { wait "$pid" || true; return 0; }; sleep 0.25; done
    return 1
  }
  close_main() {
    "$closer" "Quorvia 1.2.20160122" || fail "no window to close"
    ended || fail "the program did not end after its window closed"
  }
  # Fraction of dark pixels in a part of the screen: <w>x<h>+<x>+<y> relative to the window.
  ink() {
    local shot="$1" w="$2" h="$3" x="$4" y="$5"
    convert "$shot" -crop "${w}x${h}+$((X + x))+$((Y + y))" -colorspace gray -threshold 60% \
      -format '%[fx:1-mean]' info:
  }

  # 1. First start.
  start
  main="$(window "$caption")"
  [ -n "$main" ] || fail "first start: the window did not show (a message box: $(window Quorvia))"
  eval "$(xdotool getwindowgeometry --shell "$main")"
  # The desktop entry claims the window by its class.
  wmclass="$(sed -n 's/^StartupWMClass=//p' "${exe%/bin/quorvia}/share/applications/com.example.Quorvia.desktop")"
  xprop -id "$main" WM_CLASS | grep -q "\"$wmclass\"\$" ||
    fail "the window's class ($(xprop -id "$main" WM_CLASS)) is not StartupWMClass=$wmclass"
  cmp -s "$database" "$shipped" || fail "first start: $database is not the database the build carries"
  sleep 2
  import -window root "$shots/first.png"
  # The lowest rows of the term grid hold titles: the list fills the grid.
  awk -v v="$(ink "$shots/first.png" 220 36 30 560)" 'BEGIN { exit !(v > 0.015) }' ||
    fail "first start: the term grid is empty"
  # A click on the first data row writes its page and shows it in the pane.
  for dy in $(seq 214 6 280); do
    xdotool mousemove $((X + 80)) $((Y + dy)) click 1
    sleep 0.3
    [ -n "$(ls -A "$pages" 2>/dev/null)" ] && break
  done
  page="$(ls "$pages"/*.htm 2>/dev/null | head -1)"
  [ -n "$page" ] || fail "a click on the term grid wrote no page into $pages"
  sleep 2
  import -window root "$shots/page.png"
  for shot in first page; do
    convert "$shots/$shot.png" -crop "600x380+$((X + 286))+$((Y + 220))" "$shots/$shot-pane.png"
  done
  changed="$(compare -metric AE "$shots/first-pane.png" "$shots/page-pane.png" null: 2>&1 || true)"
  [ "${changed%%.*}" -gt 2000 ] 2>/dev/null || fail "the pane did not change after the click ($changed pixels)"
  close_main
  [ ! -e "$pages" ] || fail "the page folder outlived the window"

  # 2. Second start: the database stays as it is.
  touch -d "2 days ago" "$database"
  before="$(stat -c %Y "$database")"
  start
  [ -n "$(window "$caption")" ] || fail "second start: the window did not show"
  close_main
  [ "$(stat -c %Y "$database")" = "$before" ] || fail "second start: the database was written again"
  cmp -s "$database" "$shipped" || fail "second start: the database changed"

  # 3. A damaged database: the message, the file discarded, the window closes on its own.
  echo "These are not the pages of a database." >"$database"
  start
  box="$(window Quorvia)"
  [ -n "$box" ] || fail "damaged database: no message box"
  [ ! -e "$database" ] || fail "damaged database: the file is still there while the message shows"
  xdotool windowfocus --sync "$box" key Return
  [ -n "$(window "$caption")" ] || fail "damaged database: the window did not show after the message"
  for _ in $(seq 1 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
  ended || fail "damaged database: the window did not close by itself"

  # 4. The next start writes the database anew.
  start
  [ -n "$(window "$caption")" ] || fail "after the recovery: the window did not show"
  cmp -s "$database" "$shipped" || fail "after the recovery: the database was not written anew"
  close_main
  echo "installed: all four starts as expected"
  exit 0
fi

# ---- as whoever runs the test ----
build="$1"; closer="$2"; shipped="$3"
scratch="$(mktemp -d)"
cleanup() { chmod -R u+w "$scratch" 2>/dev/null || true; rm -rf "$scratch"; }
trap cleanup EXIT
chmod 755 "$scratch"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
deb="$(ls "$scratch"/pkg/quorvia_*.deb)"
# The shared-library scan named the libraries the program needs.
dpkg-deb -f "$deb" Depends | grep -q 'libqt6webenginewidgets6' ||
  { echo "installed: the package depends on no Qt library: $(dpkg-deb -f "$deb" Depends)"; exit 1; }
dpkg-deb -x "$deb" "$scratch/root"
test -x "$scratch/root/usr/bin/quorvia" || { echo "installed: no usr/bin/quorvia in the package"; exit 1; }
mkdir "$scratch/home" "$scratch/shots"
cp "$closer" "$shipped" "$0" "$scratch/"

run=()
if [ "$(id -u)" -eq 0 ]; then
  user=quorvia-test
  id -u "$user" >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" ||
    id -u "$user" >/dev/null  # made meanwhile by another run
  chown "$user:" "$scratch/home" "$scratch/shots"
  run=(setpriv --reuid="$user" --regid="$user" --clear-groups)
fi
chmod 700 "$scratch/home"
chmod -R a-w "$scratch/root"  # the owner of the unpacked files may not write there either

"${run[@]}" env -i PATH=/usr/bin:/bin HOME="$scratch/home" LANG=C.UTF-8 QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x900x24" \
  bash "$scratch/$(basename "$0")" --inside "$scratch/root/usr/bin/quorvia" \
    "$scratch/$(basename "$closer")" "$scratch/$(basename "$shipped")" "$scratch/shots" || {
  echo "--- program output"; cat "$scratch/shots/out.log" 2>/dev/null
  exit 1
}
