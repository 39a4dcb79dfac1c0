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
#   --hdb CONNINFO           also store into an HDB option on the PostgreSQL
#                            server of the libpq connection string CONNINFO
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

count=0
seconds=0
rate=200
headless=""
hdb=""
while [ $# -gt 0 ]; do
  case "$1" in
    --count) count=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    --headless) headless=--headless; shift ;;
    --hdb) hdb=$2; shift 2 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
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

# With --hdb: an HDB option (alias QVHdb) beside the others, on its own copy
# of the sample setup; the embedded SQLite default stays the primary option.
if [ -n "$hdb" ]; then
  printf '[QVHdb]\nengine = postgresql\nconnection = %s\n' "$hdb" >>"$QV_ALIASES"
  qvdb create --kind hdb QVHdb
  sed 's/^OptionList = SQL1,LOG1$/OptionList = SQL1,LOG1,HDB1/' "$QVSETUP_FILE" >"$run/qvsetup.ini"
  printf '\n[StorageOption HDB1]\nOptionNumber = 3\nEnabled = TRUE\nStoreType = 8\nDatabaseName = QVHdb\nLogFolder = LOG\\HDB\\\nTimedSensors = *\nRealtimeSensors = *\n' >>"$run/qvsetup.ini"
  export QVSETUP_FILE=$run/qvsetup.ini
  qvdb load QVHdb "$QVSETUP_FILE"
fi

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
if [ -n "$hdb" ]; then
  echo "  HDB option:           psql \"$hdb\" -c \"SELECT count(*) FROM QV_DATA1\" (backup log: run/LOG/HDB/)"
fi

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

QV_RUN_HDB="$hdb" "$root/scripts/check-run" "$run" "$run_began" "$run_ended"
