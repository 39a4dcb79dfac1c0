# The small SQLite database the qvdb export tests read, sourced by them after
# `set -eu` with QVDB set: two stations of a water level (STN1 with its SHEF
# codes, name and place; STN2 with none), readings of two days and one
# three days on, and a text reading. Sets DIR (removed on exit), fail,
# QV_DATA_DIR, QV_ALIASES and DB.
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export QV_DATA_DIR="$DIR/data" QV_ALIASES="$DIR/aliases.conf"
mkdir -p "$QV_DATA_DIR"
: >"$QV_ALIASES"
"$QVDB" create QVData >/dev/null
DB="$QV_DATA_DIR/QVData.db"
sqlite3 "$DB" <<'SQL'
INSERT INTO QV_SITES (STATION_ID, ENABLED, SHEF_ID, SITE_LONG_NAME, LATITUDE, LONGITUDE, TZONE_CODE)
  VALUES ('STN1', 'Y', 'STN1', 'Pump 1 <"&">', 40.5, -75.25, 'EST'),
         ('STN2', 'Y', NULL, NULL, NULL, NULL, 'UTC');
INSERT INTO QV_SITESENSORS (STE_STATION_ID, SENSORNAME, ENABLED, SHEF_PE_CODE, UNITS)
  VALUES ('STN1', 'WL', 'Y', 'HG', 'ft'), ('STN2', 'WL', 'Y', 'HG', 'm');
INSERT INTO QV_DATA1 (STATION_ID, SENSORNAME, TIME_TAG, SOURCE, ORIG_VALUE, ED_VALUE, ALARM_FLAG)
  VALUES ('STN1', 'WL', '2004-03-01 00:00:00', 'G', 1.5, 1.5, 0),
         ('STN1', 'WL', '2004-03-01 00:15:00', 'G', 2.5, 2.5, 1),
         ('STN1', 'WL', '2004-03-02 12:00:00', 'R', 3.5, 3.5, NULL),
         ('STN1', 'WL', '2004-03-05 00:00:00', 'G', 9, 9, 0),
         ('STN2', 'WL', '2004-03-01 06:00:00', 'G', 7, 7, 0);
INSERT INTO QV_TXTDATA1 (STATION_ID, SENSORNAME, TIME_TAG, SOURCE, TEXT_VALUE)
  VALUES ('STN1', 'DOOR', '2004-03-01 01:00:00', 'G', 'OPEN');
SQL
