#!/usr/bin/env bash
# Rolls the demo package out with site.yml to one server and two clients over SSH: an sshd of
# its own on 127.0.0.1, on a free high port, with host and user keys in the scratch folder (local
# connections where no sshd can be started). Each host has its own drive prefix, home, XDG
# folders and role folder on this machine. The phases, in order (each a function phase_<name>
# below, in the order the file gives them; CTest runs one test per phase):
#   check_fresh: --check on the fresh site: every host changed, nothing made on the hosts;
#   canary: a refused canary: the roll-out stops, the other clients are named as not tried;
#   first_rollout: the first roll-out and a second run that changes nothing;
#   client_change: a client-package change (--check, then for real): the clients only, the
#     server's users kept;
#   server_change: a server-package change: refused without norvel_server_reinstall, the clients
#     going on; done with it, the server's data archived on the control node first;
#   interrupted: an interrupted installation: no password left anywhere, the last good stamp kept;
#   uninstall: uninstall.yml with norvel_remove_files, then once more: nothing left to change;
#   extra_hosts: with an inventory of their own, a server installed by hand, a client with Wine's
#     package tasks and steps, and a client that gets the .deb over a connection user that is not
#     root (see phase_extra_hosts);
#   no_password_left: the administrator's password shows in no output, log, result or file on the
#     hosts.
# A new phase is one more function phase_<name> at its place in the order.
# Usage: rollout-test.sh BUILD_DIR [STEP]
#   hosts          makes the scratch folder with the package and starts the sshd
#   PHASE          one phase, on the hosts that `hosts` made, after the phases before it
#   remove-hosts   ends the connections and the sshd, undoes what the phases put on this machine
#                  and removes the scratch folder (ROLLOUT_KEEP=1 keeps it for a look)
#   all            (without STEP) all of them in turn
# The scratch folder's path is kept in BUILD_DIR/rollout-test.state between the steps. Exits 77
# (skipped) where ansible-playbook is missing.
set -euo pipefail
build=$(cd "${1:?usage: rollout-test.sh BUILD_DIR [STEP]}" && pwd)
step=${2:-all}
deploy=$(cd "$(dirname "$0")/.." && pwd)
source_dir=$(cd "$deploy/../.." && pwd)
state_file="$build/rollout-test.state"
if [ "$step" = all ]; then
  status=0
  bash "$0" "$build" hosts || status=$?
  if [ "$status" = 0 ]; then
    for phase in $(sed -n 's/^phase_\([a-z0-9_]*\)().*/\1/p' "$0"); do
      bash "$0" "$build" "$phase" || { status=$?; break; }
    done
  fi
  bash "$0" "$build" remove-hosts || true
  exit "$status"
fi
if [ "$step" != remove-hosts ] && ! command -v ansible-playbook >/dev/null; then
  echo "ansible-playbook is not installed (Debian package ansible-core); skipped"
  exit 77
fi

# What one step leaves for the next ones: "declare" lines, read back at each step's start.
remember() { declare -p "$@" >>"$work/remembered.sh"; }

runs=()
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# The output of every playbook run of a failed step.
show_runs() {
  local status=$?
  if [ "$status" -ne 0 ]; then
    for run in "${runs[@]}"; do
      echo "----- ansible-playbook output: $run"
      cat "$work/$run.out"
    done
  fi
}

# The demo package, assembled in the scratch folder so that it never races `make run`, with a
# runtime/ folder that no host may receive.
make_package() {
  mkdir -p "$work/build"
  ln -s "$build/norvel-setup" "$work/build/norvel-setup"
  bash "$source_dir/demo/make-package.sh" "$work/build" >/dev/null
  mkdir -p "$package/runtime"
  echo 'the window only' >"$package/runtime/libwindow.so"
}

# Ansible keeps everything it writes under the scratch folder and reads no configuration file;
# no display, so no file manager either. Pipelining saves connections; the interrupted run goes
# without it, as Ansible's default is, to show that the role turns it on where the password
# travels.
enter_scratch() {
  package="$work/build/demo/package"
  export HOME="$work/ansible-home" ANSIBLE_HOME="$work/ansible-home/.ansible"
  export ANSIBLE_CONFIG="$work/ansible.cfg" ANSIBLE_LOCAL_TEMP="$work/ansible-tmp"
  export ANSIBLE_REMOTE_TEMP="$work/ansible-remote-tmp" ANSIBLE_HOST_KEY_CHECKING=False
  export ANSIBLE_RETRY_FILES_ENABLED=False ANSIBLE_NOCOLOR=1 ANSIBLE_FORKS=4 ANSIBLE_PIPELINING=True
  export LC_ALL=C.UTF-8
  unset DISPLAY WAYLAND_DISPLAY
}

