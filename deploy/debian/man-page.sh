#!/usr/bin/env bash
# Writes the man page norvel-setup(1), gzipped, from the program's --help text as it stands, under
# the sections a man page has. Dated by the last commit of the sources where git can tell, so that
# two builds of one commit give the same page.
# Usage: man-page.sh PROGRAM SOURCE_DIR OUTPUT
set -euo pipefail
program=${1:?usage: man-page.sh PROGRAM SOURCE_DIR OUTPUT}
source_dir=${2:?usage: man-page.sh PROGRAM SOURCE_DIR OUTPUT}
output=${3:?usage: man-page.sh PROGRAM SOURCE_DIR OUTPUT}

version=$("$program" --version | awk '{print $2}')
stamp=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || date +%s)
{
  printf '.TH NORVEL-SETUP 1 "%s" "norvel-setup %s" "User Commands"\n' \
    "$(date -u -d "@$stamp" +%Y-%m-%d)" "$version"
  printf '.SH NAME\nnorvel-setup \\- install the Norvel file transfer system (server or client)\n'
  printf '.SH DESCRIPTION\n.nf\n'
  "$program" --help | sed -e 's/\\/\\e/g' -e 's/^\./\\\&./' -e "s/^'/\\\\\\&'/"
  printf '.fi\n.SH FILES\n.TP\n/usr/lib/norvel-setup/norvel-setup-window\nthe window program\n'
} | gzip -9n >"$output.new"
mv "$output.new" "$output"
