#!/usr/bin/env bash
# The medium against the .deb, on this machine:
#   1. the medium's .tar.gz against its limit of 35 MB;
#   2. from `sh setup.sh` on the medium to the window mapped, against the installed .deb's window
#      (norvel-setup from the unpacked package, the system's Qt 6), both started in the medium's
#      folder under a virtual display (Xvfb); also the medium without exec bits, which setup.sh
#      copies to a temporary folder first. Interleaved rounds, medians; target 1.2.
#
#   bash bench/medium-start.sh [BUILD_DIR]     (run `make medium` and `make deb` first)
#
# BENCH_MEDIUM names another medium folder than BUILD_DIR/medium; BENCH_STARTS the rounds (15).
# Needs Xvfb and Debian's python3 with python3-xlib.
set -euo pipefail
source "$(dirname "$0")/common.sh" "${1:-build}"
out=$(cd "${BENCH_MEDIUM:-$build/medium}" && pwd)
starts=${BENCH_STARTS:-15}
bench="$build/bench-medium"

medium="$out/norvel-setup"
deb=$(ls "$build"/deb/norvel-setup_*_amd64.deb 2>/dev/null | head -n 1)
[ -x "$medium/norvel-setup" ] || { echo "no medium at $medium: make medium first" >&2; exit 1; }
[ -n "$deb" ] || { echo "no .deb under $build/deb: make deb first" >&2; exit 1; }

awk -v size="$(stat -c %s "$out/norvel-setup.tar.gz")" \
  'BEGIN { printf "== medium .tar.gz: %.1f MB (limit 35 MB)\n", size / 1e6 }'

rm -rf "$bench" && mkdir -p "$bench/deb" "$bench/runtime"
dpkg-deb -x "$deb" "$bench/deb"
cp -R "$medium" "$bench/noexec"
find "$bench/noexec" -type f -exec chmod a-x {} +
export NORVEL_PREFIX="$bench/prefix" XDG_RUNTIME_DIR="$bench/runtime" WINE=none
chmod 700 "$XDG_RUNTIME_DIR"

Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$bench/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do [ -s "$bench/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$bench/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

echo "== Start-up, exec until mapped, $starts rounds"
/usr/bin/python3 "$source_dir/bench/xwindow.py" startup-against "$starts" 1.2 \
  "deb=$medium:$bench/deb/usr/bin/norvel-setup" \
  "medium=$bench:sh $medium/setup.sh" \
  "copied=$bench:sh $bench/noexec/setup.sh"
