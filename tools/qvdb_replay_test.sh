#!/bin/sh
# qvdb replay on a real SQLite database: the readings of a folder of backup
# log files come back into QV_DATA1, the files are moved aside, and a
# reading the database refuses stays in the folder's backup log.
set -eu
QVDB=$1
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export QV_DATA_DIR="$DIR/data" QV_ALIASES="$DIR/aliases.conf"
mkdir -p "$QV_DATA_DIR" "$DIR/backup"
: >"$QV_ALIASES"
cat >"$DIR/setup.ini" <<'SETUP'
[Station STN1]
Enabled = YES

[Sensor STN1:WL]
Enable = TRUE
Enabled = YES
SETUP
"$QVDB" load QVData "$DIR/setup.ini" >/dev/null
line() { printf '%s,STN1.%s,%s,STN1.%s,%s\r\n' "$1" "$2" "$1" "$2" "$3"; }
{
  line '03/01/2004 00:00:00' WL 1.5
  line '03/01/2004 00:01:00' WL 2.5
  line '03/01/2004 00:02:00' NOSUCH 3.5
} >"$DIR/backup/20040301.log"
line '03/02/2004 00:00:00' WL 4.5 >"$DIR/backup/20040302.log"

status=0
out=$("$QVDB" replay QVData "$DIR/backup") || status=$?
[ "$status" -eq 1 ] || fail "exit status $status with a reading refused: $out"
echo "$out" | grep -q 'QVData: 3 readings came back, 1 stay in a backup log' || fail "total: $out"
echo "$out" | grep -q '20040301.log" replayed: 2 readings came back, 1 stay' || fail "file line: $out"
rows=$(sqlite3 "$QV_DATA_DIR/QVData.db" "SELECT GROUP_CONCAT(ED_VALUE, ' ') FROM (SELECT ED_VALUE FROM QV_DATA1 ORDER BY TIME_TAG)")
[ "$rows" = "1.5 2.5 4.5" ] || fail "rows: $rows"
[ -f "$DIR/backup/20040301.log.replayed" ] && [ -f "$DIR/backup/20040302.log.replayed" ] ||
  fail "moved aside: $(ls "$DIR/backup")"
kept=$(cat "$DIR/backup"/*.log 2>/dev/null | tr -d '\r')
[ "$kept" = "03/01/2004 00:02:00,STN1.NOSUCH,03/01/2004 00:02:00,STN1.NOSUCH,3.5" ] ||
  fail "kept: $kept ($(ls "$DIR/backup"))"
# Once the sensor exists, a second replay brings the last one back.
printf '\n[Sensor STN1:NOSUCH]\nEnable = TRUE\nEnabled = YES\n' >>"$DIR/setup.ini"
"$QVDB" load QVData "$DIR/setup.ini" >/dev/null
out=$("$QVDB" replay QVData "$DIR/backup") || fail "second replay: $out"
echo "$out" | grep -q 'QVData: 1 readings came back, 0 stay' || fail "second total: $out"
echo "qvdb replay: ok"
