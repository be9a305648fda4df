#!/usr/bin/env bash
# Times `norvel-setup verify` of an installation of a generated package against `sha256sum -c`
# of the same files (a list in sha256sum's own format, made from the installation's record), in
# interleaved rounds, with the files in the page cache for both, and prints the median ratio.
#
#   bash bench/verify-vs-sha256sum.sh [BUILD_DIR]   (default: build; run `make build` first)
#
# Settings through the environment as for install-checked-vs-cp.sh (BENCH_DIR default
# BUILD_DIR/bench-verify). Target: a ratio of at most 0.6.
set -euo pipefail
source "$(dirname "$0")/common.sh" "${1:-build}"
bench=${BENCH_DIR:-$build/bench-verify}
folders=${BENCH_FOLDERS:-200}
files=${BENCH_FILES:-100}
large=${BENCH_LARGE:-3}
large_mib=${BENCH_LARGE_MIB:-100}
runs=${BENCH_RUNS:-5}
rounds=${BENCH_ROUNDS:-3}
exe="$build/norvel-setup"
bench_needs hyperfine sqlite3 sha256sum /usr/bin/python3
bench_needs_build "$exe"

package="$bench/package"
bench_package "$package" "$folders" "$files" "$large" "$large_mib"
prefix="$bench/prefix"
bench_unattended_environment "$bench"
installed="$prefix/drive_c/BenchInstall"
"$exe" install --kind client --dir 'c:\BenchInstall' --server-ip 10.0.0.1 --prefix "$prefix" \
  --package "$package" --log "$bench/install.log" >/dev/null
# The record's lines are "<digest> <size> <path>"; sha256sum wants "<digest>  <path>".
sed -n 's/^\([0-9a-f]\{64\}\) [0-9]* \(.*\)$/\1  \2/p' "$installed/.norvel-setup-files" \
  >"$bench/sha256sums"
echo "Installation: $(wc -l <"$bench/sha256sums") files, $(du -sh "$installed" | cut -f1)"

verify_cmd="'$exe' verify --prefix '$prefix' --dir 'c:\\BenchInstall' --quiet; [ \$? -le 1 ]"
sum_cmd="cd '$installed' && sha256sum -c --quiet '$bench/sha256sums' >/dev/null 2>&1; true"
for round in $(seq "$rounds"); do
  hyperfine --runs "$runs" --warmup 1 --export-json "$bench/results-$round.json" \
    -n verify "$verify_cmd" -n "sha256sum -c" "$sum_cmd"
done
/usr/bin/python3 "$source_dir/bench/ratio.py" "$bench" "$rounds" verify "sha256sum -c" 0.6
