#!/bin/sh
# scripts/check-layers on a small tree of its own: a right-way tree passes,
# and each kind of wrong-way include fails it with a line that names the
# file, header-only includes too; then the repository itself passes.
set -eu
ROOT=$1
CHECK="$ROOT/scripts/check-layers"
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$DIR/scripts" "$DIR/text" "$DIR/storage/testing" "$DIR/app"
cat >"$DIR/scripts/layers.txt" <<'TABLE'
text     std
storage  std text
app      text storage
TABLE
printf '#pragma once\n#include <string>\n' >"$DIR/text/words.h"
printf '#pragma once\n#include "text/words.h"\n#include <unistd.h>\n' >"$DIR/storage/store.h"
printf '#include "storage/testing/helper.h"\n#include <gtest/gtest.h>\n' >"$DIR/storage/store_test.cpp"
printf '#pragma once\n#include "storage/store.h"\n' >"$DIR/storage/testing/helper.h"
printf '#include "storage/store.h"\n#include <QString>\n#include "app_adaptor.h"\n' >"$DIR/app/main.cpp"
"$CHECK" --root "$DIR" >"$DIR/out" || { cat "$DIR/out"; fail "a right-way tree fails"; }

# expect_fault file text message: the file holds text, and the check fails
# naming it with the message; the file goes again afterwards.
expect_fault() {
  mkdir -p "$(dirname "$DIR/$1")"
  printf '%b' "$2" >"$DIR/$1"
  if "$CHECK" --root "$DIR" >"$DIR/out"; then fail "$1 passes"; fi
  grep -q "^$1.*$3" "$DIR/out" || { cat "$DIR/out"; fail "$1: no '$3'"; }
  rm "$DIR/$1"
}
expect_fault storage/upward.h '#pragma once\n#include "app/window.h"\n' 'storage may not include app'
expect_fault text/down.cpp '#include "storage/store.h"\n' 'text may not include storage'
expect_fault storage/qt.h '#include <QObject>\n' 'standard library alone'
expect_fault storage/sql.cpp '#include <sqlite3.h>\n' 'standard library alone'
expect_fault storage/helped.cpp '#include "storage/testing/helper.h"\n' 'testing helper outside the tests'
expect_fault storage/tested.h '#include <gtest/gtest.h>\n' 'test framework outside the tests'
expect_fault serving/cache.h '#pragma once\n' 'serving has no line'
echo 'tools  text' >>"$DIR/scripts/layers.txt"
if "$CHECK" --root "$DIR" >"$DIR/out"; then fail "a line that rules no file passes"; fi
grep -q 'tools holds no C++ file' "$DIR/out" || fail "the stale line is not named"

"$CHECK" || fail "the repository has wrong-way includes"
