#!/bin/bash
# The medium and the .deb on clean Debian trees (deploy/medium/debian-tree.sh, cached under
# BUILD_DIR/debian-trees), each run in a throw-away overlay on a tree, in a mount namespace of its
# own so that every mount ends with the test. The medium is the one `make medium` makes, built on
# Debian 11 (the case `build` makes it once per run under medium-tests/medium).
#   build SUITE        builds the programs and the window's tests in the Debian 11 build tree and
#                      makes the medium from them
#   qt5-window         the window's own tests, built against Qt 5.15 there, run in that tree
#   glibc-floor        every ELF file of the medium asks for GLIBC_2.31 at most and, the window's
#                      libraries, GLIBCXX_3.4.28 at most (objdump -T)
#   unattended SUITE   the medium, every exec bit removed, runs `sh setup.sh install …` (a client
#                      installation, WINE=none) from another working folder on the bare tree, as
#                      root and as an ordinary user: exit 0, the installed files, no copy left
#   window SUITE       on the tree with only the X desktop's libraries added, `sh setup.sh` from
#                      another working folder shows the window (on an Xvfb of this machine) with
#                      SF.txt read, and a font file the window has mapped covers Chinese (zh-cn)
#   deb                `apt install ./norvel-setup_….deb` (the one the test deb_build made, as
#                      `make deb` does) on bare Debian 12: the packages apt adds, then
#                      installations with --package and from the package folder
#   starter            setup.sh: in place or copied, --package, stale copies, stop signals, the
#                      temporary place another user owns, and the reason a program cannot start
#   wow64              on Debian unstable with its WoW64 Wine (no 32-bit Linux part), a package
#                      whose program and six controls are 32-bit (the wine tests' i686 stand-ins):
#                      `sh setup.sh install …` as root and as a user, into a new prefix and a
#                      booted one, registers them, and status, verify, the login entry and both
#                      uninstalls work; failing controls are named (wow64-cases.sh)
# Usage: medium-test.sh CASE BUILD_DIR [SUITE]. Exits 77 (skipped) when a tree cannot be made
# because the archive cannot be reached.
set -euo pipefail
case_name=${1:?usage: medium-test.sh CASE BUILD_DIR [SUITE]}
build=$(cd "${2:?usage: medium-test.sh CASE BUILD_DIR [SUITE]}" && pwd)
suite=${3:-bookworm}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
trees="$build/debian-trees"
tests="$build/medium-tests"
made="$tests/medium/norvel-setup"
started=$(date +%s.%N)

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
elapsed() { awk -v from="$1" -v to="$(date +%s.%N)" 'BEGIN { printf "%.1f s\n", to - from }'; }
tree() { bash "$source_dir/deploy/medium/debian-tree.sh" "$trees" "$1" "${2:-minbase}" || exit $?; }

mkdir -p "$tests"
work=$(mktemp -d "$tests/run.XXXXXX")
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

# Runs a command as root in an overlay on a tree: /proc, /dev and the host's name service
# configuration inside, and the given folders bound in ("host:inside" pairs, before --).
in_overlay() {
  local lower=$1 && shift
  local binds=()
  while [ "$1" != "--" ]; do binds+=("$1") && shift; done
  shift
  rm -rf "$work/upper" "$work/workdir"
  mkdir -p "$work/upper" "$work/workdir" "$work/root"
  unshare --mount --propagation private bash -c '
    set -e
    lower=$1 work=$2 && shift 2
    mount -t overlay overlay -o "lowerdir=$lower,upperdir=$work/upper,workdir=$work/workdir" \
      "$work/root"
    mount -t proc proc "$work/root/proc"
    mount --rbind /dev "$work/root/dev"
    mount -t tmpfs tmpfs "$work/root/tmp" && chmod 1777 "$work/root/tmp"
    cp /etc/resolv.conf "$work/root/etc/resolv.conf"
    while [ "$1" != "--" ]; do
      mkdir -p "$work/root${1#*:}" && mount --bind "${1%%:*}" "$work/root${1#*:}" && shift
    done
    shift
    exec chroot "$work/root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
      LANG=C.UTF-8 "$@"' in_overlay "$lower" "$work" "${binds[@]}" -- "$@"
}

# The medium made by the case build; skipped when that could not be made.
need_medium() {
  [ -x "$made/norvel-setup" ] || { echo "SKIPPED: no medium made (the case build)" >&2 && exit 77; }
}

# A copy of the medium as a FAT stick would hold it: no file with an exec bit.
medium_without_exec_bits() {
  need_medium
  cp -R "$made" "$work/medium"
  find "$work/medium" -type f -exec chmod a-x {} +
}

