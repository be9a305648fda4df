#!/usr/bin/env bash
# Which way makes a staged installation durable at less cost: one syncfs of its file system, or
# an fsync of each file and folder. Each round copies the package twice (cp -a, left dirty in the
# page cache) and flushes one copy each way, the two ways taking turns; prints the medians and
# their ratio walk / syncfs.
#
#   bash bench/durable-flush.sh [BUILD_DIR]    (default: build)
#
# BENCH_DIR (default BUILD_DIR/bench-flush), BENCH_FOLDERS and BENCH_FILES (default 10 x 100
# small files), BENCH_ROUNDS (default 7).
set -euo pipefail
source "$(dirname "$0")/common.sh" "${1:-build}"
bench=${BENCH_DIR:-$build/bench-flush}
folders=${BENCH_FOLDERS:-10}
files=${BENCH_FILES:-100}
rounds=${BENCH_ROUNDS:-7}
mkdir -p "$bench"
cc -O2 -o "$bench/flush_choice" "$source_dir/bench/flush_choice.c"
bench_package "$bench/package" "$folders" "$files" 0 0
client="$bench/package/客户机"
echo "Package: $(find "$client" -type f | wc -l) files, $(du -sh "$client" | cut -f1)"
: >"$bench/times"
for round in $(seq "$rounds"); do
  for way in syncfs walk; do
    rm -rf "$bench/copy"
    sync
    cp -a "$client" "$bench/copy"
    echo "$way $("$bench/flush_choice" "$way" "$bench/copy")" >>"$bench/times"
  done
done
/usr/bin/python3 - "$bench/times" <<'PY'
import statistics, sys
times = {}
for line in open(sys.argv[1]):
    way, ms = line.split()
    times.setdefault(way, []).append(float(ms))
s, w = statistics.median(times["syncfs"]), statistics.median(times["walk"])
print("syncfs: median %.1f ms (%s)" % (s, ", ".join("%.1f" % t for t in times["syncfs"])))
print("fsync of each file and folder: median %.1f ms (%s)"
      % (w, ", ".join("%.1f" % t for t in times["walk"])))
print("ratio walk / syncfs = %.2f" % (w / s))
PY
