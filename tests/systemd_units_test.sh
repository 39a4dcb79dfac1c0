#!/bin/sh
# The systemd units shipped: a crashed server is started again after at
# most a second and never given up on, and the stop's own bound (the drain
# time, 10 s unless --stop-drain says otherwise, and 2 s) ends the process
# well before systemd's TimeoutStopSec would kill it.
#   systemd_units_test.sh ROOT
set -eu
ROOT=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
# The value of `key` in the unit (the last one given).
value() { sed -n "s/^$2=//p" "$1" | tail -n 1; }
for unit in "$ROOT/packaging/qvruradodud-system.service" "$ROOT/docs/qvruradodud.service"; do
  name=$(basename "$unit")
  [ "$(value "$unit" Restart)" = on-failure ] || fail "$name: Restart is not on-failure"
  restart=$(value "$unit" RestartSec)
  [ -n "$restart" ] && [ "$restart" -le 1 ] || fail "$name: RestartSec=$restart (at most 1)"
  [ "$(value "$unit" StartLimitIntervalSec)" = 0 ] || fail "$name: restarts may be given up"
  drain=$(sed -n 's/^ExecStart=.*--stop-drain \([0-9]*\).*/\1/p' "$unit")
  stop=$(value "$unit" TimeoutStopSec)
  [ -n "$stop" ] && [ "$stop" -ge $((${drain:-10} + 2 + 10)) ] ||
    fail "$name: TimeoutStopSec=$stop is not well above the stop's bound (${drain:-10} s + 2 s)"
done
echo "systemd units: restart after 1 s, stop bound inside TimeoutStopSec"
