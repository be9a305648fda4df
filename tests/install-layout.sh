#!/bin/sh
# Each layout of the build's install rules, installed into a scratch folder, works where it lies:
# norvel-setup started without a display finds the window program it installed (which then says
# that there is no display) and the Windows helpers lie beside that window program; the system
# layout's man page holds the --help text.
# Usage: install-layout.sh BUILD_DIR
set -u
build=${1:?usage: install-layout.sh BUILD_DIR}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# component, where norvel-setup lies, where the window program and the helpers lie
for layout in "system bin lib/norvel-setup" "medium . runtime"; do
  set -- $layout
  root="$scratch/$1"
  cmake --install "$build" --prefix "$root" --component "$1" >/dev/null || fail "$1: cmake --install"
  # No display of any kind, the off-screen one CI exports included: with it the window would open
  # where nobody can close it. The time limit ends a window that opens all the same.
  (cd "$scratch" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM WINE=none \
    timeout 60 "$root/$2/norvel-setup" >"$root.out" 2>&1)
  status=$?
  [ "$status" = 1 ] || fail "$1: norvel-setup without a display ended with $status, not 1"
  grep -q '找不到安装窗口程序' "$root.out" && fail "$1: norvel-setup did not find its window: $(cat "$root.out")"
  grep -q '没有可用的显示器' "$root.out" || fail "$1: the window did not say that there is no display"
  for machine in x86_64 i686; do
    [ -f "$root/$3/norvel-wine-helper-$machine.exe" ] ||
      fail "$1: no norvel-wine-helper-$machine.exe beside the window program"
  done
done
zcat "$scratch/system/share/man/man1/norvel-setup.1.gz" 2>/dev/null | grep -q 'norvel-setup install --kind' ||
  fail "system: the man page lacks the --help text"
[ "$failures" = 0 ] || exit 1
echo "both layouts work where they lie"
