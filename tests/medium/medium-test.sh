#!/bin/bash
# The three ways of delivery on a clean Debian 12, each in a throw-away overlay on a cached
# minbase tree (tests/medium/debian-tree.sh), in a mount namespace of its own so that every mount
# ends with the test:
#   unattended  the medium, every exec bit removed, runs `sh setup.sh install …` (a client
#               installation, WINE=none) from another working folder on the bare tree: exit 0 and
#               the installed files, and the temporary copy is gone afterwards
#   window      on the tree with the X desktop's libraries added, `sh setup.sh` from another
#               working folder shows the window (on an Xvfb of this machine) with SF.txt read, and
#               a font file the window has mapped covers Chinese (fc-query: zh-cn)
#   deb         `apt install ./norvel-setup_….deb` on the bare tree, then `norvel-setup --help`,
#               and installations with --package and from the package folder as working folder
# Usage: medium-test.sh CASE BUILD_DIR. Exits 77 (skipped) when the tree cannot be made.
set -euo pipefail
case_name=${1:?usage: medium-test.sh unattended|window|deb BUILD_DIR}
build=$(cd "${2:?usage: medium-test.sh CASE BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
trees="$build/medium-tests"
minbase="$trees/minbase"
desktop="$trees/desktop"
started=$(date +%s.%N)

# The X desktop's own libraries: what the medium leaves to the system.
desktop_packages=(libx11-6 libx11-xcb1 libxcb1 libxext6 libxrender1 libfontconfig1 libfreetype6
  libgl1 libegl1 libxkbcommon0 libglib2.0-0 libdbus-1-3)

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
elapsed() { awk -v from="$1" -v to="$(date +%s.%N)" 'BEGIN { printf "%.1f s\n", to - from }'; }

bash "$source_dir/tests/medium/debian-tree.sh" "$minbase" || exit $?

work=$(mktemp -d "$trees/run.XXXXXX")
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

# Runs a command as root in an overlay on the tree: /proc, /dev and the host's name service
# configuration inside, and the given folders bound in ("host:inside" pairs, before --).
in_overlay() {
  local lower=$1 && shift
  local binds=()
  while [ "$1" != "--" ]; do binds+=("$1") && shift; done
  shift
  mkdir -p "$work/upper" "$work/workdir" "$work/root"
  unshare --mount --propagation private bash -c '
    set -e
    lower=$1 work=$2 && shift 2
    mount -t overlay overlay -o "lowerdir=$lower,upperdir=$work/upper,workdir=$work/workdir" \
      "$work/root"
    mount -t proc proc "$work/root/proc"
    mount --rbind /dev "$work/root/dev"
    cp /etc/resolv.conf "$work/root/etc/resolv.conf"
    while [ "$1" != "--" ]; do
      mkdir -p "$work/root${1#*:}" && mount --bind "${1%%:*}" "$work/root${1#*:}" && shift
    done
    shift
    exec chroot "$work/root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
      LANG=C.UTF-8 "$@"' in_overlay "$lower" "$work" "${binds[@]}" -- "$@"
}

# The tree with the desktop's libraries, made once from the minbase tree.
make_desktop_tree() {
  [ -f "$desktop/.norvel-tree-complete" ] && return 0
  echo "Adding the desktop libraries to a copy of the tree (once)" >&2
  rm -rf "$desktop" "$desktop.new"
  cp -a --reflink=auto "$minbase" "$desktop.new"
  mkdir -p "$work/desktop"
  if ! unshare --mount --propagation private bash -c '
      set -e
      mount -t proc proc "$1/proc" && mount --rbind /dev "$1/dev"
      cp /etc/resolv.conf "$1/etc/resolv.conf"
      chroot "$1" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
        sh -c "apt-get update -qq && apt-get install -y -qq --no-install-recommends $2 && apt-get clean"
    ' make_desktop_tree "$desktop.new" "${desktop_packages[*]}" >"$trees/desktop.log" 2>&1; then
    tail -n 5 "$trees/desktop.log" >&2
    rm -rf "$desktop.new"
    echo "SKIPPED: apt could not add the desktop libraries (see $trees/desktop.log)" >&2
    exit 77
  fi
  mv "$desktop.new" "$desktop"
  touch "$desktop/.norvel-tree-complete"
}

# A copy of the medium as a FAT stick would hold it: no file with an exec bit.
medium_without_exec_bits() {
  MEDIUM_OUT="$work/made" MEDIUM_ARCHIVES=no \
    bash "$source_dir/deploy/medium/make-medium.sh" "$build" >/dev/null
  cp -R "$work/made/norvel-setup" "$work/medium"
  find "$work/medium" -type f -exec chmod a-x {} +
}

case_unattended() {
  medium_without_exec_bits
  local script='
    mkdir -p /root/elsewhere && cd /root/elsewhere
    WINE=none NORVEL_PREFIX=/root/prefix sh /media/norvel-setup/setup.sh install --kind client \
      --dir "c:\\NorvelFile" --server-ip 10.0.0.9 --yes
    status=$?
    ls /tmp /var/tmp | grep -E "^norvel-setup\.[A-Za-z0-9]{6}$" && echo "COPY LEFT BEHIND"
    exit $status'
  local status=0
  in_overlay "$minbase" "$work/medium:/media/norvel-setup" -- sh -c "$script" >"$work/out" 2>&1 ||
    status=$?
  cat "$work/out"
  [ "$status" = 0 ] || fail "sh setup.sh install ended with status $status"
  local installed="$work/upper/root/prefix/drive_c/NorvelFile"
  for file in NorVelT.exe date/unitlib.mdb setupath.txt Music/security.wav; do
    [ -f "$installed/$file" ] || fail "no $file in the install folder"
  done
  compgen -G "$work/upper/root/.config/autostart/norvel-NorvelF-*.desktop" >/dev/null || fail "no login entry"
  grep -q "COPY LEFT BEHIND" "$work/out" && fail "the temporary copy was not removed"
  return 0
}

case_window() {
  for tool in Xvfb xwininfo fc-query import; do
    command -v "$tool" >/dev/null ||
      { echo "SKIPPED: needs $tool (Debian packages xvfb, x11-utils, fontconfig, imagemagick)" >&2; exit 77; }
  done
  make_desktop_tree
  medium_without_exec_bits
  local display xvfb
  Xvfb -displayfd 1 -nolisten tcp -screen 0 1024x768x24 >"$work/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  display=:$(head -n 1 "$work/display")
  # The window from another working folder; ended by the test once it has been looked at.
  in_overlay "$desktop" "$work/medium:/media/norvel-setup" /tmp/.X11-unix:/tmp/.X11-unix -- \
    sh -c "cd /root && DISPLAY=$display WINE=none sh /media/norvel-setup/setup.sh" \
    >"$work/out" 2>&1 &
  local runner=$! pid="" title=""
  for _ in $(seq 300); do
    for candidate in $(pgrep -f 'runtime/norvel-setup-window' || true); do
      [ "$(readlink "/proc/$candidate/root")" = "$work/root" ] && pid=$candidate
    done
    [ -n "$pid" ] && DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -q 'Norvel' && break
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.1
  done
  title=$(DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -o '"Norvel[^"]*"' | sed -n 1p)
  [ -n "$pid" ] && sleep 1 # the first paint
  DISPLAY=$display import -window root "$trees/window.png" 2>/dev/null || true
  local chinese=""
  if [ -n "$pid" ]; then
    # The maps name files by the overlay's mount point, which only the test's mount namespace
    # has: they are read through the window's own root.
    while read -r font; do
      font=/proc/$pid/root${font#"$work/root"}
      if fc-query --format='%{lang}\n' "$font" 2>/dev/null | tr '|' '\n' |
        grep -qx 'zh-cn'; then
        chinese=${font#/proc/"$pid"/root}
      fi
    done < <(awk '$6 ~ /\.(ttf|ttc|otf)$/ { print $6 }' "/proc/$pid/maps" | sort -u)
    kill "$pid"
  fi
  wait "$runner" || true
  kill "$xvfb" && wait "$xvfb" 2>/dev/null || true
  cat "$work/out"
  [ -n "$pid" ] || fail "the window program did not start"
  [ -n "$title" ] || fail "no window titled Norvel… appeared (SF.txt not read?)"
  [ -n "$chinese" ] || fail "no font mapped by the window covers Chinese (zh-cn)"
  echo "window: $title; Chinese font: $chinese; screenshot $trees/window.png"
  [ -z "$(ls "$work/upper/tmp" 2>/dev/null | grep -E '^norvel-setup\.[A-Za-z0-9]{6}$' || true)" ] ||
    fail "the temporary copy was not removed"
}

case_deb() {
  bash "$source_dir/deploy/debian/make-deb.sh" "$build" >/dev/null 2>&1 ||
    { fail "make-deb.sh failed"; return; }
  local deb
  deb=$(ls "$build"/deb/norvel-setup_*_amd64.deb)
  bash "$source_dir/demo/make-package.sh" "$build" >/dev/null
  mkdir -p "$work/deb" && cp "$deb" "$work/deb/"
  local script='
    set -e
    export DEBIAN_FRONTEND=noninteractive WINE=none
    apt-get update -qq
    apt-get install -y --no-install-recommends /debs/'"$(basename "$deb")"' >/tmp/apt.log
    grep -E "newly installed|^Need to get|^After this operation" /tmp/apt.log
    norvel-setup --help | head -n 3
    norvel-setup install --kind client --dir "c:\\ByOption" --server-ip 10.0.0.9 --yes \
      --package /media/package --prefix /root/prefix
    cd /media/package
    norvel-setup install --kind client --dir "c:\\FromFolder" --server-ip 10.0.0.9 --yes \
      --prefix /root/prefix'
  local status=0
  in_overlay "$minbase" "$work/deb:/debs" "$build/demo/package:/media/package" -- \
    sh -c "$script" >"$work/out" 2>&1 || status=$?
  cat "$work/out"
  [ "$status" = 0 ] || fail "installing the .deb or running it ended with status $status"
  grep -q 'norvel-setup install' "$work/out" || fail "norvel-setup --help printed no usage"
  for folder in ByOption FromFolder; do
    [ -f "$work/upper/root/prefix/drive_c/$folder/NorVelT.exe" ] ||
      fail "nothing installed into c:\\$folder"
  done
}

"case_$case_name"
echo "medium test $case_name: $(elapsed "$started")"
[ "$failures" = 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
