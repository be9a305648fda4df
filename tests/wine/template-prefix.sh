#!/usr/bin/env bash
# The wine tests' one template prefix per run, which every case clones.
#   template-prefix.sh boot WINE WINESERVER PREFIX   builds it afresh (wineboot -i, then waits
#                                                   for its wineserver to end) and says how long
#   template-prefix.sh remove WINESERVER PREFIX     stops its wineserver, if any, and removes it
set -euo pipefail
action=${1:?usage: template-prefix.sh boot|remove ...}
case $action in
  boot)
    wine=$2 server=$3 prefix=$4
    [ -d "$prefix" ] && WINEPREFIX=$prefix "$server" -k 2>/dev/null || true
    rm -rf "$prefix"
    mkdir -p "$(dirname "$prefix")"
    started=$(date +%s%N)
    # The environment the setup gives every Wine call: no display, quiet, no menus, no Mono or
    # Gecko, code page 936 when the locale is there.
    lang=C.UTF-8
    locale -a 2>/dev/null | grep -qix 'zh_CN.utf8' && lang=zh_CN.UTF-8
    env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all LANG=$lang \
      WINEDLLOVERRIDES='winemenubuilder.exe=d;mscoree,mshtml=' "$wine" wineboot -i
    WINEPREFIX=$prefix "$server" -w
    elapsed=$((($(date +%s%N) - started) / 1000000))
    printf 'template prefix booted in %d.%03d s: %s\n' $((elapsed / 1000)) $((elapsed % 1000)) "$prefix"
    ;;
  remove)
    server=$2 prefix=$3
    [ -d "$prefix" ] && WINEPREFIX=$prefix "$server" -k 2>/dev/null || true
    rm -rf "$prefix"
    ;;
  *)
    echo "unknown action: $action" >&2
    exit 2
    ;;
esac
