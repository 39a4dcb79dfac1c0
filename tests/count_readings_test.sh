#!/bin/sh
# scripts/count-readings on fixture files: two SQL options on real SQLite
# files (the family schema), their backup log folders, a log option and a
# status log. Each backup folder and each reported line counts only for the
# store it belongs to, so a reading one option lacks is lost even when
# another option's backup log or error line names it.
set -eu
ROOT=$1
COUNT="$ROOT/scripts/count-readings"
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Three readings sent: STN1.S1 at 10:00:00, 10:00:01 and 10:00:02.
{
  echo '$TIMETAG 12/13/2026 10:00:00,STN1.S1,1.5'
  echo '$TIMETAG 12/13/2026 10:00:01,STN1.S1,2.5'
  echo '$TIMETAG 12/13/2026 10:00:02,STN1.S1,3.5'
} >"$DIR/sent.txt"

db() {  # name: a database holding the readings of the given seconds
  local file="$DIR/$1.db"
  shift
  sqlite3 "$file" <"$ROOT/platform/db/schema/sqlite.sql"
  for s in "$@"; do
    sqlite3 "$file" "INSERT INTO QV_DATA1 (SENSORNAME, STATION_ID, TIME_TAG, SOURCE, ED_VALUE)
      VALUES ('S1', 'STN1', '2026-12-13 10:00:0$s', 'T', 1)"
  done
}
backup() {  # folder second: a backup line of that reading
  mkdir -p "$DIR/$1"
  printf '12/13/2026 10:00:0%s,STN1.S1,12/13/2026 10:00:0%s,STN1.S1,9\r\n' "$2" "$2" >>"$DIR/$1/20261213.log"
}
logs() {  # folder second...: data log lines of those readings
  local folder="$DIR/$1"
  mkdir -p "$folder"
  shift
  for s in "$@"; do printf '12/13/2026 10:00:0%s,STN1.S1,9\r\n' "$s" >>"$folder/20261213.log"; done
}

db A 0 1         # A lacks 10:00:02 ...
db B 0 1         # ... and so does B,
backup bkB 2     # whose own backup log keeps it.
backup bkA_old 2 # A's folder of readings already replayed:
mv "$DIR/bkA_old/20261213.log" "$DIR/bkA_old/20261213.log.replayed"
logs LOG 0 1 2
printf 'Error 624: Unable to write to Log file - "x" data for: "12/13/2026 10:00:02,STN1.S1,9"\r\n' \
  >"$DIR/status624.log"
printf 'Error 618: Unable to write data for "STN1.S1" for 12/13/2026 10:00:02 is 3.5\r\n' \
  >"$DIR/status618.log"
printf '12/13/2026 10:00:05    Error 637: Input queue full and too many readings waiting for it; reading not stored: 12/13/2026 10:00:02,STN1.S1,9\r\n' \
  >"$DIR/status637.log"

# Each case: expected exit status, a line the output must hold, arguments.
check() {
  local want=$1 expect=$2 status=0 out
  shift 2
  out=$("$COUNT" --sent "$DIR/sent.txt" "$@" 2>&1) || status=$?
  [ "$status" -eq "$want" ] || fail "exit $status (want $want) for $*: $out"
  printf '%s\n' "$out" | grep -qE -- "$expect" || fail "no \"$expect\" for $*: $out"
}
A="$DIR/A.db" B="$DIR/B.db"
# B's backup log keeps B's reading, not A's.
check 1 'sqlite A.db\) +sent +3 +stored +2 +in backup log +0 .* lost +1' \
  --sqlite "$A" --backup "$DIR/bkA_old" --sqlite "$B" --backup "$DIR/bkB"
check 1 'sqlite B.db\) +sent +3 +stored +2 +in backup log +1 .* lost +0' \
  --sqlite "$A" --sqlite "$B" --backup "$DIR/bkB"
# With its own folder A keeps it too.
check 0 'sqlite A.db\) .* in backup log +1 .* lost +0' --sqlite "$A" --backup "$DIR/bkB"
# A backup folder needs its store before it.
check 2 'must follow the SQL store' --backup "$DIR/bkB" --sqlite "$A"
# A log option's error line reports the log option's reading, not the SQL
# store's; message 618 reports the SQL store's.
check 1 'sqlite A.db\) .* reported +0 .* lost +1' --sqlite "$A" --status "$DIR/status624.log"
check 0 'sqlite A.db\) .* reported +1 .* lost +0' --sqlite "$A" --status "$DIR/status618.log"
check 0 'log \(LOG\) +sent +3 +stored +3 .* lost +0' --log "$DIR/LOG" --status "$DIR/status618.log"
# A reading refused at intake (message 637) is reported for every store.
logs LOG2 0 1
check 0 'sqlite A.db\) .* reported +1 .* lost +0' --sqlite "$A" --status "$DIR/status637.log"
check 0 'log \(LOG2\) .* reported +1 .* lost +0' --log "$DIR/LOG2" --status "$DIR/status637.log"
# Many readings lost in the first store: its five examples are printed and
# the second store is still counted (the exit status is 1, not a broken pipe).
for i in $(seq 0 19999); do
  printf '$TIMETAG 12/14/2026 %02d:%02d:%02d,STN1.S1,1\n' $((i / 3600)) $((i / 60 % 60)) $((i % 60))
done >"$DIR/many.txt"
status=0
out=$("$COUNT" --sent "$DIR/many.txt" --sqlite "$A" --sqlite "$B" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "exit $status (want 1) with 20000 lost: $out"
[ "$(printf '%s\n' "$out" | grep -c '    lost: ')" -eq 10 ] || fail "not 5 examples per store: $out"
printf '%s\n' "$out" | grep -qE 'sqlite B.db\) +sent +20000 .* lost +20000' ||
  fail "the second store is not counted: $out"
echo "count-readings: all cases passed"