case_build() {
  tree bullseye
  tree bullseye build
  mkdir -p "$tests/medium"
  BULLSEYE_TARGETS="norvel-setup norvel-setup-window app_window_test app_startup_test" \
    MEDIUM_OUT="$tests/medium" bash "$source_dir/deploy/medium/build-bullseye.sh" "$build"
  du -b "$tests/medium/norvel-setup.tar.gz" | awk '{ printf "medium .tar.gz: %.1f MB\n", $1 / 1e6 }'
}

case_qt5-window() {
  need_medium
  local status=0
  unshare --mount --propagation private bash -c '
    set -e
    root=$1 && shift
    mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev"
    mount --bind "$1" "$root/src" && mount --bind "$2/bullseye" "$root/out"
    mount -t tmpfs tmpfs "$root/tmp" && chmod 1777 "$root/tmp"
    exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp \
      LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen WINE=/src/tests/support/wine-stand-in/wine sh -c "
        ldd /out/tests/app_window_test | grep -q libQt5Widgets || { echo not Qt 5; exit 1; }
        /out/tests/app_window_test && /out/tests/app_startup_test"
  ' qt5-window "$trees/bullseye-build" "$source_dir" "$build" >"$work/out" 2>&1 || status=$?
  cat "$work/out"
  [ "$status" = 0 ] || fail "the window's tests against Qt 5.15 ended with status $status"
}

# The newest version with the prefix that the symbols ask for, or nothing.
newest_version() { grep -o "$1[0-9.]*" | sort -uV | tail -n 1 || true; }
# Whether version $1 is at most $2.
at_most() { [ -z "$1" ] || printf '%s\n%s\n' "$1" "$2" | sort -cV 2>/dev/null; }

case_glibc-floor() {
  need_medium
  local file symbols glibc glibcxx elves=0 all=""
  while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    elves=$((elves + 1))
    symbols=$(objdump -T "$file")
    glibc=$(newest_version 'GLIBC_2\.' <<<"$symbols")
    glibcxx=$(newest_version 'GLIBCXX_3\.' <<<"$symbols")
    at_most "$glibc" GLIBC_2.31 || fail "${file#"$made"/} asks for $glibc"
    at_most "$glibcxx" GLIBCXX_3.4.28 || fail "${file#"$made"/} asks for $glibcxx"
    all+="$glibc $glibcxx "
  done < <(find "$made" -type f -print0)
  [ "$elves" -gt 20 ] || fail "only $elves ELF files on the medium"
  # The Windows helpers come from the host's build: the Debian 11 tree has no mingw-w64.
  for machine in x86_64 i686; do
    [ -f "$made/runtime/norvel-wine-helper-$machine.exe" ] ||
      fail "the medium has no norvel-wine-helper-$machine.exe"
  done
  echo "$elves ELF files; the newest versions asked for: $(newest_version 'GLIBC_2\.' <<<"$all")," \
    "$(newest_version 'GLIBCXX_3\.' <<<"$all")"
}

case_unattended() {
  tree "$suite"
  medium_without_exec_bits
  local script='
    useradd --create-home --uid 1234 user
    run() {
      WINE=none sh /media/norvel-setup/setup.sh install --kind client --dir "c:\\NorvelFile" \
        --server-ip 10.0.0.9 --yes
    }
    mkdir -p /root/elsewhere && cd /root/elsewhere && NORVEL_PREFIX=/root/prefix run
    echo "root: status $?"
    cd /home/user && HOME=/home/user NORVEL_PREFIX=/home/user/prefix \
      setpriv --reuid=1234 --regid=1234 --init-groups bash -c "$(declare -f run); run"
    echo "user: status $?"
    sleep 1.5 # the watcher of a copy looks once a second
    ls -a /tmp /var/tmp | grep -E "^norvel-setup\.[A-Za-z0-9]{6}$" && echo "COPY LEFT BEHIND"
    exit 0'
  in_overlay "$trees/$suite-minbase" "$work/medium:/media/norvel-setup" -- \
    bash -c "$script" >"$work/out" 2>&1 || true
  cat "$work/out"
  local who home
  for who in root user; do
    grep -qx "$who: status 0" "$work/out" || fail "sh setup.sh install as $who did not end with 0"
    home=/root && [ "$who" = user ] && home=/home/user
    for file in NorVelT.exe date/unitlib.mdb setupath.txt Music/security.wav; do
      [ -f "$work/upper$home/prefix/drive_c/NorvelFile/$file" ] ||
        fail "as $who: no $file in the install folder"
    done
    compgen -G "$work/upper$home/.config/autostart/norvel-NorvelF-*.desktop" >/dev/null ||
      fail "as $who: no login entry"
  done
  [ "$(stat -c %u "$work/upper/home/user/prefix/drive_c/NorvelFile/setupath.txt")" = 1234 ] ||
    fail "the user's installation does not belong to the user"
  grep -q "COPY LEFT BEHIND" "$work/out" && fail "a temporary copy was not removed"
  return 0
}

