#!/usr/bin/env bash
# The window against the unattended mode, under a virtual display (Xvfb), measured from outside
# as an X client:
#   1. the window's installation of a package of 20,000 small files, from the click on 开始安装
#      until the closing message appears, against the unattended installation of the same
#      package (exec to exit); rounds interleaved, median ratio;
#   2. the longest time the window leaves a _NET_WM_PING (sent every 50 ms) unanswered while it
#      installs the package of 20,000 small files, a package holding one 1 GiB file, and a package
#      with a manifest whose last files are three of 100 MiB (checked while copied: the run waits
#      for their hashing after the copy), and while a Wine registration after the closing message
#      hangs until the Wine call's limit (the stand-in Wine of the tests, the limit set small);
#   3. the window's start-up (exec until mapped) against a dialog that makes the same controls
#      with the same texts and fonts from the window's layout table and nothing else
#      (bench/same_controls_dialog.cpp), against a bare Qt 6 dialog of the same size (kept for
#      the history of the figures), and the window started in a folder with 300 subfolders.
#
#   bash bench/window-vs-unattended.sh [BUILD_DIR]     (default: build; run `make build` first)
#
# Settings through the environment:
#   BENCH_DIR     where the packages, the drive prefix and the installs go (default BUILD_DIR/bench-window)
#   BENCH_EXE     the setup program to measure (default BUILD_DIR/norvel-setup)
#   BENCH_ROUNDS  rounds of the installation comparison (default 11)
#   BENCH_STARTS  rounds of the start-up comparison (default 25)
#   BENCH_LARGE_MIB  size of the large file (default 1024)
#   BENCH_WINE_LIMIT  the Wine call's limit in seconds for the hanging registration (default 3)
#   BENCH_PARTS   which to run (default "install ping wine startup": wine is the ping during the
#                 hanging registration)
# Needs Xvfb, Debian's python3 with python3-xlib, sqlite3, gcc, g++, libxcb and Qt 6's development files.
set -euo pipefail
source "$(dirname "$0")/common.sh" "${1:-build}"
bench=${BENCH_DIR:-$build/bench-window}
exe=${BENCH_EXE:-$build/norvel-setup}
rounds=${BENCH_ROUNDS:-11}
starts=${BENCH_STARTS:-25}
large_mib=${BENCH_LARGE_MIB:-1024}
wine_limit=${BENCH_WINE_LIMIT:-3}
parts=" ${BENCH_PARTS:-install ping wine startup} "
python=/usr/bin/python3

bench_needs Xvfb sqlite3 gcc g++ pkg-config "$python"
"$python" -c 'import Xlib' 2>/dev/null || { echo "needs python3-xlib" >&2; exit 1; }
bench_needs_build "$exe"

small="$bench/small"
large="$bench/large"
checked="$bench/checked"
tiny="$bench/tiny"
mkdir -p "$bench"
window_exe=$(dirname "$exe")/norvel-setup-window
# Makes the package (make_bench_package's arguments), with a manifest when MANIFEST is set, and
# puts the program beside it: the program finds its package folders beside itself, and its window
# program too.
program_package() {
  bench_package "$@"
  [ -z "${MANIFEST:-}" ] || "$exe" manifest "$1" >/dev/null
  cp "$exe" "$window_exe" "$1/"
}
# Only the packages the chosen parts install are made: the large ones take minutes.
if [[ $parts == *" install "* || $parts == *" ping "* || $parts == *" startup "* ]]; then
  program_package "$small" 200 100 0 0
fi
if [[ $parts == *" ping "* ]]; then
  program_package "$large" 0 0 1 "$large_mib"
  MANIFEST=1 program_package "$checked" 200 100 3 100
fi
[[ $parts != *" wine "* ]] || program_package "$tiny" 1 10 0 0

# A start-up folder with SF.txt and 300 subfolders, and the bare dialog.
crowded="$bench/crowded"
if [[ $parts == *" startup "* ]]; then
  mkdir -p "$crowded"
  cp "$small/SF.txt" "$crowded/"
  for n in $(seq 1 300); do mkdir -p "$crowded/folder$n"; done
