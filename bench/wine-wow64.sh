#!/usr/bin/env bash
# bench/wine-run.sh under a WoW64 Wine: in an overlay on the Debian unstable tree with that
# suite's Wine (deploy/medium/debian-tree.sh TREES sid wow64, made once), with the medium's
# program (the one `make medium` or the medium tests made). Prints wine-run.sh's figures: the Wine
# part of a client installation into a booted prefix against one `reg add` and six `regsvr32` in
# the same prefix (target: at most 0.3), and the whole installation with Wine (target: at most
# 1.0 s there). The controls are 32-bit where this Wine runs 32-bit code (asked first by running
# the 32-bit program), else 64-bit. Needs root (chroot).
#
#   bash bench/wine-wow64.sh [BUILD_DIR]   (BENCH_ROUNDS as wine-run.sh; the medium is taken from
#                                          BUILD_DIR/medium-tests/medium, else BUILD_DIR/medium)
set -euo pipefail
source "$(dirname "$0")/common.sh" "${1:-build}"
bash "$source_dir/deploy/medium/debian-tree.sh" "$build/debian-trees" sid wow64
tree="$build/debian-trees/sid-wow64"
medium="$build/medium-tests/medium/norvel-setup"
[ -x "$medium/norvel-setup" ] || medium="$build/medium/norvel-setup"
[ -x "$medium/norvel-setup" ] || { echo "no medium: make medium first" >&2; exit 1; }
stand_ins="$build/tests/wine/stand-ins-i686"
[ -f "$stand_ins/NorVelT.exe" ] || { echo "no stand-ins in $stand_ins: build the wine tests" >&2; exit 1; }

work=$(mktemp -d "$build/bench-wow64.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The package is made here: the tree has no sqlite3.
for machine in i686 x86_64; do
  folder="$build/tests/wine/stand-ins-$machine"
  [ "$machine" = x86_64 ] && folder="$build/tests/wine/stand-ins"
  mkdir -p "$work/bench-$machine/package/客户机/date"
  cp "$folder"/*.OCX "$folder/NorVelT.exe" "$work/bench-$machine/package/客户机/"
  sqlite3 "$work/bench-$machine/package/客户机/date/unitlib.mdb" <"$source_dir/demo/sql/unitlib.sql"
done

mkdir -p "$work/upper" "$work/workdir" "$work/root"
unshare --mount --propagation private bash -c '
  set -e
  tree=$1 work=$2 source=$3 build=$4 medium=$5
  mount -t overlay overlay -o "lowerdir=$tree,upperdir=$work/upper,workdir=$work/workdir" "$work/root"
  mount -t proc proc "$work/root/proc" && mount --rbind /dev "$work/root/dev"
  mount -t tmpfs tmpfs "$work/root/tmp" && chmod 1777 "$work/root/tmp"
  for pair in "$source:/src" "$build:/build" "$medium:/medium" "$work:/work"; do
    mkdir -p "$work/root${pair#*:}" && mount --bind "${pair%%:*}" "$work/root${pair#*:}"
  done
  exec chroot "$work/root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 \
    PATH=/usr/sbin:/usr/bin:/sbin:/bin:/usr/lib/x86_64-linux-gnu/wine \
    BENCH_ROUNDS="${BENCH_ROUNDS:-7}" bash -c "
      machine=x86_64
      probe=/work/probe && mkdir -p \$probe/drive_c/probe
      cp /build/tests/wine/stand-ins-i686/NorVelT.exe \$probe/drive_c/probe/
      WINEPREFIX=\$probe WINEDEBUG=-all wine wineboot -i >/dev/null 2>&1
      WINEPREFIX=\$probe WINEDEBUG=-all wine c:\\\\probe\\\\NorVelT.exe >/dev/null 2>&1 || true
      WINEPREFIX=\$probe wineserver -k 2>/dev/null || true
      [ -s \$probe/drive_c/probe/started.txt ] && machine=i686
      echo \"controls built for \$machine under \$(wine --version)\"
      BENCH_MACHINE=\$machine BENCH_DIR=/work/bench-\$machine BENCH_EXE=/medium/norvel-setup \
        bash /src/bench/wine-run.sh /build"
' wine-wow64 "$tree" "$work" "$source_dir" "$build" "$medium"
