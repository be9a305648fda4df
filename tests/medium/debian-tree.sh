#!/bin/bash
# The cached minbase Debian tree of the medium tests, made once with debootstrap and reused.
# Usage: debian-tree.sh <tree folder>. The archive is the one this machine's apt is configured
# with, read at run time from its sources. Exits 77 (skipped) when the tree cannot be made
# because debootstrap or the archive is not at hand, or when not run as root.
set -u
tree=$1
suite=bookworm

skip() {
  echo "SKIPPED: $*" >&2
  exit 77
}

# The first archive whose suites include the bare suite name, from one-line or deb822 sources.
configured_archive() {
  {
    [ -r /etc/apt/sources.list ] && cat /etc/apt/sources.list
    for f in /etc/apt/sources.list.d/*.list; do [ -r "$f" ] && cat "$f"; done
  } 2>/dev/null | awk -v suite="$suite" '
    $1 == "deb" {
      i = 2
      if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
      if ($(i + 1) == suite) { print $i; exit }
    }' | head -n 1
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -r "$f" ] || continue
    awk -v suite="$suite" '
      function flush() {
        if (uris != "" && (" " suites " ") ~ (" " suite " ") && types ~ /(^| )deb( |$)/) {
          split(uris, u, " "); print u[1]; found = 1; exit
        }
        uris = ""; suites = ""; types = ""
      }
      /^[[:space:]]*$/ { flush(); next }
      /^URIs:/ { sub(/^URIs:[[:space:]]*/, ""); uris = $0 }
      /^Suites:/ { sub(/^Suites:[[:space:]]*/, ""); suites = $0 }
      /^Types:/ { sub(/^Types:[[:space:]]*/, ""); types = $0 }
      END { if (!found) flush() }' "$f"
  done | head -n 1
}

[ -f "$tree/.norvel-tree-complete" ] && exit 0
[ "$(id -u)" = 0 ] || skip "the medium tests need root (debootstrap and chroot)"
command -v debootstrap >/dev/null || skip "debootstrap is not installed (make installs it)"
archive=$(configured_archive | head -n 1)
[ -n "$archive" ] || skip "no Debian archive for $suite in this machine's apt sources"

rm -rf "$tree"
mkdir -p "$(dirname "$tree")"
echo "Making the minbase tree $tree from the configured archive (once; a few minutes)" >&2
if ! debootstrap --variant=minbase "$suite" "$tree" "$archive" >"$tree.log" 2>&1; then
  tail -n 5 "$tree.log" >&2
  rm -rf "$tree"
  skip "debootstrap could not make the tree from $archive (see $tree.log)"
fi
# The same archive for apt inside the tree, so that packages can be added there.
echo "deb $archive $suite main" >"$tree/etc/apt/sources.list"
touch "$tree/.norvel-tree-complete"
