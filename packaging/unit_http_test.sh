#!/usr/bin/env bash
# The system unit's configuration turns the HTTP endpoint on: the options
# of /etc/default/qvruradodud reach the server through $QVRURADODUD_OPTIONS
# of ExecStart, word by word as systemd splits them. Runs the unit's command
# (with the built program, on a private session bus instead of the system
# bus) and asks the endpoint on loopback.
#   packaging/unit_http_test.sh SOURCE_DIR SERVER_PROGRAM
set -euo pipefail
source_dir=$1
server=$2
unit=$source_dir/packaging/qvruradodud-system.service
fail() { echo "unit http test: $*" >&2; exit 1; }

grep -qx 'EnvironmentFile=-/etc/default/qvruradodud' "$unit" || fail "no EnvironmentFile"
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[[ "$exec_start" == *' $QVRURADODUD_OPTIONS' ]] || fail "ExecStart does not take \$QVRURADODUD_OPTIONS"

dir=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$dir"' EXIT
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# The file an administrator writes.
printf '# The HTTP endpoint\nQVRURADODUD_OPTIONS="--http 127.0.0.1:%s"\n' "$port" >"$dir/default"
# shellcheck disable=SC1091
. "$dir/default"
command=${exec_start/\/usr\/bin\/qvruradodud/$server}
command=${command/--bus system/--bus session}
command=${command/\$QVRURADODUD_OPTIONS/$QVRURADODUD_OPTIONS}
cd "$dir"
# Word splitting as systemd does for $VAR.
# shellcheck disable=SC2086
$command >"$dir/server.out" 2>&1 &
pid=$!
for _ in $(seq 100); do
  if curl -s -m 2 -o "$dir/metrics" "http://127.0.0.1:$port/metrics"; then break; fi
  sleep 0.1
done
grep -q '^qvruradodud_build_info{version=' "$dir/metrics" || fail "no metrics on port $port: $(cat "$dir/server.out")"
echo "unit http test: the unit's ExecStart with QVRURADODUD_OPTIONS serves /metrics: ok"
