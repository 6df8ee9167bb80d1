#!/usr/bin/env bash
# Installs the build into a fresh prefix and validates what a desktop needs from it:
#   install_check.sh <build dir> desktop|appstream
set -euo pipefail
build="$1"; what="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/quorvia" || { echo "install: no bin/quorvia"; exit 1; }
case "$what" in
  desktop)
    entry="$prefix/share/applications/com.example.Quorvia.desktop"
    desktop-file-validate "$entry"
    icon="$prefix/share/icons/hicolor/64x64/apps/com.example.Quorvia.png"
    test "$(identify -format '%wx%h' "$icon")" = "64x64" || { echo "install: icon is not 64x64"; exit 1; }
    grep -qx 'Icon=com.example.Quorvia' "$entry"
    grep -qx 'Exec=quorvia' "$entry"
    ;;
  appstream)
    appstreamcli validate --no-net "$prefix/share/metainfo/com.example.Quorvia.metainfo.xml"
    ;;
  *) echo "usage: install_check.sh <build dir> desktop|appstream"; exit 2 ;;
esac
