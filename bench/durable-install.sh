#!/usr/bin/env bash
# The durable reinstallation against a peer with the same durability: `cp -a` of the package
# followed by `sync -f` of the copy. The installation flushes what it staged (one syncfs) before
# the exchange and the install folder's parent after it. A package of 1,000 small files (10 folders
# of 100) by default; prints the median of the rounds' ratios.
#
#   bash bench/durable-install.sh [BUILD_DIR]     (default: build; run `make build` first)
#
# BENCH_FOLDERS, BENCH_FILES, BENCH_LARGE, BENCH_RUNS (default 5) and BENCH_ROUNDS (default 5)
# as for bench/install-vs-cp.sh.
set -euo pipefail
source "$(dirname "$0")/common.sh" "${1:-build}"
BENCH_DURABLE=1 BENCH_DIR=${BENCH_DIR:-$build/bench-durable} \
  BENCH_FOLDERS=${BENCH_FOLDERS:-10} BENCH_FILES=${BENCH_FILES:-100} BENCH_LARGE=${BENCH_LARGE:-0} \
  BENCH_RUNS=${BENCH_RUNS:-5} BENCH_ROUNDS=${BENCH_ROUNDS:-5} \
  bash "$source_dir/bench/install-vs-cp.sh" "$build"
