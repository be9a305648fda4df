#!/usr/bin/env bash
# Times the unattended client installation of a generated package that has a manifest (so every
# file is hashed while it is copied, on a second thread, and checked) against `cp -a` of the same
# package folder onto the same file system, in interleaved rounds, and prints the median ratio.
#
#   bash bench/install-checked-vs-cp.sh [BUILD_DIR]   (default: build; run `make build` first)
#
# Settings through the environment: BENCH_DIR (default BUILD_DIR/bench-checked), BENCH_FOLDERS,
# BENCH_FILES, BENCH_LARGE, BENCH_LARGE_MIB, BENCH_RUNS, BENCH_ROUNDS as for install-vs-cp.sh;
# about 20,000 files and 300 MiB with the defaults. Target: a ratio of at most 1.0.
# BENCH_DURABLE=1: the reference is `cp -a` followed by `sync -f`, the durability the installation
# pays for (it flushes what it copied before it takes the install folder's name).
set -euo pipefail
source "$(dirname "$0")/common.sh" "${1:-build}"
bench=${BENCH_DIR:-$build/bench-checked}
folders=${BENCH_FOLDERS:-200}
files=${BENCH_FILES:-100}
large=${BENCH_LARGE:-3}
large_mib=${BENCH_LARGE_MIB:-100}
runs=${BENCH_RUNS:-3}
rounds=${BENCH_ROUNDS:-3}
exe="$build/norvel-setup"
bench_needs hyperfine sqlite3 /usr/bin/python3
bench_needs_build "$exe"

package="$bench/package"
bench_package "$package" "$folders" "$files" "$large" "$large_mib"
"$exe" manifest "$package"
bench_unattended_environment "$bench"
prefix="$bench/prefix"
install_dest="$prefix/drive_c/BenchInstall"
copy_dest="$bench/copy"
install_cmd="'$exe' install --kind client --dir 'c:\\BenchInstall' --server-ip 10.0.0.1 \
--prefix '$prefix' --package '$package' --log '$bench/install.log'"
copy_cmd="cp -a '$package/客户机' '$copy_dest'"
ref="cp -a"
if [ "${BENCH_DURABLE:-0}" = 1 ]; then
  copy_cmd="$copy_cmd && sync -f '$copy_dest'"
  ref="cp -a + sync -f"
fi

eval "$install_cmd" >/dev/null
grep -q "package checked against" "$bench/install.log" || { echo "the package was not checked" >&2; exit 1; }
echo "Package: $(find "$package/客户机" -type f | wc -l) files, $(du -sh "$package/客户机" | cut -f1)"

for round in $(seq "$rounds"); do
  hyperfine --runs "$runs" --warmup 1 --export-json "$bench/results-$round.json" \
    --prepare "rm -rf '$install_dest' '$copy_dest'; sync" \
    -n install "$install_cmd" -n "$ref" "$copy_cmd"
done
/usr/bin/python3 "$source_dir/bench/ratio.py" "$bench" "$rounds" install "$ref" 1.0
