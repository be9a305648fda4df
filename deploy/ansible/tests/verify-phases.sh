# The roll-out test's phase for verify and repair, sourced by rollout-test.sh (which runs it with
# the others, or alone with ROLLOUT_PHASES=verify): the package gets its manifest, the fleet is
# installed and verified (every host ok, nothing changed); a server's program file changed and a
# client's removed show as "differs" with the files in result.json, and the hosts are left as
# they were; norvel_repair mends them instead of reinstalling, the server's users kept; verified
# again, every host is ok; uninstall.yml removes them all.
verify_phase() {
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
