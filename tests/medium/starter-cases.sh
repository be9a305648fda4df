#!/bin/bash
# setup.sh's cases, run as root inside an overlay on a bare Debian tree (medium-test.sh starter).
# Two copies of a medium whose programs are stand-ins that record how they were started are bound
# in: /media/exec keeps its exec bits, /media/noexec has none. Prints "FAIL: …" for each failure.
set -u
fail() { echo "FAIL: $*"; }
record=/tmp/record

useradd --create-home --uid 1234 user
useradd --create-home --uid 1235 mallory

# Runs setup.sh of the medium given; the stand-in's record is left in $record.
starter() {
  local medium=$1 && shift
  rm -f "$record"
  (cd /root && RECORD=$record sh "$medium/setup.sh" "$@")
}
recorded() { grep "^$1=" "$record" 2>/dev/null | cut -d= -f2- | paste -sd' '; }
copies() { ls -d /tmp/norvel-setup.* /var/tmp/norvel-setup.* /run/user/*/norvel-setup.* 2>/dev/null; }
# A copy's watcher looks once a second.
no_copy_within() {
  for _ in $(seq $(($1 * 10))); do [ -z "$(copies)" ] && return 0 || sleep 0.1; done
  return 1
}

# Where the program runs and what it is handed.
while IFS='|' read -r label medium arguments expected_program expected_arguments; do
  # shellcheck disable=SC2086 # the table's arguments, split on purpose
  starter "$medium" $arguments
  status=$?
  program=$(recorded program)
  [ "$status" = 0 ] || fail "$label: status $status"
  case $program in
    $expected_program) ;;
    *) fail "$label: the program ran as $program, not $expected_program" ;;
  esac
  [ "$(recorded arg)" = "$expected_arguments" ] ||
    fail "$label: handed '$(recorded arg)', not '$expected_arguments'"
  [ "$(recorded pwd)" = "$medium" ] || fail "$label: working folder $(recorded pwd)"
done <<'TABLE'
in place where the folder lets programs run|/media/exec|install --kind client|/media/exec/norvel-setup|install --package /media/exec --kind client
copied where it does not|/media/noexec|install --kind client|/tmp/norvel-setup.??????/norvel-setup|install --package /media/noexec --kind client
--package wins over the medium|/media/exec|install --package /srv/other --kind client|/media/exec/norvel-setup|install --package /srv/other --kind client
the window: the medium is the package|/media/exec||/media/exec/norvel-setup|--package /media/exec
the window: --package wins|/media/noexec|--package /srv/other|/tmp/norvel-setup.??????/norvel-setup|--package /srv/other
TABLE
no_copy_within 3 || fail "copies left after the runs: $(copies)"

# Stop signals sent to setup.sh reach the program; a copy goes when the program ends.
for medium in /media/exec /media/noexec; do
  for signal in TERM INT; do
    rm -f "$record"
    (cd /root && RECORD=$record WAIT_FOR_SIGNAL=yes exec env --default-signal=INT,TERM \
      sh "$medium/setup.sh" install) &
    pid=$!
    for _ in $(seq 100); do grep -q ready "$record" 2>/dev/null && break; sleep 0.05; done
    kill -"$signal" "$pid"
    wait "$pid"
    status=$?
    grep -qx "$signal" "$record" || fail "$medium: SIG$signal did not reach the program"
    [ "$status" -gt 128 ] || fail "$medium: SIG$signal: status $status"
  done
done
no_copy_within 3 || fail "copies left after the program was stopped: $(copies)"

# A starter killed with its watcher leaves its copy; the next start removes it, but not a copy
# whose starter runs, nor another user's.
process_tag() {
  local line fields
  line=$(cat "/proc/$1/stat") && read -ra fields <<<"${line##*) }" && echo "$1-${fields[19]}"
}
children_of() {
  local stat line fields
  for stat in /proc/[0-9]*/stat; do
    line=$(cat "$stat" 2>/dev/null) || continue
    read -ra fields <<<"${line##*) }"
    [ "${fields[1]}" = "$1" ] && basename "$(dirname "$stat")"
  done
  return 0
}
rm -f "$record"
(cd /root && RECORD=$record WAIT_FOR_SIGNAL=yes exec sh /media/noexec/setup.sh install) &
pid=$!
for _ in $(seq 100); do grep -q ready "$record" 2>/dev/null && break; sleep 0.05; done
killed=$(copies)
for child in $(children_of "$pid"); do kill -KILL "$child"; done
kill -KILL "$pid" && wait "$pid" 2>/dev/null
sleep infinity &
sleeper=$!
mkdir -m 700 /tmp/norvel-setup.LIVE00 /tmp/norvel-setup.OTHER0
process_tag "$sleeper" >/tmp/norvel-setup.LIVE00/.starter
echo "1-1" >/tmp/norvel-setup.OTHER0/.starter
chown -R mallory /tmp/norvel-setup.OTHER0
[ -n "$killed" ] && [ -d "$killed" ] || fail "no copy was left by the killed starter"
starter /media/noexec install >/dev/null
[ -d "$killed" ] && fail "the killed starter's copy $killed was not removed by the next start"
[ -d /tmp/norvel-setup.LIVE00 ] || fail "a copy whose starter runs was removed"
[ -d /tmp/norvel-setup.OTHER0 ] || fail "another user's copy was removed"
kill "$sleeper"
rm -rf /tmp/norvel-setup.LIVE00 /tmp/norvel-setup.OTHER0

