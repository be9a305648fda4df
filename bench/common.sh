# shellcheck shell=bash
# Sourced by the benchmarks first, with the build folder (default build):
#
#   source "$(dirname "$0")/common.sh" "${1:-build}"
#
# Sets build (the build folder, absolute) and source_dir (the source tree), loads package.sh's
# make_bench_package, and gives the settings the benchmarks of an unattended installation share.

# shellcheck disable=SC2034  # used by the scripts that source this file
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$source_dir/bench/package.sh"

# Stops the benchmark unless each tool (a command or a path) is there.
bench_needs() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "needs $tool (Debian package of that name)" >&2; exit 1; }
  done
}

# Stops the benchmark unless the program is built.
bench_needs_build() {
  [ -x "$1" ] || { echo "no $1: build first (make build)" >&2; exit 1; }
}

# Generates the package at PACKAGE with make_bench_package's arguments, unless the last run left
# one made with the same ones.
#
#   bench_package PACKAGE FOLDERS FILES LARGE LARGE_MIB
bench_package() {
  local marker="$1/.made-$2-$3-$4-$5"
  if [ -e "$marker" ]; then return; fi
  echo "Generating the package in $1 ..."
  make_bench_package "$@"
  touch "$marker"
}

# The surroundings of an unattended installation inside the folder BENCH: its own drive prefix
# (BENCH/prefix), settings and runtime folders, and Wine left out on purpose (WINE=none: the
# registrations a run starts are logged and not carried out), so that no timing includes Wine.
# BENCH is made absolute first: the program ignores a relative XDG_CONFIG_HOME, as the public XDG
# Base Directory rules ask, and would then write its login entry into the user's own ~/.config.
bench_unattended_environment() {
  local bench
  bench=$(mkdir -p "$1" && cd "$1" && pwd)
  mkdir -p "$bench/prefix" "$bench/xdg" "$bench/runtime" "$bench/state"
  chmod 700 "$bench/runtime"
  export XDG_CONFIG_DIRS="$bench/xdg" XDG_RUNTIME_DIR="$bench/runtime" XDG_STATE_HOME="$bench/state"
  export XDG_CONFIG_HOME="$bench/config" WINE=none
}
