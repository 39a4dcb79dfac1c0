#!/usr/bin/env bash
# Runs the main job on the embedded default, from a fresh Debian 12 machine:
# installs what is missing, builds (Release), starts a private D-Bus session
# bus when none is reachable, the setup stand-in with the sample installation
# of examples/, prepares its SQLite database, starts the acquisition
# stand-ins publishing realistic readings, and runs qvruradodud (its window
# when a display is available, headless otherwise). Everything it writes is
# under run/.
#
#   ./run.sh                 run until Ctrl-C
#   ./run.sh --count N       publish N readings, wait until they are stored,
#                            stop, print a summary and check it
#   ./run.sh --seconds S     run S seconds, then stop, print a summary of what
#                            was sent and stored, and check it
#   --rate R                 readings per second over all publishers (200)
#   --headless               no window even when a display is available
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

count=0
seconds=0
rate=200
headless=""
while [ $# -gt 0 ]; do
  case "$1" in
    --count) count=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    --headless) headless=--headless; shift ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done

scripts/install-deps
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"

bin=$root/build/release
run=$root/run
rm -rf "$run"
mkdir -p "$run/data" "$run/published"
export QV_DATA_DIR=$run/data
export QV_ALIASES=$run/aliases.conf
export QVSETUP_FILE=$root/examples/qvsetup.ini
export PATH="$bin/tools:$bin/app:$PATH"
: >"$QV_ALIASES"
cd "$run"  # the setup's folders ("LOG\") are relative to here

pids=()
own_bus_pid=""
cleanup() {
  trap - INT TERM EXIT
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "$own_bus_pid" ] && kill "$own_bus_pid" 2>/dev/null || true
}
trap 'echo; echo "run.sh: stopping"; cleanup; exit 130' INT TERM
trap cleanup EXIT

bus_reachable() {
  dbus-send --session --dest=org.freedesktop.DBus --type=method_call --print-reply \
    /org/freedesktop/DBus org.freedesktop.DBus.GetId >/dev/null 2>&1
}
if ! bus_reachable; then
  eval "$(dbus-launch --sh-syntax)"
  own_bus_pid=$DBUS_SESSION_BUS_PID
  echo "run.sh: started a private D-Bus session bus"
fi

qvdb create QVData >/dev/null
qvdb load QVData "$QVSETUP_FILE"

qvsetup >"$run/qvsetup.log" 2>&1 &
pids+=($!)

# The readings (published once the server subscribes): GOES messages from QV Decode, RTU readings from QV Rtu and
# alarm states from QV Alarm; every 97th GOES reading is malformed.
bounded=$count
[ "$count" -eq 0 ] && [ "$seconds" -gt 0 ] && bounded=$((rate * (seconds + 5)))
[ "$bounded" -eq 0 ] && bounded=100000000  # until Ctrl-C
n_goes=$((bounded * 6 / 10)); n_rtu=$((bounded * 3 / 10)); n_alarm=$((bounded - n_goes - n_rtu))
# qvsample writes its readings as time goes by, stamped with the clock; the
# stand-in may send faster than that, so that what queued up while the server
# started is sent at once. published/ holds what the stand-ins actually sent.
publish() {  # profile program share stations sensors
  local profile=$1 program=$2 share=$3 stations=$4 sensors=$5 every=0
  [ "$profile" = goes ] && every=97
  local r=$((rate * share / 10)); [ "$r" -lt 1 ] && r=1
  qvsample --profile "$profile" --stations "$stations" --sensors "$sensors" \
    --count "${!6}" --malformed-every "$every" --rate "$r" 2>/dev/null |
    "$program" --stdin --rate "$((2 * r))" --sent "$run/published/$profile.txt" >/dev/null 2>&1 &
  pids+=($!)
}
run_began=$(date "+%Y-%m-%d %H:%M:%S")
publish goes qvdecode 6 CREEK1,CREEK2,LAKE3 WL,TA,PC n_goes
publish rtu qvrtu 3 DAM4,WEIR5 WL,Q n_rtu
publish alarm qvalarm 1 DAM4 WL n_alarm
publishers=("${pids[@]:1}")

# The publishers wait for the server's subscriptions before they send.
sleep 0.5
qvruradodud $headless --detail med >"$run/qvruradodud.log" 2>&1 &
server=$!
pids+=($server)

