#!/usr/bin/env bash
# Runs every test of the project on a fresh Debian 12 machine:
#   1. installs what is missing (scripts/install-deps, and the OPC UA
#      endpoint's node modules with opcua/install), checks the
#      formatting of the C++ files (clang-format --dry-run -Werror) and
#      the direction of their includes (scripts/check-layers),
#   2. a Release build (hardened as the packages: packaging/hardening.cmake)
#      and its ctest run, then ./run.sh --count N (QV_RUN_COUNT,
#      2000) as an end-to-end check of the main job,
#   3. an AddressSanitizer + UndefinedBehaviorSanitizer build (clang) and
#      its ctest run; the tree holds the libFuzzer targets too, which share
#      its objects of the core layers,
#   4. a ThreadSanitizer build of the suites where threads meet,
#   5. the libFuzzer targets, sharing a total time (QV_FUZZ_BUDGET, 240 s,
#      divided among the targets; QV_FUZZ_SECONDS, when set, is each
#      target's own time instead).
# Step 2 also runs ./run.sh --seconds 5, scripts/outage (short faults under
# load, a failover to a streaming standby, two redundant receive sites into
# one database) and scripts/package (the Debian packages, lintian, the
# unpacked programs).
# The ctest runs have the services they need (scripts/with-services).
# The suites that drive the programs as separate processes over a private
# bus (ctest label "bus") run once, in the sanitizer tree, where the server
# and the stand-ins they start run under the sanitizers too; --quick runs
# them in the Release tree. The tests that run only scripts and files
# (ctest label "script") run once, in the Release tree.
# The slowest scenarios (long_tests below) run in their own stage after
# each ctest run: with --long, or always when CI=true.
# Options: --quick runs only step 2; --long adds the slowest scenarios.
set -euo pipefail
cd "$(dirname "$0")"

quick=0
long=0
for arg in "$@"; do
  case $arg in
    --quick) quick=1 ;;
    --long) long=1 ;;
    *) echo "usage: $0 [--quick] [--long]" >&2; exit 2 ;;
  esac
done
[ "${CI:-}" = "true" ] && long=1
jobs=$(nproc)
# Compiled objects are shared between clones and build folders (ccache, when
# installed): paths are hashed relative to the clone.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1
fuzz_budget=${QV_FUZZ_BUDGET:-240}
run_count=${QV_RUN_COUNT:-2000}
tsan_suites="intake_tests serving_tests pipeline_tests robustness_tests refresh_load_tests refresh_faults_tests"
tsan_suites="$tsan_suites control_tests"
tsan_suites="$tsan_suites intake_journal_tests sync_tests"
# The slowest scenarios (over 10 s each in a Release run): the --long stage.
long_tests='^(DatfileExportTest\.AnExportOfMoreRowsThanItsLimitIsRefused'
long_tests+='|HealthBusTest\.AnImportOverTheBusReportsEveryTenthAndSumsUp'
long_tests+='|OutageUnderLoad\.PostgresqlStopsUnderAStreamAndTheBacklogDrains'
long_tests+='|DbOutageTest\.PostgresqlServerStopsAndReturns'
long_tests+='|ExcelServerTest\.AFullWorksheetRefusesTheRowAndStaysValid'
long_tests+='|ExcelServerTest\.QualityRowsAfterRowSevenOfALibreOfficeWorkbook'
long_tests+='|FamilyBusRefreshTest\.SetupThatCannotBeStartedLeavesTheSystemNotReady'
long_tests+='|FamilyBusRefreshTest\.SetupNeverLoadedFailsTheRefresh'
long_tests+='|RefreshUnderLoad\.EveryReadingReachesItsStoreOrItsBackupLog)$'
passed=0
failed=0

