#!/bin/sh
# qvdb export --format waterml2|hydrojson on a small SQLite database: xmllint
# and OWSLib read the WaterML 2.0 file, Python's json and jq the HydroJSON
# one (storage/exchange/testing/); a range without readings is an empty
# document, not an empty file.
set -eu
QVDB=$1
READERS=$2
. "$(dirname "$0")/qvdb_export_db.sh"
read_back() { PYTHONIOENCODING=utf-8 /usr/bin/python3 "$READERS/$1" "$2"; }

# WaterML 2.0: the readings in the order the export reads them (a day at a
# time), one observation member per run of one series.
out=$("$QVDB" export --format waterml2 QVData --from 2004-03-01 --to 2004-03-02 \
  --out "$DIR/x.xml") || fail "waterml2 export: $out"
echo "$out" | grep -q ': 5 readings exported .* (0 passed over, 0 refused)' || fail "waterml2: $out"
xmllint --noout "$DIR/x.xml" || fail "xmllint"
rows=$(read_back read_waterml2.py "$DIR/x.xml") || fail "owslib: $rows"
[ "$rows" = 'STN1|DOOR|Pump 1 <"&">||Continuous|2004-03-01T01:00:00-05:00|nan|missing|inapplicable|OPEN|
STN1|WL|Pump 1 <"&">|ft|Continuous|2004-03-01T00:00:00-05:00|1.5||||
STN1|WL|Pump 1 <"&">|ft|Continuous|2004-03-01T00:15:00-05:00|2.5|suspect|||
STN2|WL|STN2|m|Continuous|2004-03-01T06:00:00+00:00|7.0||||
STN1|WL|Pump 1 <"&">|ft|Continuous|2004-03-02T12:00:00-05:00|3.5||||' ] || fail "waterml2 rows:
$rows"

# HydroJSON: one object per site, one series per sensor, however the
# readings came.
out=$("$QVDB" export --format hydrojson QVData --from 2004-03-01 --to 2004-03-02 \
  --out "$DIR/x.json") || fail "hydrojson export: $out"
echo "$out" | grep -q ': 5 readings exported' || fail "hydrojson: $out"
rows=$(read_back read_hydrojson.py "$DIR/x.json") || fail "json: $rows"
[ "$rows" = 'STN1|Pump 1 <"&">|40.5|-75.25|DOOR||2004-03-01T01:00:00-05:00|OPEN|
STN1|Pump 1 <"&">|40.5|-75.25|WL|ft|2004-03-01T00:00:00-05:00|1.5|
STN1|Pump 1 <"&">|40.5|-75.25|WL|ft|2004-03-01T00:15:00-05:00|2.5|alarm
STN1|Pump 1 <"&">|40.5|-75.25|WL|ft|2004-03-02T12:00:00-05:00|3.5|
STN2|STN2|null|null|WL|m|2004-03-01T06:00:00+00:00|7|' ] || fail "hydrojson rows:
$rows"
[ "$(jq -c '[.STN1.timeseries.WL.count, .STN2.timeseries.WL.end_timestamp]' "$DIR/x.json")" = \
  '[3,"2004-03-01T06:00:00+00:00"]' ] || fail "jq"

# No readings in the range: empty documents, which the readers take.
for format in waterml2 hydrojson; do
  out=$("$QVDB" export --format $format QVData --from 2005-01-01 --to 2005-01-02 \
    --out "$DIR/empty.$format") || fail "empty $format: $out"
  echo "$out" | grep -q ': 0 readings exported' || fail "empty $format: $out"
done
xmllint --noout "$DIR/empty.waterml2" || fail "empty waterml2 is no XML document"
[ -z "$(read_back read_waterml2.py "$DIR/empty.waterml2")" ] || fail "empty waterml2 has points"
[ "$(jq -c . "$DIR/empty.hydrojson")" = '{}' ] || fail "empty hydrojson"
echo "qvdb export (documents): ok"
