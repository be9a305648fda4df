#!/usr/bin/env bash
# Starts the setup program on the demo package. Everything it touches lies under <build>/demo:
# the drive prefix (c: is <build>/demo/prefix/drive_c), the XDG folders and the install logs.
# The package's programs are placeholders, so Wine is left out unless asked for: WINE=wine (for
# example `make run WINE=wine`) builds a real prefix there, which takes a while and 700 MB.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
demo="$build/demo"
package=$(bash "$(dirname "$0")/make-package.sh" "$build")

export NORVEL_PREFIX="$demo/prefix"
export WINE=${WINE:-none}
export XDG_CONFIG_HOME="$demo/config"
export XDG_CONFIG_DIRS="$demo/xdg"
export XDG_STATE_HOME="$demo/state"
export XDG_RUNTIME_DIR="$demo/runtime"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_DIRS" && chmod 700 "$XDG_RUNTIME_DIR"

cd "$package"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting the setup window on the demo package in $package"
  exec ./norvel-setup
fi

cat <<TEXT
There is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so the setup window
cannot open. Running the demo's unattended client installation instead:

  ./norvel-setup install --kind client --dir 'c:\\NorvelFile' --yes

TEXT
status=0
./norvel-setup install --kind client --dir 'c:\NorvelFile' --yes || status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 3 ]; then
  echo "The installation did not complete (exit status $status); the lines above say why." >&2
  exit "$status"
fi
installed="$NORVEL_PREFIX/drive_c/NorvelFile"
cat <<TEXT

Exit status: $status
Installed into c:\\NorvelFile, that is $installed:
TEXT
(cd "$installed" && find . -type f | sort | sed 's/^/  /')
echo
echo "Client settings row (date/unitlib.mdb, table IP):"
sqlite3 -header "$installed/date/unitlib.mdb" 'SELECT * FROM IP;' | sed 's/^/  /'
echo
echo "setupath.txt:"
iconv -f GBK -t UTF-8 "$installed/setupath.txt" | sed 's/^/  /'
echo "Registry store ($NORVEL_PREFIX/norvel-registry.reg):"
iconv -f GBK -t UTF-8 "$NORVEL_PREFIX/norvel-registry.reg" | tr -d '\r' | sed 's/^/  /'
echo "Login entry:"
for entry in "$XDG_CONFIG_HOME"/autostart/norvel-*.desktop; do
  [ -e "$entry" ] && { echo "  $entry"; sed 's/^/    /' "$entry"; }
done
echo "Install logs: $XDG_STATE_HOME/norvel-setup/"
cat <<TEXT

To see the setup window, run it where there is a display, for example:
  xvfb-run -a make run          (a virtual display; take a screenshot with 'import -window root')
  DISPLAY=:0 make run           (your desktop)
TEXT
exit "$status"