case_window() {
  for tool in Xvfb xwininfo fc-query import; do
    command -v "$tool" >/dev/null ||
      { echo "SKIPPED: needs $tool (Debian packages xvfb, x11-utils, fontconfig, imagemagick)" >&2; exit 77; }
  done
  tree "$suite"
  tree "$suite" desktop
  medium_without_exec_bits
  local display xvfb
  Xvfb -displayfd 1 -nolisten tcp -screen 0 1024x768x24 >"$work/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  display=:$(head -n 1 "$work/display")
  for _ in $(seq 50); do DISPLAY=$display xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
  # The window from another working folder; ended by the test once it has been looked at.
  in_overlay "$trees/$suite-desktop" "$work/medium:/media/norvel-setup" \
    /tmp/.X11-unix:/tmp/.X11-unix -- \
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
  title=$(DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -o '"Norvel[^"]*"' | sed -n 1p || true)
  [ -n "$pid" ] && sleep 1 # the first paint
  DISPLAY=$display import -window root "$tests/window-$suite.png" 2>/dev/null || true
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
    done < <(awk '$6 ~ /\.(ttf|ttc|otf)$/ { print $6 }' "/proc/$pid/maps" 2>/dev/null | sort -u)
    kill "$pid" 2>/dev/null || fail "the window program ended by itself"
  fi
  wait "$runner" || true
  kill "$xvfb" && wait "$xvfb" 2>/dev/null || true
  cat "$work/out"
  [ -n "$pid" ] || fail "the window program did not start"
  [ -n "$title" ] || fail "no window titled Norvel… appeared (SF.txt not read?)"
  [ -n "$chinese" ] || fail "no font mapped by the window covers Chinese (zh-cn)"
  echo "window on $suite: $title; Chinese font: $chinese; screenshot $tests/window-$suite.png"
}

case_deb() {
  tree bookworm
  local deb
  deb=$(compgen -G "$build/deb/norvel-setup_*_amd64.deb" | sed -n 1p || true)
  [ -n "$deb" ] || { fail "no .deb in $build/deb (the test deb_build makes it)"; return; }
  bash "$source_dir/demo/make-package.sh" "$build" >/dev/null
  mkdir -p "$work/deb" && cp "$deb" "$work/deb/"
  local script='
    set -e
    export DEBIAN_FRONTEND=noninteractive WINE=none
    apt-get update -qq
    deb=/debs/'"$(basename "$deb")"'
    # What `apt install ./….deb` adds with the recommended Wine, counted without installing it.
    echo "with recommends: $(apt-get install -s "$deb" | grep -c ^Inst) packages"
    apt-get install -s "$deb" | grep -q "^Inst wine " || echo "NO WINE RECOMMENDED"
    apt-get install -y --no-install-recommends "$deb" >/tmp/apt.log
    grep -E "newly installed|^Need to get|^After this operation" /tmp/apt.log
    norvel-setup --help | head -n 3
    norvel-setup install --kind client --dir "c:\\ByOption" --server-ip 10.0.0.9 --yes \
      --package /media/package --prefix /root/prefix
    cd /media/package
    norvel-setup install --kind client --dir "c:\\FromFolder" --server-ip 10.0.0.9 --yes \
      --prefix /root/prefix'
  local status=0
  in_overlay "$trees/bookworm-minbase" "$work/deb:/debs" "$build/demo/package:/media/package" -- \
    sh -c "$script" >"$work/out" 2>&1 || status=$?
  cat "$work/out"
  [ "$status" = 0 ] || fail "installing the .deb or running it ended with status $status"
  grep -q "NO WINE RECOMMENDED" "$work/out" && fail "apt install of the .deb would not bring Wine"
  grep -q 'norvel-setup install' "$work/out" || fail "norvel-setup --help printed no usage"
  for folder in ByOption FromFolder; do
    [ -f "$work/upper/root/prefix/drive_c/$folder/NorVelT.exe" ] ||
      fail "nothing installed into c:\\$folder"
  done
}

# A stand-in for both programs of the medium: it records its path, working folder and arguments
# and, asked to, waits for a stop signal and records it.
stand_in_medium() {
  mkdir -p "$1/runtime/lib"
  cp "$source_dir/deploy/medium/setup.sh" "$1/"
  touch "$1/runtime/lib/libsqlite3.so.0"
  cat >"$1/norvel-setup" <<'SCRIPT'
#!/bin/sh
[ "${1:-}" = --version ] && exit 0
{ echo "program=$0" && echo "pwd=$(pwd)" && printf 'arg=%s\n' "$@"; } >"$RECORD"
[ -n "${WAIT_FOR_SIGNAL:-}" ] || exit 0
trap 'echo TERM >>"$RECORD"; exit 143' TERM
trap 'echo INT >>"$RECORD"; exit 130' INT
echo ready >>"$RECORD"
while :; do sleep 0.05; done
SCRIPT
  cp "$1/norvel-setup" "$1/runtime/norvel-setup-window"
  chmod "$2" "$1/norvel-setup" "$1/runtime/norvel-setup-window"
}