cat <<MSG
run.sh: qvruradodud runs (status log: run/qvruradodud.log); readings are published.
  SQL option (primary): sqlite3 run/data/QVData.db "SELECT * FROM QV_DATA1 ORDER BY TIME_TAG DESC LIMIT 10"
  log option:           run/LOG/  (data logs yyyymmdd.log, quality logs QL*.Log, RTUQL*.Log)
  backup log:           run/LOG/SQL/
  health:               qvruradodud --status   (queue, stored per second, options, stale stations)
MSG

sql() { sqlite3 "$run/data/QVData.db" "$1" 2>/dev/null || echo 0; }
lines() { cat "$@" 2>/dev/null | wc -l; }
data_logs() { find "$run/LOG" -maxdepth 1 -type f -name '[0-9]*.log' 2>/dev/null | sort; }
stored_now() { echo "$(sql 'SELECT COUNT(*) FROM QV_DATA1') $(lines $(data_logs)) $(lines $(find "$run/LOG/SQL" -type f 2>/dev/null))"; }

if [ "$count" -eq 0 ] && [ "$seconds" -eq 0 ]; then
  echo "run.sh: Ctrl-C stops everything."
  wait "$server"
  exit 0
fi

if [ "$count" -gt 0 ]; then
  for pid in "${publishers[@]}"; do wait "$pid" || true; done
else
  # The server's health a few seconds in, read over the bus as a monitoring
  # script would.
  first=$((seconds < 5 ? seconds : 5))
  sleep "$first"
  echo "run.sh: qvruradodud --status after $first s:"
  qvruradodud --status 2>&1 | sed 's/^/  /' || true
  sleep "$((seconds - first))"
  for pid in "${publishers[@]}"; do kill "$pid" 2>/dev/null || true; done
fi
# Wait until the stores stop growing (the worker has drained the queue).
last=""; steady=0
for _ in $(seq 1 240); do
  now=$(stored_now)
  if [ "$now" = "$last" ]; then steady=$((steady + 1)); else steady=0; fi
  [ "$steady" -ge 6 ] && break
  last=$now; sleep 0.5
done
kill -TERM "$server" 2>/dev/null || true
wait "$server" 2>/dev/null || true
run_ended=$(date "+%Y-%m-%d %H:%M:%S")

