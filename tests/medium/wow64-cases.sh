#!/bin/bash
# The medium under a WoW64 Wine, run as root inside the Debian unstable tree that has one
# (medium-test.sh, case wow64). The package's program, its six controls and the client that
# creates a control by its ProgID are built for both machines. Where this Wine runs 32-bit code
# (asked first, by running the 32-bit program), the 32-bit package is installed; where the kernel
# gives it no 32-bit code segment, the 32-bit package must be refused with that reason, and the
# 64-bit package is installed instead, through the same WoW64 Wine. Prints "FAIL: …" for each
# failure.
#   /media/norvel-setup   the medium, without exec bits
#   /media/packages       for each machine M (i686, x86_64): client-M/ (the package), noentry-M/
#                         and stuck-M/ (the same with a failing MCI32.OCX), client-M.exe (the
#                         client); classes.txt (each control's file and class)
set -u
setup=/media/norvel-setup/setup.sh
packages=/media/packages
wineserver=/usr/lib/x86_64-linux-gnu/wine/wineserver
run_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Run'
progid_start=NorvelStandIn.
fail() { echo "FAIL: $*"; }

useradd --create-home --uid 1234 user
mkdir -p /run/user/0 /run/user/1234 && chown user: /run/user/1234 && chmod 700 /run/user/*

# Runs a command as WHO (root or user) with that user's session: home, runtime folder, PATH.
as() {
  local who=$1 && shift
  if [ "$who" = root ]; then
    env HOME=/root XDG_RUNTIME_DIR=/run/user/0 "$@"
  else
    setpriv --reuid=1234 --regid=1234 --init-groups \
      env HOME=/home/user XDG_RUNTIME_DIR=/run/user/1234 USER=user "$@"
  fi
}

# A Wine call of the test's own in PREFIX, as WHO; its output in the ANSI code page.
wine_in() {
  local who=$1 prefix=$2 && shift 2
  as "$who" env WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES='winemenubuilder.exe=d;mscoree,mshtml=' \
    wine "$@" 2>/dev/null
}

# The processes whose environment names the prefix: none may outlive a run.
processes_in() {
  local p
  for p in /proc/[0-9]*; do
    { tr '\0' '\n' <"$p/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$1" &&
      echo "${p#/proc/}: $({ tr '\0' ' ' <"$p/cmdline"; } 2>/dev/null)"
  done
  return 0
}

setup_as() {
  local who=$1 && shift
  (cd /tmp && as "$who" sh "$setup" "$@")
}

# One whole client installation as WHO, into a new prefix or a booted one.
installation() {
  local who=$1 kind=$2 home=/root
  [ "$who" = user ] && home=/home/user
  local prefix="$home/prefix-$kind" said="$who, $kind prefix, $machine"
  [ "$kind" = booted ] && boot "$who" "$prefix"
  local out status=0 started ended
  started=$(date +%s%N)
  out=$(setup_as "$who" install --kind client --package "$packages/client-$machine" --prefix "$prefix" \
    --dir 'c:\NorvelFile' --server-ip 10.0.0.9 --server-port 30050 --yes 2>&1) || status=$?
  ended=$(date +%s%N)
  echo "$said: install ended with $status in $(((ended - started) / 1000000)) ms"
  [ "$status" = 0 ] || { fail "$said: install ended with $status: $out"; return; }
  [ -z "$(processes_in "$prefix")" ] || fail "$said: Wine processes outlived the run: $(processes_in "$prefix")"
  # One Wine session for the test's own calls that follow.
  as "$who" env WINEPREFIX="$prefix" "$wineserver" -p30

  local file class line
  while read -r file class; do
    line=$(wine_in "$who" "$prefix" reg query "HKCR\\CLSID\\$class\\InprocServer32" /ve $view)
    grep -qi "c:\\\\NorvelFile\\\\$file" <<<"$line" ||
      fail "$said: $file is not registered in its machine's view: $line"
  done <"$packages/classes.txt"
  line=$(wine_in "$who" "$prefix" "$packages/client-$machine.exe" "${progid_start}MSCOMCTL")
  echo "$said: the client: $line"
  grep -q 'CoCreateInstance hr=0x00000000' <<<"$line" || fail "$said: the client did not create the control"
  line=$(wine_in "$who" "$prefix" reg query "$run_key" /v NorvelF /reg:32)
  grep -qi 'c:\\NorvelFile\\NorVelT.exe' <<<"$line" || fail "$said: no Run value in the 32-bit view: $line"

  out=$(setup_as "$who" status --prefix "$prefix" 2>&1)
  [ "$(grep -c '已注册' <<<"$out")" = 6 ] || fail "$said: status does not say 已注册 six times: $out"
  out=$(setup_as "$who" status --json --prefix "$prefix" 2>&1)
  [ "$(grep -o '"registered": *true' <<<"$out" | wc -l)" = 6 ] ||
    fail "$said: status --json does not say registered six times: $out"
  out=$(setup_as "$who" verify --prefix "$prefix" 2>&1) || fail "$said: verify: $out"

  login_entry "$who" "$home" "$prefix" "$said"
  as "$who" env WINEPREFIX="$prefix" "$wineserver" -k 2>/dev/null

  out=$(setup_as "$who" uninstall --yes --prefix "$prefix" 2>&1) || fail "$said: uninstall: $out"
  line=$(wine_in "$who" "$prefix" reg query "$run_key" /v NorvelF /reg:32)
  grep -qi 'NorVelT' <<<"$line" && fail "$said: the Run value stayed after uninstall"
  out=$(setup_as "$who" uninstall --files --yes --dir 'c:\NorvelFile' --prefix "$prefix" 2>&1) ||
    fail "$said: uninstall --files: $out"
  while read -r file class; do
    line=$(wine_in "$who" "$prefix" reg query "HKCR\\CLSID\\$class\\InprocServer32" /ve $view)
    grep -qi "$file" <<<"$line" && fail "$said: $file stayed registered after uninstall --files"
  done <"$packages/classes.txt"
  [ -e "$prefix/drive_c/NorvelFile" ] && fail "$said: the install folder stayed"
  as "$who" env WINEPREFIX="$prefix" "$wineserver" -k 2>/dev/null
  return 0
}

# The login entry's command, run as the desktop runs it (string escapes, then the Exec quoting,
# which is that of the shell's double quotes), starts the 32-bit program under this Wine.
login_entry() {
  local who=$1 home=$2 prefix=$3 said=$4 entry exec folder
  entry=$(grep -l "WINEPREFIX=$prefix " "$home"/.config/autostart/norvel-NorvelF-*.desktop 2>/dev/null |
    head -n 1)
  [ -n "$entry" ] || { fail "$said: no login entry"; return; }
  exec=$(sed -n 's/^Exec=//p' "$entry" | sed 's/\\s/ /g; s/\\\\/\\/g')
  folder=$(sed -n 's/^Path=//p' "$entry")
  local -a arguments
  eval "arguments=($exec)"
  rm -f "$prefix/drive_c/NorvelFile/started.txt"
  (cd "$folder" && as "$who" env NORVEL_STAND_IN_LINGER=10 "${arguments[@]}" >/dev/null 2>&1 &)
  local seen=""
  for _ in $(seq 100); do
    seen=$(processes_in "$prefix" | grep -i 'NorVelT.exe' || true)
    [ -n "$seen" ] && [ -s "$prefix/drive_c/NorvelFile/started.txt" ] && break
    sleep 0.2
  done
  echo "$said: started by the login entry: ${seen:-nothing}"
  [ -n "$seen" ] || fail "$said: the login entry's command started no NorVelT.exe"
  grep -q 'C:\\NorvelFile' "$prefix/drive_c/NorvelFile/started.txt" 2>/dev/null ||
    fail "$said: NorVelT.exe did not run in its folder"
}

# A failing 32-bit control (or a setting Wine refuses) is named, the run ends with 3 and leaves no
# Wine process. Usage: failing NAME PACKAGE EXPECTED [VARIABLE=VALUE...]
failing() {
  local name=$1 package=$2 expected=$3 && shift 3
  local prefix=$probe out status=0
  out=$(cd /tmp && as root env "$@" sh "$setup" install --kind client --package "$packages/$package" \
    --prefix "$prefix" --dir 'c:\NorvelFile' --server-ip 10.0.0.9 --yes 2>&1) || status=$?
  echo "$name: install ended with $status"
  last_output=$out
  [ "$status" = 3 ] || fail "$name: status $status, not 3: $out"
  grep -qF "$expected" <<<"$out" || fail "$name: the output does not say \"$expected\": $out"
  [ -z "$(processes_in "$prefix")" ] || fail "$name: Wine processes outlived the run: $(processes_in "$prefix")"
}

# A new prefix built by Wine, as WHO, with its wineserver ended.
boot() {
  wine_in "$1" "$2" wineboot -i >/dev/null
  as "$1" env WINEPREFIX="$2" "$wineserver" -w
}

# Whether this Wine runs 32-bit Windows code here: the 32-bit program is run in a booted prefix,
# where the failing cases install later.
probe=/root/prefix-probe
boot root "$probe"
mkdir -p "$probe/drive_c/probe" && cp "$packages/client-i686/客户机/NorVelT.exe" "$probe/drive_c/probe/"
wine_in root "$probe" 'c:\probe\NorVelT.exe' >/dev/null
as root env WINEPREFIX="$probe" "$wineserver" -k 2>/dev/null
if [ -s "$probe/drive_c/probe/started.txt" ]; then
  machine=i686 view=/reg:32
  echo "this Wine runs 32-bit code here: the 32-bit package is installed"
else
  machine=x86_64 view=""
  echo "this Wine runs no 32-bit code here (the kernel has no 32-bit code segment): the 32-bit" \
    "package must be refused with that reason; the 64-bit package is installed instead"
  failing refused client-i686 '内核不能运行 32 位代码'
  while read -r file class; do
    grep -q "$file" <<<"$last_output" || fail "the refusal does not name $file: $last_output"
  done <"$packages/classes.txt"
  grep -q 'apt install wine32' <<<"$last_output" && fail "the refusal advises wine32, which WoW64 does not need"
fi

# Root into a prefix the run builds, the user into one Wine built before.
installation root new
installation user booted
failing noentry "noentry-$machine" 'MCI32.OCX'
failing stuck "stuck-$machine" '秒内完成 regsvr32 /s c:\NorvelFile\MCI32.OCX' NORVEL_WINE_TIMEOUT=8
# A WoW64 Wine makes no 32-bit prefix: said before any Wine call, with what to do instead.
failing win32 "client-$machine" 'not supported in wow64 mode' WINEARCH=win32
exit 0
