#!/bin/sh
# qvdb export on a small SQLite database: each format's file is read back by
# an independent reader (tests/exchange_readers.py), a station selects its
# readings, a long export shows its progress, and what a format cannot hold
# is reported, not dropped.
set -eu
QVDB=$1
READERS=$2
QVDAT=$3
. "$(dirname "$0")/qvdb_export_db.sh"
read_back() { /usr/bin/python3 "$READERS" "$@" | tr '\t' ' '; }

# CSV: every reading of the two days, by day, station, sensor and time.
out=$("$QVDB" export --format csv QVData --from 2004-03-01 --to 2004-03-02 --out "$DIR/x.csv") ||
  fail "csv export: $out"
[ "$out" = "QVData: 5 readings exported to $DIR/x.csv (0 passed over, 0 refused)" ] ||
  fail "csv count: $out"
rows=$(read_back csv "$DIR/x.csv")
expected="time station sensor value quality alarm source
2004-03-01T01:00:00-05:00 STN1 DOOR OPEN  N G
2004-03-01T00:00:00-05:00 STN1 WL 1.5  N G
2004-03-01T00:15:00-05:00 STN1 WL 2.5  Y G
2004-03-01T06:00:00+00:00 STN2 WL 7  N G
2004-03-02T12:00:00-05:00 STN1 WL 3.5  N R"
[ "$rows" = "$expected" ] || fail "csv rows:
$rows"
[ "$(read_back mlr "$DIR/x.csv")" = "$expected" ] || fail "csv rows by Miller"

# One station.
out=$("$QVDB" export --format csv QVData --from '2004-03-01 00:00' --to 2004-03-02 \
  --station STN2 --out "$DIR/s.csv") || fail "station export: $out"
echo "$out" | grep -q ': 1 readings exported' || fail "station count: $out"

# ZRXP: the text reading is refused with its reason, the rest is written.
status=0
out=$("$QVDB" export --format zrxp QVData --from 2004-03-01 --to 2004-03-02 --out "$DIR/x.zrx" \
  2>"$DIR/err") || status=$?
[ "$status" -eq 1 ] || fail "zrxp status $status: $out"
echo "$out" | grep -q ': 4 readings exported .* (0 passed over, 1 refused)' || fail "zrxp: $out"
grep -q 'STN1.DOOR at 2004-03-01T01:00:00-05:00 not exported: the text value "OPEN"' \
  "$DIR/err" || fail "zrxp refusal: $(cat "$DIR/err")"
rows=$(read_back zrxp "$DIR/x.zrx")
[ "$rows" = "STN1.WL ft 2004-03-01T05:00:00Z 1.5 200
STN1.WL ft 2004-03-01T05:15:00Z 2.5 100
STN2.WL m 2004-03-01T06:00:00Z 7 200
STN1.WL ft 2004-03-02T17:00:00Z 3.5 200" ] || fail "zrxp rows:
$rows"

# SHEF: a station and a sensor without codes are reported once each.
out=$("$QVDB" export --format shef QVData --from 2004-03-01 --to 2004-03-02 --out "$DIR/x.shef" \
  2>"$DIR/err") || fail "shef export: $out"
echo "$out" | grep -q ': 3 readings exported .* (2 passed over, 0 refused)' || fail "shef: $out"
[ "$(grep -c 'has no SHEF_ID' "$DIR/err")" -eq 1 ] || fail "shef station: $(cat "$DIR/err")"
[ "$(grep -c 'STN1.DOOR" has no SHEF_PE_CODE' "$DIR/err")" -eq 1 ] ||
  fail "shef sensor: $(cat "$DIR/err")"
rows=$(read_back shef "$DIR/x.shef")
[ "$rows" = "STN1 2004-03-01T05:00:00Z HG 1.5 E 
STN1 2004-03-01T05:15:00Z HG 2.5 E ALARM
STN1 2004-03-02T17:00:00Z HG 3.5 E " ] || fail "shef rows:
$rows"

# A long export tells how far it got.
sqlite3 "$DB" "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 10499)
  INSERT INTO QV_DATA1 (STATION_ID, SENSORNAME, TIME_TAG, SOURCE, ED_VALUE)
  SELECT 'STN1', 'WL', datetime('2004-04-01', '+' || i || ' minutes'), 'G', i FROM n;"
out=$("$QVDB" export --format csv QVData --from 2004-04-01 --to 2004-04-30 --out "$DIR/l.csv" \
  2>"$DIR/err") || fail "long export: $out"
grep -q 'qvdb export: 10000 readings so far' "$DIR/err" || fail "progress: $(cat "$DIR/err")"
echo "$out" | grep -q ': 10500 readings exported' || fail "long count: $out"

# A day data file: its values (missing ones left out) with the alias's setup.
"$QVDAT" --folder "$DIR" build STN1 '"STN1",03/01/2004,00:00:00,00:15:00,NO,STN1.WL,2,STN1.RAIN,1'
printf '1.5,0.2\n,\n2.5,\n' | "$QVDAT" --folder "$DIR" write STN1 '03/01/2004 00:00:00,00:15:00,STN1.WL,STN1.RAIN' --no-time \
  >/dev/null 2>&1
out=$("$QVDB" export --format shef --dat "$DIR/STN1.DAT" QVData --from 2004-03-01 --to 2004-03-01 \
  --out "$DIR/d.shef" 2>"$DIR/err") || fail "dat export: $out"
echo "$out" | grep -q ': 2 readings exported .* (1 passed over, 0 refused)' || fail "dat: $out"
rows=$(read_back shef "$DIR/d.shef")
[ "$rows" = "STN1 2004-03-01T05:00:00Z HG 1.50 E 
STN1 2004-03-01T05:30:00Z HG 2.50 E " ] || fail "dat rows:
$rows"
grep -q 'STN1.RAIN" has no SHEF_PE_CODE' "$DIR/err" || fail "dat rain: $(cat "$DIR/err")"
# Without an alias no station has zone fields: the system's zone decides.
out=$(TZ=UTC "$QVDB" export --format csv --dat "$DIR/STN1.DAT" --from 2004-03-01 --to 2004-03-01 \
  --out "$DIR/d.csv") || fail "dat csv export: $out"
[ "$(read_back csv "$DIR/d.csv" | cut -d' ' -f1-4 | tail -n +2)" = "2004-03-01T00:00:00+00:00 STN1 RAIN 0.2
2004-03-01T00:00:00+00:00 STN1 WL 1.50
2004-03-01T00:30:00+00:00 STN1 WL 2.50" ] || fail "dat csv: $(read_back csv "$DIR/d.csv")"

# A format that does not exist, and a range backwards, are usage errors.
status=0
"$QVDB" export --format xls QVData --from 2004-03-01 --to 2004-03-02 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "unknown format: status $status"
status=0
"$QVDB" export --format csv QVData --from 2004-03-02 --to 2004-03-01 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "backwards: status $status"
echo "qvdb export: ok"