# The summary: what was published against what each option holds.
published=0; malformed=0; expected_data=0; goes_qc=0; rtu_qc=0; battery=0; alarms=0
for f in "$run"/published/*.txt; do
  published=$((published + $(lines "$f")))
done
malformed=$(grep -c '13/45/20xx' "$run/published/goes.txt" || true)
expected_data=$(grep -hE '^\$(GOESTIMED|GOESRANDOM|REALTIME) [0-9]' \
  "$run/published/goes.txt" "$run/published/rtu.txt" | grep -v '13/45/20xx' |
  awk -F, '{n += (NF - 1) / 2} END {print n + 0}')
# The SQL option keeps one row per station, sensor, time and source (a value
# sent again for the same second edits that row), one quality row per station
# and time (GOES: per time and address): the rows expected are the distinct
# keys of what was sent.
expected_rows=$(grep -hE '^\$(GOESTIMED|GOESRANDOM|REALTIME) [0-9]' \
  "$run/published/goes.txt" "$run/published/rtu.txt" | grep -v '13/45/20xx' |
  awk -F, '{split($1, h, " "); for (i = 2; i < NF; i += 2) print h[1], h[2], h[3], $i}' |
  sort -u | wc -l)
goes_qc=$(grep -c '^\$QUALITY' "$run/published/goes.txt" || true)
rtu_qc=$(grep -c '^\$QUALITY' "$run/published/rtu.txt" || true)
qc_keys() {  # file key-field
  grep '^\$QUALITY' "$1" |
    awk -F, -v key="$2" '{k = $2; for (i = 3; i < NF; i++) if ($i == key) k = $(i + 1); print $1, k}' |
    sort -u | wc -l
}
goes_qc_rows=$(qc_keys "$run/published/goes.txt" ADDRESS)
rtu_qc_rows=$(qc_keys "$run/published/rtu.txt" none)
# Stamped at the clock: every time stored lies within the run.
stamps=$(sql "SELECT COUNT(*) FROM QV_DATA1 WHERE TIME_TAG < '$run_began' OR TIME_TAG > '$run_ended'")
battery=$(grep -c '^\$BATTERY' "$run/published/goes.txt" || true)
alarms=$(lines "$run/published/alarm.txt")
sql_rows=$(sql 'SELECT COUNT(*) FROM QV_DATA1')
backup=$(lines $(find "$run/LOG/SQL" -type f 2>/dev/null))
log_rows=$(lines $(data_logs))
sql_goes_qc=$(sql 'SELECT COUNT(*) FROM QV_GOESQC')
sql_rtu_qc=$(sql 'SELECT COUNT(*) FROM QV_RTUQC')
log_goes_qc=$(lines $(find "$run/LOG" -maxdepth 1 -type f -name 'QL*' 2>/dev/null))
log_rtu_qc=$(lines $(find "$run/LOG" -maxdepth 1 -type f -name 'RTUQL*' 2>/dev/null))
last_values=$(sql 'SELECT COUNT(*) FROM QV_LASTVALUES')
stations_updated=$(sql 'SELECT COUNT(*) FROM QV_SITES WHERE LAST_UPDATE IS NOT NULL')
errors=$(grep -c 'Error [0-9]' "$run/qvruradodud.log" || true)

cat <<SUMMARY

Summary
  readings sent:               $published ($malformed malformed, dropped by design)
    data values in them:       $expected_data ($expected_rows distinct station, sensor, time and source)
    GOES / RTU quality texts:  $goes_qc / $rtu_qc
    battery readings, alarms:  $battery, $alarms
  SQL option (QVData):         $sql_rows data values, $sql_goes_qc GOES and $sql_rtu_qc RTU quality rows,
                               $last_values last values, $stations_updated stations with a last update
  SQL backup log:              $backup readings
  log option (QVLog):          $log_rows data lines, $log_goes_qc GOES and $log_rtu_qc RTU quality lines
  errors in the status log:    $errors
  values stamped outside the run ($run_began to $run_ended): $stamps
SUMMARY

# The log option line by line: the same data values as published (no more,
# no fewer), and each station's lines in the order its readings were sent.
published_values() {
  grep -hE '^\$(GOESTIMED|GOESRANDOM|REALTIME) [0-9]' "$run/published/goes.txt" \
    "$run/published/rtu.txt" | grep -v '13/45/20xx' | sed 's/^[^ ]* //' |
    awk -F, '{for (i = 2; i < NF; i += 2) print $1 "," $i "," $(i + 1)}'
}
logged_values() { cat $(data_logs) 2>/dev/null | tr -d '\r'; }
same_values=0
if cmp -s <(published_values | sort) <(logged_values | sort); then same_values=1; fi
in_order=1
for station in CREEK1 CREEK2 LAKE3 DAM4 WEIR5; do
  if ! cmp -s <(published_values | grep ",$station\." ) <(logged_values | grep ",$station\."); then
    in_order=0
  fi
done
echo "  log lines equal to the values published: $([ $same_values = 1 ] && echo yes || echo no)," \
  "in order per station: $([ $in_order = 1 ] && echo yes || echo no)"

ok=1
[ $same_values -eq 1 ] && [ $in_order -eq 1 ] || ok=0
[ "$backup" -eq 0 ] && [ "$sql_rows" -eq "$expected_rows" ] || ok=0
[ "$log_rows" -eq "$expected_data" ] || ok=0
[ "$sql_goes_qc" -eq "$goes_qc_rows" ] && [ "$sql_rtu_qc" -eq "$rtu_qc_rows" ] || ok=0
[ "$log_goes_qc" -eq "$goes_qc" ] && [ "$log_rtu_qc" -eq "$rtu_qc" ] || ok=0
[ "$stamps" -eq 0 ] && [ "$expected_data" -gt 0 ] || ok=0
if [ "$count" -gt 0 ] || [ "$seconds" -gt 0 ]; then
  if [ $ok -eq 1 ]; then
    echo "  check: every reading sent is stored in every option, stamped at the clock"
  else
    echo "  check: FAILED: what is stored differs from the readings sent (see run/)"
    exit 1
  fi
fi
