#!/usr/bin/env bash
# A 1 GiB installation on a terminal (script -qc gives it one) shows a progress line that reaches
# 100 %; the same installation piped shows none. Wine is left out (WINE=none).
set -euo pipefail
program=${1:?usage: terminal-progress.sh NORVEL_SETUP}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
for tool in script sqlite3; do
  command -v "$tool" >/dev/null || { echo "needs $tool"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
package="$work/package"
mkdir -p "$package/客户机/date" "$work/state" "$work/config" "$work/runtime"
printf 'client main program\n' >"$package/客户机/NorVelT.exe"
sqlite3 "$package/客户机/date/unitlib.mdb" <"$source_dir/demo/sql/unitlib.sql"
# Real bytes, not a sparse file: the copy must move them.
head -c $((1 << 30)) /dev/zero | tr '\0' 'n' >"$package/客户机/large.bin"

export WINE=none XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config" \
  XDG_RUNTIME_DIR="$work/runtime" HOME="$work" LANG=C.UTF-8
arguments=(install --kind client --server-ip 10.0.0.1 --prefix "$work/prefix" --package "$package")

printf -v line '%q ' "$program" "${arguments[@]}"
script -qec "$line" "$work/typescript" >/dev/null
if ! tr '\r' '\n' <"$work/typescript" | grep -q '^复制文件 3/3，1024.0/1024.0 MB，100%，'; then
  echo "no progress line at 100 % on the terminal:"
  tr '\r' '\n' <"$work/typescript" | head -20
  exit 1
fi
echo "terminal: $(tr '\r' '\n' <"$work/typescript" | grep -c '^复制文件') progress updates, the last at 100 %"

"$program" "${arguments[@]}" >"$work/out" 2>"$work/err"
if grep -q '复制文件' "$work/out" "$work/err" || grep -q $'\r' "$work/out" "$work/err"; then
  echo "a progress line in piped output:"
  cat "$work/out" "$work/err"
  exit 1
fi
echo "piped: no progress line"
