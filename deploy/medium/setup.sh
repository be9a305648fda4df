#!/bin/sh
# Starts norvel-setup from the installation medium, with the medium's folder as the working
# folder (where the window reads SF.txt) and as the package folder unless --package names
# another, passing its arguments on:
#   sh /media/…/norvel-setup/setup.sh                     the window
#   sh /media/…/norvel-setup/setup.sh install --kind …    the unattended installation
# Where the medium's folder lets programs run, they run in place. Where it does not (no exec bit
# on a FAT stick, a noexec mount), the program (and for the window its runtime) is copied into a
# folder made with mktemp -d in the first temporary place that the caller owns and nobody else can
# change along its whole path, started from there and removed when it ends; a copy whose starter
# was killed is removed by the next start. Stop signals sent to this script reach the program, and
# a program that cannot start shows its own reason, followed by what it needs.
set -u
# Few programs are started on the way: each costs milliseconds of the window's start.
case $0 in
  */*) medium=${0%/*} ;;
  *) medium=. ;;
esac
cd -P "$medium" || exit 1
medium=$PWD

needs="安装程序需要 x86-64 Linux 和 glibc 2.31 或更新的版本（Debian 11、Ubuntu 20.04 或更新的发行版）；\
安装窗口还需要 X 桌面自带的库（libX11、libxcb、libGL、libfontconfig、libfreetype 等）。"
no_place="无法准备安装程序：介质所在文件夹不允许运行程序，而且找不到可用的私有临时文件夹\
（XDG_RUNTIME_DIR、TMPDIR、/tmp、/var/tmp 或主文件夹：须属于当前用户或 root、其他用户不能修改、\
未以 noexec 挂载，且有足够空间）。"

# The window needs the whole runtime; a command runs without Qt and needs only the program, the
# SQLite library beside it (a bare system may lack it) and the Windows helpers that do its Wine
# steps in one Wine process.
case "${1:-}" in
  "" | --package | --package=*) window=yes ;;
  *) window=no ;;
esac

# "pid-start time" of a process, which a later process with the same pid does not share; read
# without starting a program.
process_tag() {
  tagged=$1
  read -r stat_line 2>/dev/null <"/proc/$tagged/stat" || return 1
  # shellcheck disable=SC2086 # the fields after the command's name, split on purpose
  set -- ${stat_line##*) }
  echo "$tagged-${20}"
}
alive() { [ "$(process_tag "${1%%-*}")" = "$1" ]; }

# A place for the copy: every folder from / down to it belongs to root or the caller, and none can
# be written by others unless it is sticky (as /tmp is), so nobody else can rename or replace
# anything on the way.
trusted_place() {
  path=$1
  uid=${uid:-$(id -u)}
  while :; do
    # shellcheck disable=SC2046 # owner and mode, split on purpose
    set -- $(stat -c '%u %a' -- "$path" 2>/dev/null)
    [ $# = 2 ] && { [ "$1" = 0 ] || [ "$1" = "$uid" ]; } || return 1
    mode=$((0$2))
    [ $((mode & 022)) = 0 ] || [ $((mode & 01000)) != 0 ] || return 1
    [ "$path" = / ] && return 0
    path=$(dirname -- "$path")
  done
}

# Copies left by a starter that was killed: every copy of the caller's whose starter and program
# are both gone.
remove_stale_copies() {
  for stale in "$1"/norvel-setup.??????; do
    [ -d "$stale" ] && [ ! -L "$stale" ] && [ -O "$stale" ] && [ -f "$stale/.starter" ] || continue
    live=no
    for tag in $(cat "$stale/.starter" 2>/dev/null); do alive "$tag" && live=yes; done
    [ "$live" = no ] && rm -rf -- "$stale"
  done
}

copy_program() {
  if [ "$window" = yes ]; then
    cp -R "$medium/norvel-setup" "$medium/runtime" "$1/" &&
      chmod 700 "$1/norvel-setup" "$1/runtime/norvel-setup-window"
  else
    mkdir "$1/runtime" "$1/runtime/lib" && cp "$medium/norvel-setup" "$1/" &&
      cp "$medium/runtime/lib/libsqlite3.so.0" "$1/runtime/lib/" && chmod 700 "$1/norvel-setup" &&
      for helper in "$medium"/runtime/norvel-wine-helper-*.exe; do
        [ ! -f "$helper" ] || cp "$helper" "$1/runtime/" || return 1
      done
  fi
}

# The first trusted place where a copy can be made and run; prints the copy's folder.
make_copy() {
  for place in "${XDG_RUNTIME_DIR:-}" "${TMPDIR:-}" /tmp /var/tmp "${HOME:-}"; do
    [ -n "$place" ] && place=$(cd -P -- "$place" 2>/dev/null && pwd) || continue
    trusted_place "$place" && [ -w "$place" ] || continue
    remove_stale_copies "$place"
    made=$(mktemp -d "$place/norvel-setup.XXXXXX" 2>/dev/null) || continue
    if process_tag $$ >"$made/.starter" && copy_program "$made" 2>/dev/null &&
      [ -x "$made/norvel-setup" ]; then
      echo "$made"
      return 0
    fi
    rm -rf -- "$made"
  done
  return 1
}

runs_in_place() {
  [ -x "$medium/norvel-setup" ] || return 1
  [ "$window" = no ] || [ -x "$medium/runtime/norvel-setup-window" ]
}

copy=
program="$medium/norvel-setup"
if ! runs_in_place; then
  copy=$(make_copy) || {
    echo "$no_place" >&2
    exit 1
  }
  program="$copy/norvel-setup"
fi

# Why a program cannot start, in the dynamic loader's own words (a C library too old: "version
# `GLIBC_2.34' not found"; a missing library: "libxcb.so.1 => not found"), found by loading it
# without running it (a few milliseconds); nothing when it can start.
start_failure() {
  said=$(LD_TRACE_LOADED_OBJECTS=1 "$1" 2>&1)
  status=$?
  [ "$status" = 0 ] || { echo "${said:-$1: 无法启动（退出状态 $status）}" && return; }
  case $said in *"not found"*) printf '%s\n' "$said" | grep 'not found' ;; esac
}
# A command is looked at before it starts. The window's libraries are four dozen, and looking at
# them first would add a third to its start: what the window lacks is looked for (below) only
# when it has ended soon after its start.
if [ "$window" = no ]; then
  reason=$(start_failure "$program")
  if [ -n "$reason" ]; then
    printf '%s\n%s\n' "$reason" "$needs" >&2
    [ -z "$copy" ] || rm -rf -- "$copy"
    exit 1
  fi
fi
window_failure() {
  reason=$(start_failure "$program")
  [ -n "$reason" ] || reason=$(start_failure "${program%/*}/runtime/norvel-setup-window")
  [ -z "$reason" ] || printf '%s\n%s\n' "$reason" "$needs" >&2
}

# The medium is the package folder unless --package names another.
given=no
for argument in "$@"; do
  case $argument in --package | --package=*) given=yes ;; esac
done
case "${1:-}" in
  "") set -- --package "$medium" ;;
  install) [ "$given" = yes ] || { shift && set -- install --package "$medium" "$@"; } ;;
esac

# The program takes this process's place, so that signals, the terminal and the exit status are
# its own. A watcher says what a window that ended at once lacks, and removes the copy once the
# process has ended.
if [ "$window" = yes ] || [ -n "$copy" ]; then
  tag=$(process_tag $$)
  (
    trap '' INT TERM HUP
    # A window whose libraries are missing ends as the loader starts it, well within 2 s.
    looks=0
    while [ "$window" = yes ] && [ "$looks" -lt 10 ]; do
      sleep 0.2
      alive "$tag" || { window_failure && break; }
      looks=$((looks + 1))
    done
    [ -n "$copy" ] || exit 0
    while alive "$tag"; do sleep 1; done
    rm -rf -- "$copy"
  ) </dev/null >/dev/null &
fi
exec "$program" "$@"
