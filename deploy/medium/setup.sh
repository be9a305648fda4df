#!/bin/sh
# Starts norvel-setup from the installation medium, with the medium's folder as the working
# folder (where the window reads SF.txt), passing its arguments on:
#   sh /media/…/norvel-setup/setup.sh                     the window
#   sh /media/…/norvel-setup/setup.sh install --kind …    the unattended installation
# It works where the medium keeps no exec bit (a FAT stick, a noexec mount): the program and its
# runtime are copied into a private temporary folder and started from there, with the medium as
# the package folder (--package); the copy is removed when the program ends. Starting the program
# through the dynamic loader instead would hide its own folder from it.
set -u
medium=$(cd "$(dirname "$0")" && pwd) || exit 1
cd "$medium" || exit 1

copy=
remove_copy() { [ -n "$copy" ] && rm -rf "$copy"; }
trap remove_copy EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# The window needs the whole runtime; a command runs without Qt and needs only the program and
# the SQLite library beside it (a bare system may lack it).
case "${1:-}" in
  "" | --package) window=yes ;;
  *) window=no ;;
esac
copy_program() {
  if [ "$window" = yes ]; then
    cp -R "$medium/norvel-setup" "$medium/runtime" "$1/" &&
      chmod 700 "$1/norvel-setup" "$1/runtime/norvel-setup-window"
  else
    mkdir -p "$1/runtime/lib" && cp "$medium/norvel-setup" "$1/" &&
      cp "$medium/runtime/lib/libsqlite3.so.0" "$1/runtime/lib/" && chmod 700 "$1/norvel-setup"
  fi
}

# The first place where a copy can be made and started: the user's runtime folder (a tmpfs of
# their own), else the temporary folders; a place mounted noexec is passed over.
for place in "${XDG_RUNTIME_DIR:-}" "${TMPDIR:-}" /tmp /var/tmp "${HOME:-}"; do
  [ -n "$place" ] && [ -d "$place" ] && [ -w "$place" ] || continue
  copy=$(mktemp -d "$place/norvel-setup.XXXXXX" 2>/dev/null) || { copy=; continue; }
  if copy_program "$copy" 2>/dev/null && "$copy/norvel-setup" --version >/dev/null 2>&1; then
    break
  fi
  rm -rf "$copy"
  copy=
done
if [ -z "$copy" ]; then
  echo "无法在临时文件夹中准备安装程序（XDG_RUNTIME_DIR、TMPDIR、/tmp、/var/tmp 或主文件夹都不可用）。" >&2
  exit 1
fi

# The medium is the package folder: for the window, and for an installation.
case "${1:-}" in
  "") set -- --package "$medium" ;;
  install) shift && set -- install --package "$medium" "$@" ;;
esac
"$copy/norvel-setup" "$@"
