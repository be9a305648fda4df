#!/usr/bin/env bash
# Times the Wine part of an unattended client installation into an existing prefix against the
# seven Wine calls that installation used to make, the least they cost: one `reg add` and six
# `regsvr32` in one wineserver. The installation makes them all in one Wine process (the Wine
# helper, built beside the program). Prints each round, the ratio's minimum, median and maximum
# (target: at most 0.3) and the median time of the whole installation with Wine (target: at most
# 1.5 s).
#
#   bash bench/wine-run.sh [BUILD_DIR]     (default: build; needs the wine tests' stand-ins,
#                                           built where wine and x86_64-w64-mingw32-gcc are)
#
# The Wine part of a round is the installation with Wine less the same installation with
# WINE=none; the bare minimum is the seven calls one after another in a shell, in a wineserver
# started just before them (`wineserver -p`) and stopped after them. The rounds interleave the
# three, so that a machine whose speed drifts treats them alike.
#
# Settings through the environment:
#   BENCH_DIR     where the package and the prefix go (default BUILD_DIR/bench-wine); the prefix
#                 is booted once and kept for a second run
#   BENCH_ROUNDS  rounds (default 7)
#   BENCH_EXE     the setup program to time (default BUILD_DIR/norvel-setup), for example an
#                 earlier build to compare with
#   BENCH_ONLY    "install" or "bare": one installation or one bare sequence, nothing printed,
#                 for timing from outside
#   BENCH_MACHINE i686: the package's program and controls built for i686, as the real packages'
#                 are (default x86_64)
set -euo pipefail
source "$(dirname "$0")/common.sh" "${1:-build}"
bench=${BENCH_DIR:-$build/bench-wine}
rounds=${BENCH_ROUNDS:-7}
exe=${BENCH_EXE:-$build/norvel-setup}
stand_ins="$build/tests/wine/stand-ins"
[ "${BENCH_MACHINE:-x86_64}" = i686 ] && stand_ins="$build/tests/wine/stand-ins-i686"
controls=(MSDATGRD.OCX COMCTL32.OCX COMDLG32.OCX MCI32.OCX MSCOMCTL.OCX MSWINSCK.OCX)
run_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Run'

bench_needs wine wineserver
bench_needs_build "$exe"
[ -f "$stand_ins/MCI32.OCX" ] || { echo "no stand-ins in $stand_ins: build the wine tests" >&2; exit 1; }

package="$bench/package"
prefix="$bench/prefix"
folder="$prefix/drive_c/NorvelFile"
export XDG_CONFIG_HOME="$bench/config" XDG_CONFIG_DIRS="$bench/xdg" XDG_STATE_HOME="$bench/state"
export XDG_RUNTIME_DIR="$bench/runtime" WINEPREFIX="$prefix"
unset DISPLAY WAYLAND_DISPLAY NORVEL_PREFIX
# The environment the setup program gives its Wine calls.
wine_environment=(WINEDEBUG=-all LANG=C.UTF-8
  'WINEDLLOVERRIDES=winemenubuilder.exe,winedbg.exe=d;mscoree,mshtml=')
locale -a 2>/dev/null | grep -qix 'zh_CN.utf8' && wine_environment[1]=LANG=zh_CN.UTF-8

prepare() {
  mkdir -p "$bench/xdg" "$bench/state" "$bench/config"
  mkdir -p -m 700 "$bench/runtime"
  if [ ! -d "$package/客户机" ]; then
    bench_needs sqlite3
    mkdir -p "$package/客户机/date"
    cp "$stand_ins"/NorVelT.exe "${controls[@]/#/$stand_ins/}" "$package/客户机/"
    sqlite3 "$package/客户机/date/unitlib.mdb" <"$source_dir/demo/sql/unitlib.sql"
  fi
  if [ ! -e "$prefix/system.reg" ]; then
    echo "Booting the prefix $prefix ..." >&2
    mkdir -p "$prefix"
    env "${wine_environment[@]}" wine wineboot -i >/dev/null 2>&1
    wineserver -k 2>/dev/null || true
  fi
}

install() {
  WINE=$1 "$exe" install --kind client --dir 'c:\NorvelFile' --yes --package "$package" \
    --server-ip 192.168.1.10 --log "$bench/setup.log" >/dev/null 2>&1 || true
}

# The seven calls, each waited for, in one wineserver.
bare() {
  wineserver -p30
  env "${wine_environment[@]}" wine reg add "$run_key" /v NorvelF /t REG_SZ \
    /d 'c:\NorvelFile\NorVelT.exe' /f /reg:32 >/dev/null 2>&1
  for control in "${controls[@]}"; do
    env "${wine_environment[@]}" wine regsvr32 /s "$folder/$control" >/dev/null 2>&1
  done
  wineserver -k
}

milliseconds() {
  local started=$(date +%s%N)
  "$@"
  echo $((($(date +%s%N) - started) / 1000000))
}

prepare
case ${BENCH_ONLY:-} in
  install) install wine; exit 0 ;;
  bare) bare; exit 0 ;;
esac
install none  # the install folder exists from here on, as in every counted round

ratios=()
installations=()
printf '%-6s %12s %12s %12s %8s\n' round with-wine without wine-part/bare bare
for round in $(seq "$rounds"); do
  with=$(milliseconds install wine)
  without=$(milliseconds install none)
  base=$(milliseconds bare)
  ratio=$(awk -v a="$with" -v b="$without" -v c="$base" 'BEGIN { printf "%.3f", (a - b) / c }')
  ratios+=("$ratio")
  installations+=("$with")
  printf '%-6s %10s ms %10s ms %12s %6s ms\n' "$round" "$with" "$without" "$ratio" "$base"
done
# The minimum, median and maximum of the numbers on standard input, printed with the format
# (rounds, minimum, median, maximum).
spread() {
  sort -n | awk -v format="$1" '
    { value[NR] = $1 }
    END {
      median = NR % 2 ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2
      printf format, NR, value[1], median, value[NR]
    }'
}
printf '%s\n' "${ratios[@]}" |
  spread 'Wine part / bare minimum over %d rounds: min %.3f, median %.3f, max %.3f\n'
printf '%s\n' "${installations[@]}" |
  spread 'Client installation with Wine into the existing prefix, %d rounds: min %d ms, median %d ms, max %d ms\n'