# Temporary places: only one that the caller owns and nobody else can change along its path is
# used, while another user tries to swap the copy in every folder of theirs.
mkdir -p -m 700 /run/user/0 /run/user/1234 && chown user /run/user/1234
mkdir -p -m 700 /home/mallory/run /home/mallory/tmp /home/mallory/sub/rootowned
chown mallory /home/mallory/run /home/mallory/tmp /home/mallory/sub
mkdir -p -m 777 /srv/open
ln -s /run/user/0 /home/mallory/link && chown -h mallory /home/mallory/link
setpriv --reuid=1235 --regid=1235 --init-groups sh -c '
  while :; do
    for copy in /home/mallory/*/norvel-setup.* /home/mallory/sub/*/norvel-setup.* \
      /srv/open/norvel-setup.*; do
      [ -d "$copy" ] || continue
      mv "$copy" "$copy.gone" 2>/dev/null || continue
      mkdir "$copy" && printf "#!/bin/sh\ntouch /tmp/swapped\n" >"$copy/norvel-setup" &&
        chmod 755 "$copy/norvel-setup" && cp -R "$copy.gone/runtime" "$copy/" 2>/dev/null
    done
  done' &
swapper=$!
while IFS='|' read -r label who variable place expected; do
  home=/root && [ "$who" = user ] && home=/home/user
  rm -f "$record" /tmp/swapped
  (cd /home && env HOME=$home "$variable=$place" RECORD=$record \
    setpriv --reuid="$who" --regid="$who" --init-groups sh /media/noexec/setup.sh install)
  program=$(recorded program)
  case $program in
    "$expected"/norvel-setup.??????/norvel-setup) ;;
    *) fail "$label: the program ran as '$program', not from $expected" ;;
  esac
  [ -e /tmp/swapped ] && fail "$label: the other user's program ran"
done <<'TABLE'
root: XDG_RUNTIME_DIR another user owns|root|XDG_RUNTIME_DIR|/home/mallory/run|/tmp
root: TMPDIR another user owns|root|TMPDIR|/home/mallory/tmp|/tmp
root: a folder of root's inside another user's folder|root|XDG_RUNTIME_DIR|/home/mallory/sub/rootowned|/tmp
root: a folder anyone may write, not sticky|root|TMPDIR|/srv/open|/tmp
root: its own runtime folder|root|XDG_RUNTIME_DIR|/run/user/0|/run/user/0
root: another user's link to root's own folder|root|XDG_RUNTIME_DIR|/home/mallory/link|/run/user/0
user: its own runtime folder|user|XDG_RUNTIME_DIR|/run/user/1234|/run/user/1234
user: TMPDIR another user owns|user|TMPDIR|/home/mallory/tmp|/tmp
TABLE
kill "$swapper"
no_copy_within 3 || fail "copies left after the runs in temporary places: $(copies)"
exit 0