# The sshd: keys and configuration in the scratch folder, loopback only.
start_sshd() {
  local sshd=/usr/sbin/sshd ssh_dir="$work/ssh"
  [ -x "$sshd" ] && command -v ssh-keygen >/dev/null || return 1
  mkdir -p "$ssh_dir"
  ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/host_key"
  ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/user_key"
  chmod 700 "$ssh_dir"
  # sshd reads a user's keys as that user: one file per user, in a folder anyone may read.
  mkdir -p "$work/keys"
  chmod 0755 "$work/keys"
  cp "$ssh_dir/user_key.pub" "$work/keys/$(id -un)"
  ssh_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat >"$ssh_dir/sshd_config" <<CONF
ListenAddress 127.0.0.1
Port $ssh_port
HostKey $ssh_dir/host_key
AuthorizedKeysFile $work/keys/%u
PidFile $ssh_dir/sshd.pid
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
Subsystem sftp internal-sftp
CONF
  # As root, sshd needs its privilege separation folder.
  [ "$(id -u)" != 0 ] || [ -d /run/sshd ] || mkdir -m 0755 /run/sshd
  # The test's own users reach their folders through the scratch folder.
  chmod 0711 "$work"
  # It outlives this step, in a session of its own and holding none of the step's output.
  setsid "$sshd" -D -e -f "$ssh_dir/sshd_config" </dev/null >/dev/null 2>"$ssh_dir/sshd.log" &
  sshd_pid=$!
  local tries=0
  until ssh -q -p "$ssh_port" -i "$ssh_dir/user_key" -o BatchMode=yes -o StrictHostKeyChecking=no \
      -o UserKnownHostsFile=/dev/null "$(id -un)@127.0.0.1" true 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 50 ] || ! kill -0 "$sshd_pid" 2>/dev/null; then
      cat "$ssh_dir/sshd.log" >&2
      kill "$sshd_pid" 2>/dev/null || true
      sshd_pid=
      return 1
    fi
    sleep 0.1
  done
}
step_hosts() {
  # What a run stopped before its removal left behind goes first.
  (step_remove_hosts)
  work=$(mktemp -d)
  echo "$work" >"$state_file"
  enter_scratch
  mkdir -p "$HOME"
  : >"$ANSIBLE_CONFIG"
  make_package
  sshd_pid=
  ssh_port=
  if start_sshd; then
    echo "hosts reached over SSH on 127.0.0.1:$ssh_port"
  else
    echo "no sshd could be started: local connections"
  fi
  remember sshd_pid ssh_port
}

# How Ansible reaches the hosts: over the sshd, or locally where none could be started.
connection() {
  if [ -n "$sshd_pid" ]; then
    cat <<YAML
    ansible_host: 127.0.0.1
    ansible_port: $ssh_port
    ansible_user: $(id -un)
    ansible_ssh_private_key_file: $work/ssh/user_key
    ansible_ssh_common_args: -o UserKnownHostsFile=/dev/null -o StrictHostKeyChecking=no
YAML
  else
    echo "    ansible_connection: local"
  fi
}
# apt is checked on the server only (it is slow, and these hosts are one machine), as root.
if [ "$(id -u)" = 0 ]; then server_packages=true; else server_packages=false; fi

password='Vault-Only-Pa55-7q1x'
# client1 is refused at first: the installed programs could not use this port.
refused_message='端口号必须是 1 到 65535 之间的整数。'
reinstall_refusal='服务器已安装；重新安装会清除其数据库。请设置 norvel_server_reinstall=true'

host_vars() {
  local host=$1
  mkdir -p "$work/$host/xdg" "$work/$host/config" "$work/$host/state" "$work/$host/run"
  chmod 700 "$work/$host/run"
  cat <<YAML
          norvel_remote_dir: $work/$host/deploy
          norvel_environment:
            HOME: $work/$host/home
            XDG_CONFIG_DIRS: $work/$host/xdg
            XDG_CONFIG_HOME: $work/$host/config
            XDG_STATE_HOME: $work/$host/state
            XDG_RUNTIME_DIR: $work/$host/run
YAML
}

# What every host of an inventory shares.
inventory_vars() {
  cat <<YAML
all:
  vars:
$(connection)
    ansible_python_interpreter: /usr/bin/python3
    ansible_become_method: su
    norvel_package: $package
    norvel_log_dir: $work/logs
    norvel_archive_dir: $work/archives
    norvel_wine: false
    norvel_manage_packages: false
  children:
YAML
}
# The main roll-out's inventory; client1 comes first, so that it is the canary, and connects to
# the port its argument gives.
write_inventory() {
  local client1_port=$1
  {
    inventory_vars
    cat <<YAML
    norvel_server:
      hosts:
        server:
          norvel_prefix: $work/server/prefix
          norvel_org: 示范单位总部
          norvel_ip: 10.0.0.5
          norvel_file_port: 30051
          norvel_msg_port: 20090
          norvel_admin: 张三
          norvel_password: $password
          norvel_manage_packages: $server_packages
$(host_vars server)
    norvel_clients:
      hosts:
        client1:
          norvel_server_port: $client1_port
$(host_vars client1)
        client2:
          norvel_keep_package: true
$(host_vars client2)
YAML
  } >"$inventory"
}

