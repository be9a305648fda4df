#!/usr/bin/env bash
# The unattended client installation of a package of 1,000 small files (10 folders of 100)
# against `cp -r` of the same package folder, with bench/install-vs-cp.sh: a small installation
# shows what the program costs besides the copy itself (starting, linking its libraries, the
# settings files and databases). Prints the median ratio; the target is at most 1.05.
#
#   bash bench/unattended-1k.sh [BUILD_DIR]     (default: build; run `make build` first)
#
# BENCH_ROUNDS rounds (default 7) of BENCH_RUNS hyperfine runs of each command (default 9), the
# two commands taking turns round by round; prints the median of the rounds' ratios.
set -euo pipefail
source "$(dirname "$0")/common.sh" "${1:-build}"
echo "Libraries of $build/norvel-setup:"
ldd "$build/norvel-setup" | awk '{ print "  " $1 }'
BENCH_DIR=${BENCH_DIR:-$build/bench-1k} BENCH_FOLDERS=10 BENCH_FILES=100 BENCH_LARGE=0 \
  BENCH_RUNS=${BENCH_RUNS:-9} BENCH_ROUNDS=${BENCH_ROUNDS:-7} \
  bash "$source_dir/bench/install-vs-cp.sh" "$build"
