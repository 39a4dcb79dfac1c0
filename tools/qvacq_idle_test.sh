#!/usr/bin/env bash
# qvacq --stdin --rate 0 waiting for input costs next to no processor time,
# and still publishes a line as soon as it arrives. Runs in a private bus.
#   qvacq_idle_test.sh QVACQ
set -euo pipefail
qvacq=$1
if [ -z "${QV_IN_PRIVATE_BUS:-}" ]; then
  QV_IN_PRIVATE_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
dir=$(mktemp -d)
pid=""
monitor=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  for p in $pid $monitor; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$dir"
}
trap cleanup EXIT
mkfifo "$dir/in"
dbus-monitor --session "type='signal',interface='net.quvanet.Acquisition',member='Data'" \
  >"$dir/signals.txt" 2>/dev/null &
monitor=$!
"$qvacq" --as decode --stdin --rate 0 --all --stay <"$dir/in" 2>/dev/null &
pid=$!
exec 3>"$dir/in"  # standard input stays open, with nothing to read

# The processor time (user and system, in clock ticks) the stand-in used.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
for _ in $(seq 50); do
  gdbus introspect --session --dest net.quvanet.QVDecode --object-path / >/dev/null 2>&1 && break
  sleep 0.1
done
before=$(cpu_ticks)
sleep 3
used=$(($(cpu_ticks) - before))
hz=$(getconf CLK_TCK)
# A loop that never waits takes most of a core: about 3 s of the 3 s here.
# Waiting, it takes a few ticks; half a second is a generous bound.
[ "$used" -lt $((hz / 2)) ] || { echo "idle qvacq used $used ticks ($hz a second) in 3 s"; exit 1; }

echo '$GOESTIMED 01/02/2003 04:05:06,STN1.WL,12.5' >&3
for _ in $(seq 50); do
  grep -q 'STN1.WL,12.5' "$dir/signals.txt" && break
  sleep 0.1
done
grep -q 'STN1.WL,12.5' "$dir/signals.txt" || { echo "the line was not published"; exit 1; }
echo "qvacq waits for standard input without a busy loop ($used ticks in 3 s)"
