# Sourced by the benchmarks: generates a client installation package for them.
#
#   make_bench_package PACKAGE FOLDERS FILES LARGE LARGE_MIB
#
# PACKAGE/客户机 gets the client database, the placeholder main program and control files,
# FOLDERS folders of FILES small files each (a few hundred bytes to a few KiB, two levels deep)
# and LARGE files of LARGE_MIB MiB under media/; PACKAGE/SF.txt the window's defaults.
# Needs sqlite3 and Debian's python3.

make_bench_package() {
  local package=$1 folders=$2 files=$3 large=$4 large_mib=$5
  local source_dir client="$1/客户机"
  source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  rm -rf "$package"
  mkdir -p "$client/date"
  sqlite3 "$client/date/unitlib.mdb" <"$source_dir/demo/sql/unitlib.sql"
  echo "placeholder main program" >"$client/NorVelT.exe"
  for control in MSDATGRD.OCX COMCTL32.OCX COMDLG32.OCX MCI32.OCX MSCOMCTL.OCX MSWINSCK.OCX; do
    echo "placeholder control $control" >"$client/$control"
  done
  /usr/bin/python3 - "$client" "$folders" "$files" <<'PY'
import os, random, sys
root, folders, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
random.seed(1)
for f in range(folders):
    folder = os.path.join(root, "data%02d" % (f % 10), "part%03d" % f)
    os.makedirs(folder, exist_ok=True)
    for n in range(files):
        with open(os.path.join(folder, "file%04d.dat" % n), "wb") as out:
            out.write(os.urandom(random.randint(200, 4096)))
PY
  mkdir -p "$client/media"
  local n
  for n in $(seq 1 "$large"); do
    head -c "$((large_mib * 1024 * 1024))" /dev/urandom >"$client/media/large$n.bin"
  done
  # SF.txt: code page 936 with CR LF line ends.
  printf 'Bench\r\n10.0.0.1\r\n30050\r\n20080\r\n' | iconv -f UTF-8 -t GBK >"$package/SF.txt"
}
