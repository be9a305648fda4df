#!/usr/bin/env bash
# Assembles the demo installation package under <build>/demo/package: the built setup program and
# its window program, SF.txt with sample defaults, and the server and client package folders with
# placeholder programs and control files and the two settings databases made from demo/sql.
set -euo pipefail
build=${1:?usage: make-package.sh BUILD_DIR}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
package="$build/demo/package"

rm -rf "$package"
mkdir -p "$package"
cp "$build/norvel-setup" "$package/"
# The window program where there is one: a package for headless hosts needs none.
if [ -e "$build/norvel-setup-window" ]; then cp "$build/norvel-setup-window" "$package/"; fi

# SF.txt: code page 936 with CR LF line ends, as the package's own tools write it.
printf '示范单位\r\n192.168.1.10\r\n30050\r\n20080\r\n' | iconv -f UTF-8 -t GBK >"$package/SF.txt"

controls=(MSDATGRD.OCX COMCTL32.OCX COMDLG32.OCX MCI32.OCX MSCOMCTL.OCX MSWINSCK.OCX)

fill_kind() {
  local folder=$1 database=$2 label=$3
  mkdir -p "$folder/date"
  printf 'Norvel %s program (demo placeholder)\n' "$label" >"$folder/NorVelT.exe"
  for control in "${controls[@]}"; do
    printf 'control file %s (demo placeholder)\n' "$control" >"$folder/$control"
  done
  sqlite3 "$folder/date/$database.mdb" <"$source_dir/demo/sql/$database.sql"
}

fill_kind "$package/服务器" serverfile server
mkdir -p "$package/服务器/SerFile"
printf 'server files (demo placeholder)\n' >"$package/服务器/SerFile/readme.txt"

fill_kind "$package/客户机" unitlib client
mkdir -p "$package/客户机/Music"
printf 'RIFF....WAVE (demo placeholder)\n' >"$package/客户机/Music/security.wav"

echo "$package"
