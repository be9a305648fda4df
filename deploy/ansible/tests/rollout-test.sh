#!/usr/bin/env bash
# Rolls the demo package out with site.yml to one server and three clients, all on this machine
# (local connection), each with its own drive prefix, home, XDG folders and role folder. Checks
# the installed files and database rows, that a second run changes nothing, that a refused client
# fails with the program's message while the others complete, that a changed setting installs
# that one host again, that uninstall.yml removes the clients' login entries, and that the
# administrator's password shows in no output and no fetched log.
set -euo pipefail
build=$(cd "${1:?usage: rollout-test.sh BUILD_DIR}" && pwd)
deploy=$(cd "$(dirname "$0")/.." && pwd)
source_dir=$(cd "$deploy/../.." && pwd)
if ! command -v ansible-playbook >/dev/null; then
  echo "ansible-playbook is not installed (Debian package ansible-core); skipped"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The demo package, assembled in the scratch folder so that it never races `make run`.
mkdir -p "$work/build"
ln -s "$build/norvel-setup" "$work/build/norvel-setup"
package=$(bash "$source_dir/demo/make-package.sh" "$work/build")

# Ansible keeps everything it writes under the scratch folder, reads no configuration file and
# never starts Wine (WINE names no program); no display, so no file manager either.
export HOME="$work/ansible-home" ANSIBLE_HOME="$work/ansible-home/.ansible"
export ANSIBLE_CONFIG="$work/ansible.cfg" ANSIBLE_LOCAL_TEMP="$work/ansible-tmp"
export ANSIBLE_REMOTE_TEMP="$work/ansible-remote-tmp" ANSIBLE_HOST_KEY_CHECKING=False
export ANSIBLE_RETRY_FILES_ENABLED=False ANSIBLE_NOCOLOR=1 ANSIBLE_FORKS=4 ANSIBLE_PIPELINING=True
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"
: >"$ANSIBLE_CONFIG"

password='Vault-Only-Pa55-7q1x'
# client3 is refused: the installed programs could not use this port.
refused_setting='norvel_server_port: 99999'
refused_message='端口号必须是 1 到 65535 之间的整数。'

host_vars() {
  local host=$1
  mkdir -p "$work/$host/xdg" "$work/$host/config" "$work/$host/state" "$work/$host/run"
  chmod 700 "$work/$host/run"
  cat <<YAML
          norvel_remote_dir: $work/$host/deploy
          norvel_packages_become: false
          norvel_environment:
            HOME: $work/$host/home
            XDG_CONFIG_DIRS: $work/$host/xdg
            XDG_CONFIG_HOME: $work/$host/config
            XDG_STATE_HOME: $work/$host/state
            XDG_RUNTIME_DIR: $work/$host/run
            WINE: none
YAML
}

write_inventory() {
  local client2_port=$1
  cat >"$work/inventory.yml" <<YAML
all:
  vars:
    ansible_connection: local
    ansible_python_interpreter: /usr/bin/python3
    norvel_package: $package
    norvel_log_dir: $work/logs
    norvel_archive_dir: $work/archives
    # apt is checked on the server only: it is slow, and these hosts are one machine.
    norvel_manage_packages: false
  children:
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
          norvel_manage_packages: true
$(host_vars server)
    norvel_clients:
      hosts:
        client1:
$(host_vars client1)
        client2:
          norvel_server_port: $client2_port
$(host_vars client2)
        client3:
          $refused_setting
$(host_vars client3)
YAML
}

# Runs a playbook; its whole output goes to $work/<name>.out.
play() {
  local name=$1 playbook=$2
  shift 2
  local status=0
  ansible-playbook -i "$work/inventory.yml" "$@" "$deploy/$playbook" >"$work/$name.out" 2>&1 || status=$?
  echo "$playbook ($name): exit status $status after $SECONDS s"
  return 0
}

# The recap line of a host, for example "ok=12 changed=0 unreachable=0 failed=0 ...".
recap() { sed -n "s/^$2 *: //p" "$work/$1.out" | tr -s ' '; }

