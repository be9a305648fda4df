#!/usr/bin/env bash
# Times the unattended client installation of a generated package against `cp -r` of the same
# package folder onto the same file system, with hyperfine, and prints the median ratio.
#
#   bash bench/install-vs-cp.sh [BUILD_DIR]      (default: build; run `make build` first)
#
# Settings through the environment:
#   BENCH_DIR      where the package, the drive prefix and the copies go (default BUILD_DIR/bench);
#                  it must be one file system, and is left in place for a second run
#   BENCH_FOLDERS  folders of small files (default 200)
#   BENCH_FILES    small files in each folder (default 100)
#   BENCH_LARGE    files of BENCH_LARGE_MIB MiB each (default 3 files of 100 MiB)
#   BENCH_RUNS     hyperfine runs of each command in a round (default 5)
#   BENCH_ROUNDS   rounds (default 1); the two commands take turns round by round, so that a
#                  drift of the machine's speed between them falls on both
# About 20,000 files and 300 MiB with the defaults; a few minutes on two cores.
set -euo pipefail
source "$(dirname "$0")/common.sh" "${1:-build}"
bench=${BENCH_DIR:-$build/bench}
folders=${BENCH_FOLDERS:-200}
files=${BENCH_FILES:-100}
large=${BENCH_LARGE:-3}
large_mib=${BENCH_LARGE_MIB:-100}
runs=${BENCH_RUNS:-5}
rounds=${BENCH_ROUNDS:-1}

bench_needs hyperfine sqlite3 /usr/bin/python3
exe="$build/norvel-setup"
bench_needs_build "$exe"

package="$bench/package"
client="$package/客户机"
prefix="$bench/prefix"

bench_package "$package" "$folders" "$files" "$large" "$large_mib"
bench_unattended_environment "$bench"
count=$(find "$client" -type f | wc -l)
size=$(du -sh "$client" | cut -f1)
echo "Package: $count files, $size, in $client"

# The prefix's drive c: is a folder inside BENCH_DIR, so both destinations share a file system.
install_dest="$prefix/drive_c/BenchInstall"
copy_dest="$bench/copy"
install_cmd="'$exe' install --kind client --dir 'c:\\BenchInstall' --server-ip 10.0.0.1 \
--prefix '$prefix' --package '$package' --log '$bench/install.log'"
copy_cmd="cp -r '$client' '$copy_dest'"
ref="cp -r"
# BENCH_DURABLE=1: the reference pays for the same durability as the installation, which flushes
# what it copied before it takes the install folder's name.
if [ "${BENCH_DURABLE:-0}" = 1 ]; then
  copy_cmd="cp -a '$client' '$copy_dest' && sync -f '$copy_dest'"
  ref="cp -a + sync -f"
fi

# One installation outside the timing, to see that it succeeds and to lay out the prefix.
eval "$install_cmd" >/dev/null

# Each run starts from an absent destination and a flushed write-back, so neither command pays
# for the other's dirty pages. Each round times both commands, in turn.
for round in $(seq "$rounds"); do
  hyperfine --runs "$runs" --warmup 1 --export-json "$bench/results-$round.json" \
    --prepare "rm -rf '$install_dest' '$copy_dest'; sync" \
    -n install "$install_cmd" \
    -n "$ref" "$copy_cmd"
done

/usr/bin/python3 - "$bench" "$rounds" "$ref" <<'PY'
import json, statistics, sys
folder, rounds, ref = sys.argv[1], int(sys.argv[2]), sys.argv[3]
ratios, cpu_ratios, installs, copies = [], [], [], []
for round in range(1, rounds + 1):
    results = {r["command"]: r for r in json.load(open(f"{folder}/results-{round}.json"))["results"]}
    install, copy = results["install"]["median"], results[ref]["median"]
    installs.append(install)
    copies.append(copy)
    ratios.append(install / copy)
    # Processor time (user and system, means) is less at the mercy of other work on the machine
    # than the elapsed time.
    cpu = {name: r["user"] + r["system"] for name, r in results.items()}
    cpu_ratios.append(cpu["install"] / cpu[ref])
    print("round %d: median install %.4f s, median %s %.4f s, ratio %.3f; processor time "
          "install %.1f ms, %s %.1f ms, ratio %.3f"
          % (round, install, ref, copy, install / copy, cpu["install"] * 1000, ref,
             cpu[ref] * 1000, cpu_ratios[-1]))
print("median install %.3f s, median %s %.3f s, ratio install / %s = %.2f (target 1.05)"
      % (statistics.median(installs), ref, statistics.median(copies), ref,
         statistics.median(ratios)))
if rounds > 1:
    print("ratios of the %d rounds: min %.3f, median %.3f, max %.3f; processor time, median %.3f"
          % (rounds, min(ratios), statistics.median(ratios), max(ratios),
             statistics.median(cpu_ratios)))
else:
    print("processor time: ratio %.2f" % cpu_ratios[0])
PY
