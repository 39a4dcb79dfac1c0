#!/usr/bin/env bash
# qvsample --rate: lines paced at the rate, each stamped with the clock when
# written (never ahead of it, never before the start).
#   qvsample_stamps_test.sh QVSAMPLE
set -euo pipefail
qvsample=$1
began=$(date +%s)
out=$("$qvsample" --profile rtu --stations DAM4,WEIR5 --sensors WL,Q --count 30 --rate 20 2>/dev/null)
ended=$(date +%s)
lines=$(printf '%s\n' "$out" | wc -l)
[ "$lines" -eq 30 ] || { echo "expected 30 lines, got $lines"; exit 1; }
# 30 lines at 20 a second take about 1.5 s.
[ $((ended - began)) -ge 1 ] || { echo "not paced: all lines at once"; exit 1; }
while read -r _ stamp; do
  t=$(date -d "${stamp%%,*}" +%s)
  if [ "$t" -lt "$began" ] || [ "$t" -gt "$ended" ]; then
    echo "stamp ${stamp%%,*} outside the run"; exit 1
  fi
done <<<"$out"
# Without --rate the series ends now, a minute apart, as before.
last=$("$qvsample" --profile rtu --stations DAM4 --sensors WL --count 3 2>/dev/null | tail -1)
t=$(date -d "$(echo "$last" | cut -d' ' -f2,3 | cut -d, -f1)" +%s)
[ "$t" -le "$(date +%s)" ] || { echo "series ahead of the clock"; exit 1; }
# --rate and --start exclude each other.
if "$qvsample" --rate 5 --start "01/02/2003 04:05:06" >/dev/null 2>&1; then
  echo "--rate with --start accepted"; exit 1
fi
echo "qvsample stamps at the clock"