# Runs a playbook; its whole output goes to $work/<name>.out, its exit status to $work/<name>.rc.
play() {
  local name=$1 playbook=$2
  shift 2
  local status=0 started=$SECONDS
  ansible-playbook -i "$inventory" "$@" "$deploy/$playbook" >"$work/$name.out" 2>&1 || status=$?
  echo "$status" >"$work/$name.rc"
  echo "$playbook ($name): exit status $status after $((SECONDS - started)) s"
  runs+=("$name")
}

# The recap line of a host, for example "ok=12 changed=0 unreachable=0 failed=0 ...".
recap() { sed -n '/^PLAY RECAP/,/^$/p' "$work/$1.out" | sed -n "s/^$2 *: //p" | tr -s ' '; }
expect_recap() {
  local run=$1 host=$2 pattern=$3
  recap "$run" "$host" | grep -Eq "$pattern" || fail "$run: $host: recap '$(recap "$run" "$host")' does not match '$pattern'"
}
# The host's line in the summary at the end, for example "changed" or "failed: ...".
summary() { sed -n '/^NORVEL SUMMARY/,$p' "$work/$1.out" | sed -n "s/^$2: //p"; }
expect_summary() {
  local run=$1 host=$2 pattern=$3
  summary "$run" "$host" | grep -Eq "$pattern" || fail "$run: $host: summary '$(summary "$run" "$host")' does not match '$pattern'"
}
# What a task did on a host ("ok", "changed", "skipping", "failed" ...), from its section of the
# output.
task_result() {
  awk -v task="$2" -v host="$3" '
    /^TASK \[/ { inside = index($0, task) > 0; next }
    inside && index($0, "[" host "]") { sub(/:.*/, ""); print; exit }' "$work/$1.out"
}
expect_status() {
  local run=$1 expected=$2
  [ "$(cat "$work/$run.rc")" = "$expected" ] || fail "$run: exit status $(cat "$work/$run.rc"), expected $expected"
}
# A field of the host's result.json.
result_field() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$work/logs/$1/result.json" "$2"; }
expect_equal() { [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"; }
query() { sqlite3 "$1" "$2" 2>&1; }

client_folder() { echo "$work/$1/home/.wine/drive_c/NorvelFile"; }
hosts=(server client1 client2)

# The main roll-out: one server and two clients, installed by the role alone.

# --check on the fresh site: every host would change, and nothing is made on any host.
phase_check_fresh() {
  write_inventory 99999
  play check-fresh site.yml --check --diff
  expect_status check-fresh 0
  for host in "${hosts[@]}"; do
    expect_recap check-fresh "$host" 'changed=[1-9].* failed=0'
    [ -e "$work/$host/deploy" ] && fail "check-fresh: $host: the role's folder was made"
    [ "$(result_field "$host" check_mode)" = True ] || fail "check-fresh: $host: result.json not from check mode"
  done
  [ -e "$work/server/prefix" ] || [ -e "$(client_folder client1)" ] && fail "check-fresh: installed in check mode"
  return 0
}

# The refused canary ends the clients' roll-out; the client after it is not tried.
phase_canary() {
  play canary site.yml
  expect_status canary 2
  expect_recap canary server 'changed=[1-9].* failed=0'
  expect_recap canary client1 'failed=1'
  expect_summary canary server '^changed$'
  expect_summary canary client1 "^failed: norvel-setup 退出状态 1: .*$refused_message"
  expect_summary canary client2 '^not tried$'
  expect_equal "canary: client1's exit status" "$(result_field client1 exit_status)" 1
  expect_equal "canary: client1's result" "$(result_field client1 result)" failed
  ls "$work/logs/client1"/setup-*.log >/dev/null 2>&1 || fail "canary: client1's install log not fetched"
  [ -e "$work/client1/deploy/installed.json" ] && fail "canary: client1 has a stamp although refused"
  expect_equal "server station" \
    "$(query "$server_db" 'SELECT unitName, messagePort, filePort, address1, address2, address3, address4 FROM userID')" \
    '示范单位总部|20090|30051|10|0|0|5'
  expect_equal "server administrator" "$(query "$server_db" 'SELECT userName, unitName FROM username')" '张三|示范单位总部'
  [ -f "$server_folder/NorVelT.exe" ] && [ -f "$server_folder/SerFile/UserInfo.txt" ] || fail "server: installed files missing"
  compgen -G "$work/server/config/autostart/norvel-NorvelS-*.desktop" >/dev/null || fail "server: no login entry"
  return 0
}

# The clients in one batch that tolerates client1's refusal, the server installed already; then a
# second run.
phase_first_rollout() {
  local wide folder log
  wide=(-e '{"norvel_batches": [5], "norvel_max_fail_percent": 50}')
  play first site.yml "${wide[@]}"
  expect_status first 2
  expect_recap first server 'changed=0 .*failed=0'
  expect_recap first client1 'failed=1'
  expect_recap first client2 'changed=[1-9].* failed=0'
  folder=$(client_folder client2)
  expect_equal "client2 row" "$(query "$folder/date/unitlib.mdb" 'SELECT serverAddress, serverPort FROM IP')" '10.0.0.5|20090'
  [ -f "$folder/NorVelT.exe" ] && [ -f "$folder/Music/security.wav" ] || fail "client2: installed files missing"
  compgen -G "$work/client2/config/autostart/norvel-NorvelF-*.desktop" >/dev/null || fail "client2: no login entry"
  expect_equal "client2's result" "$(result_field client2 result)" changed
  log=$(result_field client2 log)
  [ -f "$work/logs/client2/$log" ] || fail "client2: the install log '$log' of result.json was not fetched"
  # One copy of the package, of the host's kind only; client2 keeps it.
  (cd "$work/client2/deploy/package" && ls -A | sort | tr '\n' ' ') | grep -qx 'SF.txt norvel-setup 客户机 ' ||
    fail "client2: kept package holds '$(ls -A "$work/client2/deploy/package" | tr '\n' ' ')'"
  ls "$work"/*/deploy/*.tar.gz >/dev/null 2>&1 && fail "a packed package stayed on a host"

  play second site.yml "${wide[@]}"
  for host in server client2; do expect_recap second "$host" 'changed=0 .*failed=0'; done
  expect_summary second client2 '^ok$'
  # client1 is refused again (its package copied anew: a failed run leaves it for a look).
  expect_recap second client1 'failed=1'
}

# Users added on the server since; then a change of the client package, with client1 mended.
phase_client_change() {
  local server_stamp client2_stamp
  query "$server_db" "INSERT INTO username (userName, unitName) VALUES ('李四', '示范单位总部')" >/dev/null
  write_inventory 20090
  printf 'RIFF....WAVE (demo placeholder, second edition)\n' >"$package/客户机/Music/security.wav"
  server_stamp=$(cat "$work/server/deploy/installed.json")
  client2_stamp=$(cat "$work/client2/deploy/installed.json")
  play check-upgrade site.yml --check --diff
  expect_status check-upgrade 0
  expect_recap check-upgrade server 'changed=0 .*failed=0'
  for client in client1 client2; do expect_recap check-upgrade "$client" 'changed=[1-9].* failed=0'; done
  grep -q '^-    "package": ' "$work/check-upgrade.out" || fail "check-upgrade: --diff does not show the package's part of the stamp"
  expect_equal "check-upgrade: client2's stamp" "$(cat "$work/client2/deploy/installed.json")" "$client2_stamp"

  play client-change site.yml
  expect_status client-change 0
  expect_recap client-change server 'changed=0 .*failed=0'
  for client in client1 client2; do
    expect_recap client-change "$client" 'changed=[1-9].* failed=0'
    grep -q 'second edition' "$(client_folder "$client")/Music/security.wav" || fail "$client: the new client package is not installed"
  done
  [ -e "$work/client1/deploy/package" ] && fail "client1: the package stayed on the host"
  expect_equal "client-change: server's stamp" "$(cat "$work/server/deploy/installed.json")" "$server_stamp"
  expect_equal "client-change: server's users" "$(query "$server_db" 'SELECT userName FROM username ORDER BY id')" $'张三\n李四'
  remember server_stamp
}

# A change of the server package: refused without the opt-in, the clients going on; then done
# with it.
phase_server_change() {
  local backup
  printf 'Norvel server program (demo placeholder, second edition)\n' >"$package/服务器/NorVelT.exe"
  play server-refused site.yml
  expect_status server-refused 2
  expect_recap server-refused server 'failed=1'
  for client in client1 client2; do expect_recap server-refused "$client" 'changed=0 .*failed=0'; done
  expect_summary server-refused server "^failed: $reinstall_refusal"
  grep -qF "$reinstall_refusal" "$work/logs/server/result.json" || fail "server-refused: result.json lacks the refusal"
  expect_equal "server-refused: server's users" "$(query "$server_db" 'SELECT userName FROM username ORDER BY id')" $'张三\n李四'
  expect_equal "server-refused: server's stamp" "$(cat "$work/server/deploy/installed.json")" "$server_stamp"

  play server-reinstall site.yml --limit server -e norvel_server_reinstall=true
  expect_status server-reinstall 0
  expect_recap server-reinstall server 'changed=[1-9].* failed=0'
  grep -q 'second edition' "$server_folder/NorVelT.exe" || fail "server-reinstall: the new server package is not installed"
  backup=$(result_field server backup)
  mkdir -p "$work/restored"
  python3 -m tarfile -e "$backup" "$work/restored" 2>/dev/null || fail "server-reinstall: no backup archive '$backup'"
  expect_equal "server-reinstall: the archived users" \
    "$(query "$work/restored/date/serverfile.mdb" 'SELECT userName FROM username ORDER BY id')" $'张三\n李四'
  [ -f "$work/restored/SerFile/UserInfo.txt" ] || fail "server-reinstall: SerFile not archived"
  server_stamp=$(cat "$work/server/deploy/installed.json")
  remember server_stamp
}

# An installation interrupted while norvel-setup holds the password: a medium whose program
# waits until it is killed.
phase_interrupted() {
  local slow="$work/slow-package" interrupted
  cp -a "$package" "$slow"
  cat >"$slow/norvel-setup" <<SCRIPT
#!/bin/sh
case "\$1" in install) echo \$\$ >"$work/slow.pid"; exec sleep 300 ;; esac
exec "$build/norvel-setup" "\$@"
SCRIPT
  ANSIBLE_PIPELINING=False setsid ansible-playbook -i "$inventory" --limit server -e norvel_package="$slow" \
    -e norvel_force=true -e norvel_server_reinstall=true "$deploy/site.yml" >"$work/interrupted.out" 2>&1 &
  interrupted=$!
  # A loaded machine takes minutes to get there.
  for _ in $(seq 9000); do
    [ -s "$work/slow.pid" ] || ! kill -0 "$interrupted" 2>/dev/null && break
    sleep 0.2
  done
  if [ -s "$work/slow.pid" ]; then
    kill -TERM -- "-$interrupted" 2>/dev/null || true
    wait "$interrupted" 2>/dev/null || true
    kill "$(cat "$work/slow.pid")" 2>/dev/null || true
  else
    fail "interrupted: norvel-setup was never started"
    kill -TERM -- "-$interrupted" 2>/dev/null || true
    wait "$interrupted" 2>/dev/null || true
  fi
  runs+=(interrupted)
  echo "site.yml (interrupted): stopped after $SECONDS s"
  expect_equal "interrupted: server's stamp" "$(cat "$work/server/deploy/installed.json")" "$server_stamp"
  if grep -rlF "$password" "$work/server" "$work/ansible-remote-tmp" "$work/ansible-tmp" "$HOME" 2>/dev/null |
      grep -v '/date/serverfile.mdb$'; then
    fail "interrupted: the password was left in the files above"
  fi
  play after-interrupt site.yml --limit server
  expect_recap after-interrupt server 'changed=0 .*failed=0'
}

# Uninstall with the files, then once more.
phase_uninstall() {
  play uninstall uninstall.yml -e norvel_remove_files=true
  expect_status uninstall 0
  for host in "${hosts[@]}"; do
    expect_recap uninstall "$host" 'changed=[1-9].* failed=0'
    [ -e "$work/$host/deploy" ] && fail "uninstall: $host: the role's folder is left"
  done
  for client in client1 client2; do
    compgen -G "$work/$client/config/autostart/norvel-NorvelF*.desktop" >/dev/null && fail "uninstall: $client: login entry left"
    [ -e "$(client_folder "$client")" ] && fail "uninstall: $client: install folder left"
  done
  [ -e "$server_folder" ] && fail "uninstall: the server's install folder is left"
  [ "$(ls "$work/logs/server"/backup-*.tar.gz | wc -l)" -ge 2 ] || fail "uninstall: the server's data was not archived"
  play uninstall-again uninstall.yml -e norvel_remove_files=true
  expect_status uninstall-again 0
  for host in "${hosts[@]}"; do
    expect_recap uninstall-again "$host" 'changed=0 .*failed=0'
    expect_summary uninstall-again "$host" '^ok$'
  done
}

# The hosts the main roll-out does not have, with an inventory of their own:
#   handserver: a server installed by hand with norvel-setup before the role's first roll-out to
#     it, with a user added; refused without norvel_server_reinstall, its users kept; reinstalled
#     with it, the users archived on the control node first (0600, in a 0700 folder); its Wine
#     steps left out through WINE=none in norvel_environment while norvel_wine is true, so that
#     the second run must leave it alone;
#   wineclient: norvel_wine true: the package tasks run as root (wine and locales are already on
#     this machine, so apt and /etc/locale.gen change nothing) and norvel-setup runs the Wine
#     steps with the recording stand-in for Wine;
#   userclient: the .deb of this build installed with apt (norvel_install_method deb), over SSH as
#     a user of its own that is not root and becomes a second user, the desktop user, with sudo;
#     the package tasks and the .deb's installation still run as root.
# Then a second run changes nothing and uninstall.yml removes all three.
# Whether every command named is there.
have() {
  local tool
  for tool; do command -v "$tool" >/dev/null || return 1; done
}
phase_extra_hosts() {
  local stand_in="$work/wine-stand-in" admin="nvrt-a$$" desk="nvrt-d$$" deb='' skipped=()
  cp -r "$source_dir/tests/support/wine-stand-in" "$stand_in"
  chmod -R a+rX "$stand_in" "$package"

  # wine and locales must be there and zh_CN.UTF-8 listed already: the test installs no Wine and
  # changes no configuration of this machine.
  local wine_packages=false
  if [ "$(id -u)" = 0 ] && dpkg-query -W -f '${Status}\n' wine locales 2>/dev/null | grep -c 'install ok installed' | grep -qx 2 &&
      grep -Eq '^zh_CN\.UTF-8 UTF-8' /etc/locale.gen; then
    wine_packages=true
  else
    skipped+=("the package tasks (needs root, wine and locales installed and zh_CN.UTF-8 listed in /etc/locale.gen)")
  fi

  # The .deb of this build (the test deb_build makes it, as `make deb` does), installed on this
  # machine for the test's length only: not when the package is installed already, and as root
  # over SSH with sudo.
  local made_deb
  made_deb=$(compgen -G "$build/deb/norvel-setup_*_amd64.deb" | sed -n 1p || true)
  if [ -z "$sshd_pid" ] || [ "$(id -u)" != 0 ] || ! have sudo useradd setfacl; then
    skipped+=("userclient (needs root, sshd, sudo, useradd and setfacl)")
  elif dpkg-query -W -f '${Status}' norvel-setup 2>/dev/null | grep -q 'install ok installed'; then
    skipped+=("userclient (the norvel-setup package is installed on this machine already)")
  elif [ -z "$made_deb" ]; then
    skipped+=("userclient (no .deb in $build/deb: make deb BUILD=$build)")
  else
    mkdir -p "$work/deb"
    cp "$made_deb" "$work/deb/"
    deb="$work/deb/$(basename "$made_deb")"
    chmod -R a+rX "$work/deb"
  fi
  if [ -n "$deb" ]; then
    # Remembered before they are made, so that the hosts' removal undoes a part made.
    test_users=("$admin" "$desk")
    sudoers=/etc/sudoers.d/norvel-rollout-test-$$
    remember test_users sudoers
    useradd -M -U -d "$work/userclient/home" -s /bin/sh "$desk"
    useradd -M -d "$work/$admin" -s /bin/sh "$admin"
    # A locked account cannot log in over SSH even with a key.
    usermod -p '*' "$admin"
    mkdir -p "$work/$admin"
    chmod 0700 "$work/$admin"
    chown "$admin:" "$work/$admin"
    cp "$work/ssh/user_key.pub" "$work/keys/$admin"
    printf '%s ALL=(ALL:ALL) NOPASSWD: ALL\n' "$admin" >"$sudoers.new"
    chmod 0440 "$sudoers.new"
    visudo -cqf "$sudoers.new" && mv "$sudoers.new" "$sudoers"
    installed_deb=1
    remember installed_deb
  fi

  local extra_hosts=(handserver wineclient)
  [ -n "$deb" ] && extra_hosts+=(userclient)
  inventory=$work/extra.yml
  {
    inventory_vars
    cat <<YAML
    norvel_server:
      hosts:
        handserver:
          norvel_prefix: $work/handserver/prefix
          norvel_ip: 10.0.0.6
          norvel_msg_port: 20091
          norvel_admin: 赵六
          norvel_password: $password
          norvel_wine: true
$(host_vars handserver)
            WINE: none
    norvel_clients:
      hosts:
        wineclient:
          norvel_wine: true
          norvel_manage_packages: $wine_packages
$(host_vars wineclient)
            WINE: $stand_in/wine
YAML
    if [ -n "$deb" ]; then
      cat <<YAML
        userclient:
          ansible_user: $admin
          ansible_become: true
          ansible_become_method: sudo
          ansible_become_user: $desk
          ansible_remote_tmp: $work/$admin/.ansible/tmp
          norvel_install_method: deb
          norvel_deb: $deb
          norvel_wine: true
          norvel_manage_packages: $wine_packages
$(host_vars userclient)
            WINE: $stand_in/wine
YAML
      chown -R "$desk:$desk" "$work/userclient"
      chmod 0755 "$work/userclient"
    fi
  } >"$inventory"
  for skip in "${skipped[@]}"; do echo "not tested here: $skip"; done

  # The server installed by hand, and a user added since.
  local hand_folder="$work/handserver/prefix/drive_c/NorvelFile"
  (cd "$package" && env HOME="$work/handserver/home" XDG_CONFIG_HOME="$work/handserver/config" \
    XDG_STATE_HOME="$work/handserver/state" XDG_RUNTIME_DIR="$work/handserver/run" WINE=none \
    "$build/norvel-setup" install --kind server --prefix "$work/handserver/prefix" --ip 10.0.0.6 \
    --msg-port 20091 --admin 赵六 --password-stdin --quiet <<<"$password") || fail "handserver: the installation by hand failed"
  query "$hand_folder/date/serverfile.mdb" "INSERT INTO username (userName, unitName) VALUES ('王五', '分部')" >/dev/null
  local hand_users
  hand_users=$(query "$hand_folder/date/serverfile.mdb" 'SELECT userName FROM username ORDER BY id')

  play extra-first site.yml
  expect_status extra-first 2
  expect_recap extra-first handserver 'changed=0 .*failed=1'
  expect_summary extra-first handserver "^failed: $reinstall_refusal"
  expect_equal "extra-first: handserver's users" \
    "$(query "$hand_folder/date/serverfile.mdb" 'SELECT userName FROM username ORDER BY id')" "$hand_users"
  [ -e "$work/handserver/deploy" ] && fail "extra-first: handserver: the role's folder was made although refused"
  compgen -G "/tmp/ansible.*.norvel-setup" >/dev/null && fail "extra-first: the copy of norvel-setup for status was left in /tmp"
  for host in "${extra_hosts[@]:1}"; do
    expect_recap extra-first "$host" 'changed=[1-9].* failed=0'
    expect_equal "extra-first: $host's result" "$(result_field "$host" result)" changed
    grep -q 'regsvr32 /s .*MSWINSCK.OCX' "$work/$host/home/.wine/wine-stand-in.log" 2>/dev/null ||
      fail "extra-first: $host: the Wine steps did not run"
    grep -q '"wine": "ran"' "$work/$host/deploy/installed.json" || fail "extra-first: $host: the stamp does not record the Wine steps"
    if [ "$wine_packages" = true ]; then
      task_result extra-first 'Make sure the packages norvel-setup' "$host" | grep -qx ok ||
        fail "extra-first: $host: the package task gave '$(task_result extra-first 'Make sure the packages norvel-setup' "$host")'"
    fi
  done
  if [ -n "$deb" ]; then
    # Installing the .deb needs root: it ran as root, while the installation is the desktop user's.
    dpkg-query -W -f '${Status}' norvel-setup 2>/dev/null | grep -q 'install ok installed' ||
      fail "extra-first: userclient: the .deb is not installed"
    expect_equal "extra-first: the owner of userclient's install folder" \
      "$(stat -c %U "$(client_folder userclient)" 2>&1)" "$desk"
    expect_equal "extra-first: the owner of userclient's stamp" \
      "$(stat -c %U "$work/userclient/deploy/installed.json" 2>&1)" "$desk"
    [ -e "$work/userclient/deploy/package/norvel-setup" ] && fail "extra-first: userclient received the medium's program"
  fi

  play extra-reinstall site.yml --limit handserver -e norvel_server_reinstall=true
  expect_status extra-reinstall 0
  expect_recap extra-reinstall handserver 'changed=[1-9].* failed=0'
  local backup
  backup=$(result_field handserver backup)
  mkdir -p "$work/hand-restored"
  python3 -m tarfile -e "$backup" "$work/hand-restored" 2>/dev/null || fail "extra-reinstall: no backup archive '$backup'"
  expect_equal "extra-reinstall: the archived users" \
    "$(query "$work/hand-restored/date/serverfile.mdb" 'SELECT userName FROM username ORDER BY id')" "$hand_users"
  [ -f "$work/handserver/deploy/installed.json" ] || fail "extra-reinstall: handserver has no stamp"
  # The archive holds the administrator's password: for the control node's user alone.
  expect_equal "extra-reinstall: the mode of the fetched archive" "$(stat -c %a "$backup")" 600
  expect_equal "extra-reinstall: the mode of the host's folder on the control node" \
    "$(stat -c %a "$(dirname "$backup")")" 700
  # Its Wine steps were left out through its environment although norvel_wine is true: the stamp
  # records that request, so the next run leaves the server alone (see extra-second).
  grep -q '"wine": "skipped"' "$work/handserver/deploy/installed.json" ||
    fail "extra-reinstall: handserver's stamp does not record the Wine steps as left out"

  play extra-second site.yml
  expect_status extra-second 0
  for host in "${extra_hosts[@]}"; do expect_recap extra-second "$host" 'changed=0 .*failed=0'; done

  play extra-uninstall uninstall.yml -e norvel_remove_files=true
  expect_status extra-uninstall 0
  for host in "${extra_hosts[@]}"; do
    expect_recap extra-uninstall "$host" 'changed=[1-9].* failed=0'
    [ -e "$work/$host/deploy" ] && fail "extra-uninstall: $host: the role's folder is left"
  done
  [ -e "$hand_folder" ] && fail "extra-uninstall: the handserver's install folder is left"
  expect_equal "extra-uninstall: handserver's kind" "$(result_field handserver kind)" server
}

# Verify and repair: the package gets its manifest, the fleet is installed and verified (every
# host ok, nothing changed); a server's program file changed and a client's removed show as
# "differs" with the files in result.json, and the hosts are left as they were; norvel_repair
# mends them instead of reinstalling, the server's users kept; verified again, every host is ok;
# uninstall.yml removes them all.
phase_verify_repair() {
  write_inventory 20090
  "$build/norvel-setup" manifest "$package" >/dev/null || fail "verify: the manifest was not written"

  play verify-install site.yml
  expect_status verify-install 0
  play verify-clean site.yml -e norvel_verify=true
  expect_status verify-clean 0
  for host in "${hosts[@]}"; do
    expect_recap verify-clean "$host" 'changed=0 .*failed=0'
    expect_summary verify-clean "$host" '^ok$'
  done

  local users client2_folder
  users=$(query "$server_db" 'SELECT userName FROM username')
  client2_folder=$(client_folder client2)
  printf 'damaged' >"$server_folder/NorVelT.exe"
  rm "$client2_folder/Music/security.wav"
  play verify-damaged site.yml --tags norvel_verify
  expect_status verify-damaged 0
  expect_summary verify-damaged server '^differs$'
  expect_summary verify-damaged client1 '^ok$'
  expect_summary verify-damaged client2 '^differs$'
  expect_recap verify-damaged server 'changed=0 .*failed=0'
  expect_equal "verify-damaged: server's changed files" \
    "$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["verify"]["changed"])' \
      "$work/logs/server/result.json")" "['NorVelT.exe']"
  expect_equal "verify-damaged: client2's missing files" \
    "$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["verify"]["missing"])' \
      "$work/logs/client2/result.json")" "['Music/security.wav']"
  expect_equal "verify-damaged: the server was left as it was" "$(cat "$server_folder/NorVelT.exe")" damaged

  play verify-repair site.yml -e norvel_repair=true
  expect_status verify-repair 0
  for host in "${hosts[@]}"; do expect_recap verify-repair "$host" 'failed=0'; done
  expect_equal "verify-repair: server's users" "$(query "$server_db" 'SELECT userName FROM username')" "$users"
  [ -f "$client2_folder/Music/security.wav" ] || fail "verify-repair: client2's file was not restored"

  play verify-after site.yml -e norvel_verify=true
  expect_status verify-after 0
  for host in "${hosts[@]}"; do expect_summary verify-after "$host" '^ok$'; done

  play verify-uninstall uninstall.yml -e norvel_remove_files=true
  expect_status verify-uninstall 0
  rm -f "$package/norvel-manifest.txt"
}

# The administrator's password shows in no output, log, result or file on the hosts.
phase_no_password_left() {
  if grep -rlF "$password" "$work"/*.out "$work/logs" "$work"/*/deploy "$work"/*/state "$work/ansible-remote-tmp" 2>/dev/null; then
    fail "the password shows in the files above"
  fi
  return 0
}

# Whether the process is the sshd the step hosts started with the scratch folder's configuration.
is_our_sshd() {
  [ -n "$1" ] && tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null | grep -qF "$work/ssh/sshd_config"
}

step_remove_hosts() {
  [ -f "$state_file" ] || { echo "no hosts to remove"; return 0; }
  work=$(cat "$state_file")
  [ -f "$work/remembered.sh" ] && source "$work/remembered.sh"
  # The connections Ansible keeps open end first, then the sshd.
  for socket in "$work"/ansible-home/.ansible/cp/*; do
    [ -S "$socket" ] && ssh -o ControlPath="$socket" -O exit placeholder >/dev/null 2>&1 || true
  done
  if is_our_sshd "${sshd_pid:-}"; then
    kill "$sshd_pid"
    for _ in $(seq 50); do is_our_sshd "$sshd_pid" || break; sleep 0.1; done
  fi
  # What the phases put on this machine for the user host: the .deb, its users and their sudo.
  [ -n "${installed_deb:-}" ] && dpkg --purge norvel-setup >/dev/null 2>&1
  [ -n "${sudoers:-}" ] && rm -f "$sudoers" "$sudoers.new"
  for user in "${test_users[@]}"; do userdel "$user" 2>/dev/null; done
  if [ "${ROLLOUT_KEEP:-0}" = 1 ]; then echo "scratch folder kept: $work"; else rm -rf "$work"; fi
  rm -f "$state_file"
}

test_users=()
sudoers=
installed_deb=
case $step in
  hosts) step_hosts ;;
  remove-hosts) step_remove_hosts ;;
  *)
    declare -F "phase_$step" >/dev/null || { echo "no phase $step" >&2; exit 2; }
    [ -f "$state_file" ] || { echo "no hosts: run the step hosts first" >&2; exit 1; }
    work=$(cat "$state_file")
    source "$work/remembered.sh"
    enter_scratch
    inventory=$work/inventory.yml
    server_folder="$work/server/prefix/drive_c/NorvelFile"
    server_db="$server_folder/date/serverfile.mdb"
    trap show_runs EXIT
    "phase_$step"
    ;;
esac

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "$step: all checks passed in $SECONDS s"
