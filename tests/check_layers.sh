#!/bin/sh
# Fails on an #include that goes against the flow of the layers: platform <- wine <- run <- config,
# system <- install <- gate <- cli <- app. A room includes only itself and the rooms below it
# (app/main.cpp may hand over to the command line). Usage: check_layers.sh <source tree>
cd "${1:-.}" || exit 2

# The rooms a room may include, itself first.
allowed() {
  case "$1" in
    platform) echo "platform" ;;
    wine) echo "wine platform" ;;
    run) echo "run wine platform" ;;
    config) echo "config run wine platform" ;;
    system) echo "system run wine platform" ;;
    install) echo "install config system run wine platform" ;;
    gate) echo "gate install config system run wine platform" ;;
    cli) echo "cli gate install config system run wine platform" ;;
    app) echo "app cli gate install config system run wine platform" ;;
  esac
}

status=0
for room in platform wine run config system install gate cli app; do
  grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+/' --include='*.h' --include='*.cpp' \
    "$room" |
    awk -v room="$room" -v allowed="$(allowed "$room")" '
      {
        match($0, /"[^"]*"/)
        target = substr($0, RSTART + 1, RLENGTH - 2)
        split($0, where, ":")
        split(target, parts, "/")
        n = split(allowed, rooms, " ")
        ok = 0
        for (i = 1; i <= n; i++) if (parts[1] == rooms[i]) ok = 1
        if (!ok) {
          printf "%s:%s: %s must not include %s (layers: platform <- wine <- run <- config, system <- install <- gate <- cli <- app)\n", where[1], where[2], room, target
          bad = 1
        }
      }
      END { exit bad }' || status=1
done

if [ "$status" = 0 ]; then echo "layers: every include runs with the flow"; fi
exit $status