fi
# The bare dialog, the same-controls dialog, and the pinger: a small xcb client, so that its own
# pace does not blur the figure.
bare="$bench/bare-dialog"
if [ ! -x "$bare" ] || [ "$source_dir/bench/bare_dialog.cpp" -nt "$bare" ]; then
  # shellcheck disable=SC2046
  g++ -O2 -fPIC -o "$bare" "$source_dir/bench/bare_dialog.cpp" $(pkg-config --cflags --libs Qt6Widgets)
fi
same="$bench/same-controls-dialog"
layout="$source_dir/app/qt/form1_layout"
if [ ! -x "$same" ] || [ "$source_dir/bench/same_controls_dialog.cpp" -nt "$same" ] ||
  [ "$layout.h" -nt "$same" ] || [ "$layout.cpp" -nt "$same" ]; then
  # shellcheck disable=SC2046
  g++ -std=c++20 -O2 -fPIC -I"$source_dir" -o "$same" "$source_dir/bench/same_controls_dialog.cpp" \
    "$layout.cpp" $(pkg-config --cflags --libs Qt6Widgets)
fi
xping="$bench/xping"
if [ ! -x "$xping" ] || [ "$source_dir/bench/xping.c" -nt "$xping" ]; then
  # shellcheck disable=SC2046
  gcc -O2 -o "$xping" "$source_dir/bench/xping.c" $(pkg-config --cflags --libs xcb)
fi

# The installations' surroundings inside the bench folder (the login entries they write too);
# Wine stays out.
bench_unattended_environment "$bench"
export NORVEL_PREFIX="$bench/prefix"
install_dest="$NORVEL_PREFIX/drive_c/NorvelFile"
export BENCH_RESET="rm -rf '$install_dest'; sync"

# A display of our own; it goes when the script ends.
display_file="$bench/display"
Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$display_file" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do [ -s "$display_file" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$display_file")"
# No desktop session: no file manager is started after the closing message.
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

if [[ $parts == *" install "* ]]; then
echo "== Installation of $(find "$small/客户机" -type f | wc -l) files: window vs unattended, $rounds rounds"
BENCH_WORKDIR="$small" "$python" "$source_dir/bench/xwindow.py" install "$rounds" \
  "$small/norvel-setup" -- \
  "$small/norvel-setup" install --kind client --dir 'c:\NorvelFile' --server-ip 10.0.0.1 \
  --log "$bench/install.log"
fi

if [[ $parts == *" ping "* ]]; then
echo "== Longest unanswered ping while the window installs $(find "$small/客户机" -type f | wc -l) small files"
BENCH_WORKDIR="$small" "$python" "$source_dir/bench/xwindow.py" ping "$xping" "$small/norvel-setup"

echo "== Longest unanswered ping while the window installs one ${large_mib} MiB file"
BENCH_WORKDIR="$large" "$python" "$source_dir/bench/xwindow.py" ping "$xping" "$large/norvel-setup"

echo "== Longest unanswered ping while the window installs a checked package whose last files are large"
BENCH_WORKDIR="$checked" "$python" "$source_dir/bench/xwindow.py" ping "$xping" "$checked/norvel-setup"
fi

if [[ $parts == *" wine "* ]]; then
echo "== Longest unanswered ping while a Wine registration hangs until its limit of $wine_limit s"
# The stand-in Wine answers every call but the registration of MCI32.OCX, which never ends: the
# run stops it at the limit and ends with the summary of failed steps ("出错").
(
  export WINE="$source_dir/tests/support/wine-stand-in/wine" NORVEL_WINE_TIMEOUT="$wine_limit"
  export WINE_STAND_IN_RULES='*MCI32.OCX*=hang' BENCH_DIR="$bench"
  BENCH_WORKDIR="$tiny" "$python" "$source_dir/bench/xwindow.py" ping-past-closing "$xping" 出错 \
    "$tiny/norvel-setup"
)
fi

if [[ $parts == *" startup "* ]]; then
echo "== Start-up, exec until mapped, $starts rounds"
BENCH_RESET=true "$python" "$source_dir/bench/xwindow.py" startup "$starts" \
  "bare-dialog=$small:$bare" "same-controls=$small:$same" "window=$small:$small/norvel-setup" \
  "300-folders=$crowded:$small/norvel-setup"
fi