# Each stage's wall time, printed before the totals.
stage_names=()
stage_seconds=()
stage_start=$SECONDS
stage() {  # name: ends the running stage and starts the next
  stage_end
  stage_names+=("$1")
  stage_start=$SECONDS
  echo "== $1"
}
stage_end() {
  [ ${#stage_names[@]} -gt ${#stage_seconds[@]} ] && stage_seconds+=($((SECONDS - stage_start)))
  return 0
}

stage "install-deps"
scripts/install-deps
# The node modules of the OPC UA endpoint, as its lock file pins them.
opcua/install

configure_and_build() {
  local dir=$1; shift
  stage "build $dir"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

# Runs ctest in a build folder (further arguments go to ctest) and adds its
# counts to the totals. A selection that finds no test fails.
run_ctest() {
  local dir=$1 log; shift
  log=$(mktemp)
  local shown=${*//"$long_tests"/\$long_tests}
  stage "ctest $dir${shown:+ $shown}"
  local rc=0
  scripts/with-services ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" 2>&1 |
    tee "$log" || rc=$?
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  if grep -q 'No tests were found' "$log"; then
    failed=$((failed + 1)); rc=1
  elif [ -n "$line" ]; then
    local total bad
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.*tests passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  elif [ $rc -ne 0 ]; then
    failed=$((failed + 1))
  fi
  rm -f "$log"
  [ $rc -eq 0 ] || overall=1
}

overall=0

# Every C++ file as .clang-format says (clang-format 14 of Debian 12).
stage "clang-format --dry-run -Werror"
if git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror; then
  passed=$((passed + 1))
else
  failed=$((failed + 1)); overall=1
fi

# Every include points the right way: each folder's line in
# scripts/layers.txt names the folders it may include.
stage "scripts/check-layers"
if scripts/check-layers; then
  passed=$((passed + 1))
else
  failed=$((failed + 1)); overall=1
fi

# The bus suites run in the sanitizer tree, unless that is not built.
release_bus=()
[ $quick -eq 0 ] && release_bus=(-LE bus)
# Hardened as the packages are: scripts/package then finds its objects in
# the compiler cache.
configure_and_build build/release -C packaging/hardening.cmake -DCMAKE_BUILD_TYPE=Release
run_ctest build/release -E "$long_tests" "${release_bus[@]}"
[ $long -eq 1 ] && run_ctest build/release -R "$long_tests" "${release_bus[@]}"

# The main job end to end: ./run.sh publishes a bounded number of readings
# through the stand-ins and checks that every one is stored in every option.
stage "./run.sh --count $run_count"
if ./run.sh --count "$run_count" --headless >build/run-check.log 2>&1; then
  passed=$((passed + 1))
  sed -n '/^Summary/,$p' build/run-check.log
else
  failed=$((failed + 1)); overall=1
  tail -n 60 build/run-check.log
fi

# A run stopped by the clock: what was sent, and only that, is stored.
stage "./run.sh --seconds 5"
if ./run.sh --seconds 5 --headless >build/run-seconds.log 2>&1; then
  passed=$((passed + 1))
  grep -E 'readings sent|outside the run|check:' build/run-seconds.log
else
  failed=$((failed + 1)); overall=1
  tail -n 60 build/run-seconds.log
fi

# Faults under load, counted reading by reading (scripts/count-readings):
# PostgreSQL stopped, the SQLite file locked by the sqlite3 CLI, a full disk.
stage "scripts/outage (10 s faults at 200 readings/s)"
if scripts/with-services scripts/outage --scenario pg --scenario sqlite-lock \
    --scenario disk-full --down 10 --rate 200 --after 10 >build/outage.log 2>&1; then
  passed=$((passed + 1))
  grep -vE 'fd limit|Runtime error' build/outage.log
else
  failed=$((failed + 1)); overall=1
  tail -n 60 build/outage.log
fi

# A failover: a primary and its synchronous streaming standby; aliases that
# name both reach whichever is the primary (pg_host_list_tests with the
# standby), and with the primary killed and the standby promoted 5 s later
# nothing reported stored is missing from the new primary.
stage "scripts/outage failover-sync (standby promoted 5 s after the primary died)"
if QV_PG_STANDBY=async scripts/with-services bash -c 'build/release/tests/pg_host_list_tests \
    --gtest_brief=1 && scripts/outage --scenario failover-sync --down 5 --rate 200 --after 10' \
    >build/failover.log 2>&1; then
  passed=$((passed + 1))
  grep -E '^(SQL|log|outage:)|PASSED' build/failover.log
else
  failed=$((failed + 1)); overall=1
  tail -n 60 build/failover.log
fi

# Two redundant receive sites: two servers, each on its own bus, store the
# same readings (the second copy in another order) into one PostgreSQL
# database: one row per reading, the latest last values, one quality row per
# message, nothing lost at either site.
stage "scripts/outage redundant (two servers, the same readings, one database)"
if scripts/with-services scripts/outage --scenario redundant --down 0 --rate 100 --after 10 \
    >build/redundant.log 2>&1; then
  passed=$((passed + 1))
  grep -E '^(  SQL|  log|outage:)' build/redundant.log
else
  failed=$((failed + 1)); overall=1
  tail -n 60 build/redundant.log
fi

# The Debian packages: built, accepted by lintian, and their programs run
# from an unpacked root.
stage "scripts/package"
if scripts/package >build/package.log 2>&1; then
  passed=$((passed + 1))
  sed -n '/^== lintian/,$p' build/package.log
else
  failed=$((failed + 1)); overall=1
  tail -n 60 build/package.log
fi

if [ $quick -eq 0 ]; then
  # Built by clang, whose libFuzzer the fuzz targets need; the core layers
  # carry the fuzzer's coverage, the programs and suites beyond them not.
  CC=clang CXX=clang++ configure_and_build build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQV_SANITIZE=address,undefined -DQV_FUZZ=ON -DQV_BENCH=OFF
  # OpenSSL, which Qt's network backend loads, keeps its global state until
  # exit: tests/lsan.supp leaves those reports out, and nothing else.
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_ctest build/asan -E "$long_tests" -LE script
  if [ $long -eq 1 ]; then
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
      run_ctest build/asan -R "$long_tests" -LE script
  fi

  # ThreadSanitizer over the suites where threads meet (queues, worker,
  # cache, refresh under load); each suite's own counts join the totals.
  stage "build build/tsan"
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=thread \
    -DQV_BENCH=OFF >/dev/null
  cmake --build build/tsan -j "$jobs" --target $tsan_suites
  for suite in $tsan_suites; do
    binary=$(find build/tsan -type f -name "$suite" -perm -u+x | head -n 1)
    stage "tsan $suite"
    log=$(mktemp)
    if TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        scripts/with-services "$binary" >"$log" 2>&1; then
      count=$(grep -Eo '\[  PASSED  \] [0-9]+' "$log" | grep -Eo '[0-9]+' | tail -n 1)
      passed=$((passed + ${count:-0}))
      echo "tsan $suite: ${count:-0} passed"
    else
      failed=$((failed + 1)); overall=1
      tail -n 80 "$log"
    fi
    rm -f "$log"
  done

  # The fuzz targets of the sanitizer tree.
  targets=()
  for target in build/asan/tests/fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] && targets+=("$target")
  done
  # The budget is shared: each target gets its part, at least 5 s.
  fuzz_seconds=${QV_FUZZ_SECONDS:-$((fuzz_budget / (${#targets[@]} > 0 ? ${#targets[@]} : 1)))}
  [ "$fuzz_seconds" -ge 5 ] || fuzz_seconds=5
  for target in "${targets[@]}"; do
    name=$(basename "$target")
    stage "fuzz $name (${fuzz_seconds}s)"
    corpus=$(mktemp -d)
    # An UndefinedBehaviorSanitizer report fails the target as a crash does.
    if "$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$corpus" \
        tests/fuzz/corpus/"${name#fuzz_}" >"$target.log" 2>&1 &&
        ! grep -q 'runtime error:' "$target.log"; then
      passed=$((passed + 1))
      echo "fuzz $name: ok ($(grep -Eo 'Done [0-9]+ runs' "$target.log" || echo 'done'))"
    else
      failed=$((failed + 1)); overall=1
      tail -n 60 "$target.log"
    fi
    rm -rf "$corpus"
  done
fi

stage_end
echo
echo "Stage times (s):"
for i in "${!stage_names[@]}"; do
  printf '%6d  %s\n' "${stage_seconds[$i]}" "${stage_names[$i]}"
done
echo "$SECONDS  in all"
echo
echo "test.sh: $passed passed, $failed failed"
exit $overall
