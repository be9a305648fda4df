#!/bin/bash
# A cached Debian tree, made once and reused: debootstrap --variant=minbase of SUITE, or that tree
# with packages added for a purpose.
# Usage: debian-tree.sh TREES SUITE [minbase|desktop|build|wow64]   makes TREES/SUITE-KIND
#   minbase   a bare system, as `debootstrap --variant=minbase` leaves it
#   desktop   the minbase tree with only the X desktop's own libraries: what the medium's window
#             leaves to the system
#   build     the minbase tree with the compiler, CMake, Qt and the libraries the programs are
#             built with, and the tools that make the medium
#   wow64     (SUITE sid) the minbase tree with a Wine built for WoW64 (32-bit Windows code runs
#             inside the 64-bit Wine process, with no 32-bit Linux part and no foreign
#             architecture) and the X desktop's libraries, for the tests of 32-bit controls
# The archive is the one this machine's apt is configured with, read at run time from its
# sources. Exits 77 (skipped) when the archive cannot be reached or debootstrap is missing, 1 on
# any other failure, and needs root (debootstrap and chroot).
set -u
trees=${1:?usage: debian-tree.sh TREES SUITE [minbase|desktop|build|wow64]}
suite=${2:?usage: debian-tree.sh TREES SUITE [minbase|desktop|build|wow64]}
kind=${3:-minbase}
tree="$trees/$suite-$kind"

case $kind in
  minbase) packages=() ;;
  desktop)
    packages=(libx11-6 libx11-xcb1 libxcb1 libxext6 libxrender1 libfontconfig1 libfreetype6
      libgl1 libegl1 libglib2.0-0 libdbus-1-3) ;;
  build)
    packages=(g++ cmake ninja-build pkg-config ccache qtbase5-dev libgl-dev libxcb1-dev
      libfontconfig-dev libsqlite3-dev libgtest-dev libgmock-dev patchelf binutils xorriso
      fonts-wqy-microhei file) ;;
  wow64)
    packages=(wine wine64 procps libx11-6 libx11-xcb1 libxcb1 libxext6 libxrender1 libfontconfig1
      libfreetype6 libgl1 libegl1 libglib2.0-0t64 libdbus-1-3) ;;
  *) echo "unknown kind of tree: $kind" >&2 && exit 2 ;;
esac

skip() {
  echo "SKIPPED: $*" >&2
  exit 77
}

# The first configured Debian archive: the first URI of a deb source whose suites include a bare
# release name (not -security or -updates), from one-line or deb822 sources.
configured_archive() {
  {
    [ -r /etc/apt/sources.list ] && cat /etc/apt/sources.list
    for f in /etc/apt/sources.list.d/*.list; do [ -r "$f" ] && cat "$f"; done
  } 2>/dev/null | awk '
    $1 == "deb" {
      i = 2
      if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
      if ($(i + 1) !~ /-/) { print $i; exit }
    }'
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -r "$f" ] || continue
    awk '
      function flush() {
        if (uris != "" && (" " suites " ") ~ / [a-z]+ / && types ~ /(^| )deb( |$)/) {
          split(uris, u, " "); print u[1]; found = 1; exit
        }
        uris = ""; suites = ""; types = ""
      }
      /^[[:space:]]*$/ { flush(); next }
      /^URIs:/ { sub(/^URIs:[[:space:]]*/, ""); uris = $0 }
      /^Suites:/ { sub(/^Suites:[[:space:]]*/, ""); suites = $0 }
      /^Types:/ { sub(/^Types:[[:space:]]*/, ""); types = $0 }
      END { if (!found) flush() }' "$f"
  done
}

# Runs a command as root inside a tree, with /proc, /dev and the host's name service inside, in a
# mount namespace of its own so that the mounts end with it.
in_tree() {
  unshare --mount --propagation private bash -c '
    set -e
    root=$1 && shift
    mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
      DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@"' in_tree "$@"
}

make_minbase() {
  command -v debootstrap >/dev/null || skip "debootstrap is not installed (make installs it)"
  local archive
  archive=$(configured_archive | head -n 1)
  [ -n "$archive" ] || skip "no Debian archive in this machine's apt sources"
  echo "Making the $suite minbase tree $tree from the configured archive (once; a few minutes)" >&2
  if ! debootstrap --variant=minbase "$suite" "$tree.new" "$archive" >"$tree.log" 2>&1; then
    tail -n 5 "$tree.log" >&2
    rm -rf "$tree.new"
    grep -qE 'Failed getting release file|Couldn.t download|could not resolve|Temporary failure' \
      "$tree.log" && skip "the archive $archive cannot be reached for $suite (see $tree.log)"
    echo "debootstrap could not make the $suite tree (see $tree.log)" >&2
    exit 1
  fi
  # The same archive for apt inside the tree, so that packages can be added there.
  echo "deb $archive $suite main" >"$tree.new/etc/apt/sources.list"
  # The archive's unstable suite is signed for a week at a time, and a mirror or snapshot may
  # serve it past that date: its packages are what is wanted all the same.
  [ "$suite" = sid ] &&
    echo 'Acquire::Check-Valid-Until "false";' >"$tree.new/etc/apt/apt.conf.d/99norvel-valid-until"
  return 0
}

add_packages() {
  bash "$0" "$trees" "$suite" minbase || exit $?
  echo "Adding ${packages[*]} to a copy of the $suite tree (once)" >&2
  cp -a --reflink=auto "$trees/$suite-minbase" "$tree.new"
  if ! in_tree "$tree.new" sh -c "apt-get update -qq && apt-get install -y -qq \
      --no-install-recommends ${packages[*]} && apt-get clean" >"$tree.log" 2>&1; then
    tail -n 5 "$tree.log" >&2
    rm -rf "$tree.new"
    grep -qE 'Could not resolve|Unable to connect|Temporary failure|Failed to fetch' "$tree.log" &&
      skip "the archive cannot be reached for the $suite $kind tree (see $tree.log)"
    echo "apt could not make the $suite $kind tree (see $tree.log)" >&2
    exit 1
  fi
}

[ -f "$tree/.norvel-tree-complete" ] && exit 0
[ "$(id -u)" = 0 ] || skip "making a Debian tree needs root (debootstrap and chroot)"
mkdir -p "$trees"
# One maker of a tree at a time; a second waits and then finds it made.
exec 9>"$tree.lock"
flock 9
[ -f "$tree/.norvel-tree-complete" ] && exit 0
rm -rf "$tree" "$tree.new"
if [ "$kind" = minbase ]; then make_minbase; else add_packages; fi
touch "$tree.new/.norvel-tree-complete"
mv "$tree.new" "$tree"