expect_recap() {
  local run=$1 host=$2 pattern=$3
  recap "$run" "$host" | grep -Eq "$pattern" || fail "$run: $host: recap '$(recap "$run" "$host")' does not match '$pattern'"
}

query() { sqlite3 "$1" "$2" 2>&1; }

expect_equal() {
  [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}

write_inventory 20090
play first site.yml
expect_recap first server 'changed=[1-9].* failed=0'
expect_recap first client1 'changed=[1-9].* failed=0'
expect_recap first client2 'changed=[1-9].* failed=0'
expect_recap first client3 'failed=1'
grep -qF "$refused_message" "$work/first.out" || fail "first: client3's refusal '$refused_message' is not in the output"
grep -E '^fatal: \[(server|client1|client2)\]' "$work/first.out" && fail "first: a good host failed"

server_folder="$work/server/prefix/drive_c/NorvelFile"
expect_equal "server station" \
  "$(query "$server_folder/date/serverfile.mdb" \
    'SELECT unitName, messagePort, filePort, address1, address2, address3, address4 FROM userID')" \
  '示范单位总部|20090|30051|10|0|0|5'
expect_equal "server administrator" \
  "$(query "$server_folder/date/serverfile.mdb" 'SELECT userName, unitName FROM username')" '张三|示范单位总部'
expect_equal "server unit" "$(query "$server_folder/date/serverfile.mdb" 'SELECT name FROM unitName')" '示范单位总部'
[ -f "$server_folder/NorVelT.exe" ] && [ -f "$server_folder/SerFile/UserInfo.txt" ] ||
  fail "server: installed files missing"
compgen -G "$work/server/config/autostart/norvel-NorvelS-*.desktop" >/dev/null || fail "server: no login entry"
for client in client1 client2; do
  folder="$work/$client/home/.wine/drive_c/NorvelFile"
  expect_equal "$client row" "$(query "$folder/date/unitlib.mdb" 'SELECT serverAddress, serverPort FROM IP')" \
    '10.0.0.5|20090'
  [ -f "$folder/NorVelT.exe" ] && [ -f "$folder/Music/security.wav" ] && [ -f "$folder/setupath.txt" ] ||
    fail "$client: installed files missing"
  compgen -G "$work/$client/config/autostart/norvel-NorvelF-*.desktop" >/dev/null || fail "$client: no login entry"
done
[ -e "$work/client3/home/.wine/drive_c/NorvelFile" ] && fail "client3: installed although refused"
for host in server client1 client2 client3; do
  ls "$work/logs/$host"/setup-*.log >/dev/null 2>&1 || fail "$host: install log not fetched"
done
[ -e "$work/client3/deploy/installed.json" ] && fail "client3: stamp written for a refused installation"
ls "$work"/server/deploy/password.* >/dev/null 2>&1 && fail "server: password file left on the host"

play second site.yml
for host in server client1 client2; do expect_recap second "$host" 'changed=0 .*failed=0'; done
expect_recap second client3 'changed=0 .*failed=1'

# A changed setting installs that host again (the others were shown unchanged above).
write_inventory 20091
play third site.yml --limit client2
expect_recap third client2 'changed=[1-9].* failed=0'
expect_equal "client2 row after the change" \
  "$(query "$work/client2/home/.wine/drive_c/NorvelFile/date/unitlib.mdb" 'SELECT serverPort FROM IP')" 20091

play uninstall uninstall.yml
for client in client1 client2; do
  expect_recap uninstall "$client" 'changed=[1-9].* failed=0'
  compgen -G "$work/$client/config/autostart/norvel-NorvelF*.desktop" >/dev/null &&
    fail "$client: login entry left after uninstall"
done
compgen -G "$work/server/config/autostart/norvel-NorvelS-*.desktop" >/dev/null ||
  fail "uninstall removed the server's login entry"

if grep -rlF "$password" "$work"/*.out "$work/logs" "$work"/*/deploy "$work"/*/state; then
  fail "the password shows in the files above"
fi

if [ "$failures" -ne 0 ]; then
  for run in first second third uninstall; do
    echo "----- ansible-playbook output: $run"
    cat "$work/$run.out"
  done
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all checks passed"