case_starter() {
  tree bookworm
  tree bullseye
  need_medium
  stand_in_medium "$work/exec" 755
  stand_in_medium "$work/noexec" 644
  in_overlay "$trees/bookworm-minbase" "$work/exec:/media/exec" "$work/noexec:/media/noexec" \
    "$source_dir/tests/medium:/tests" -- bash /tests/starter-cases.sh >"$work/out" 2>&1 ||
    fail "the starter's cases ended with status $?"
  cat "$work/out"
  failures=$((failures + $(grep -c '^FAIL' "$work/out" || true)))

  # On a system too old for the program, and on one without the X libraries for the window, the
  # starter shows the program's or the loader's own reason and what is needed.
  medium_without_exec_bits
  cp -R "$work/medium" "$work/too-new"
  cp "$build/norvel-setup" "$work/too-new/norvel-setup"
  patchelf --set-rpath '$ORIGIN/runtime/lib' "$work/too-new/norvel-setup"
  local script='
    cd /root
    sh /media/too-new/setup.sh install --kind client --dir "c:\\NorvelFile" --server-ip 10.0.0.9
    echo "too new: status $?"
    DISPLAY=:99 sh /media/norvel-setup/setup.sh
    echo "window without X libraries: status $?"
    sleep 3 # what the window lacks is looked for once it has ended'
  in_overlay "$trees/bullseye-minbase" "$work/too-new:/media/too-new" \
    "$work/medium:/media/norvel-setup" -- sh -c "$script" >"$work/out" 2>&1 || true
  cat "$work/out"
  local shown
  shown=$(sed -n '1,/too new: status/p' "$work/out")
  grep -q "too new: status 1" <<<"$shown" || fail "a program too new for the system: not status 1"
  grep -q "version .GLIBC_2\.3[2-9]. not found" <<<"$shown" ||
    fail "the loader's reason (the glibc version missing) was not shown"
  grep -q "glibc 2.31" <<<"$shown" || fail "what is needed was not said"
  grep -q "临时文件夹" <<<"$shown" && fail "a temporary folder was blamed"
  shown=$(sed -n '/too new: status/,$p' "$work/out")
  grep -q "libxcb.so.1 => not found" <<<"$shown" || fail "the window's missing libraries were not named"
  grep -q "X 桌面" <<<"$shown" || fail "the window's needs were not said"
  grep -q "window without X libraries: status 127" <<<"$shown" ||
    fail "the window: not the loader's status 127"
}

case_wow64() {
  local wine_tests="$build/tests/wine" machine name
  [ -f "$wine_tests/stand-ins-i686/MCI32.OCX" ] ||
    { echo "SKIPPED: no 32-bit stand-ins (i686-w64-mingw32-gcc is missing)" >&2 && exit 77; }
  tree sid wow64
  medium_without_exec_bits
  local packages="$work/packages"
  mkdir -p "$packages"
  bash "$source_dir/demo/make-package.sh" "$build" >/dev/null
  for machine in i686 x86_64; do
    local stand_ins="$wine_tests/stand-ins-$machine"
    [ "$machine" = x86_64 ] && stand_ins="$wine_tests/stand-ins"
    for name in client noentry stuck; do
      mkdir -p "$packages/$name-$machine"
      cp -R "$build/demo/package/客户机" "$build/demo/package/SF.txt" "$packages/$name-$machine/"
      cp "$stand_ins"/*.OCX "$stand_ins/NorVelT.exe" "$packages/$name-$machine/客户机/"
    done
    cp "$stand_ins-failing/MCI32-noentry.OCX" "$packages/noentry-$machine/客户机/MCI32.OCX"
    cp "$stand_ins-failing/MCI32-stuck.OCX" "$packages/stuck-$machine/客户机/MCI32.OCX"
    cp "$stand_ins-client/control-client.exe" "$packages/client-$machine.exe"
  done
  cp "$wine_tests/control-classes.txt" "$packages/classes.txt"
  in_overlay "$trees/sid-wow64" "$work/medium:/media/norvel-setup" "$packages:/media/packages" \
    "$source_dir/tests/medium:/tests" -- \
    bash /tests/wow64-cases.sh >"$work/out" 2>&1 || fail "the WoW64 cases ended with status $?"
  cat "$work/out"
  failures=$((failures + $(grep -c '^FAIL' "$work/out" || true)))
}

"case_$case_name"
echo "medium test $case_name${3:+ on $suite}: $(elapsed "$started")"
[ "$failures" = 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
