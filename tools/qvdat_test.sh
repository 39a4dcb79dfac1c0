#!/bin/sh
# qvdat end to end on real files: build, import, read, summary, rebuild,
# each checked against the expected text or the independent Python reader.
set -eu
QVDAT=$1
READER=$2
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$QVDAT" --folder "$DIR" build STN1 '"STN1",12/31/2003,00:00:00,00:15:00,NO,STN1.WL,2,STN1.RAIN,1'
printf '1.5\n2.5\n' | "$QVDAT" --folder "$DIR" write STN1 '12/31/2003 00:00:00,00:15:00,STN1.WL' --no-time
out=$("$QVDAT" --folder "$DIR" read STN1 '12/31/2003 00:00:00,12/31/2003 00:15:00' | tr -d '\r')
expected='DATE/TIME,STN1.WL,STN1.RAIN
12/31/2003 00:00:00,1.50,
12/31/2003 00:15:00,2.50,'
[ "$out" = "$expected" ] || fail "read gave: $out"
summary=$("$QVDAT" --folder "$DIR" summary STN1 --short)
[ "$summary" = '"STN1",12/31/2003,00:00:00,00:15:00,No,STN1.WL,2,STN1.RAIN,1' ] || fail "summary: $summary"
python3 "$READER" dump "$DIR/STN1.DAT" | grep -q '"records": \[\[1.5, null\], \[2.5, null\]\]' \
  || fail "reader: $(python3 "$READER" dump "$DIR/STN1.DAT")"
"$QVDAT" --folder "$DIR" recreate STN1 '"STN1",12/31/2003,00:00:00,00:05:00,NO,STN1.WL,2'
python3 "$READER" dump "$DIR/STN1.DAT" | grep -q '"records": \[\[1.5\], \[1.5\], \[1.5\], \[2.5\], \[2.5\], \[2.5\]\]' \
  || fail "rebuild: $(python3 "$READER" dump "$DIR/STN1.DAT")"
csv=$("$QVDAT" --folder "$DIR" show STN1 --csv | tr -d '\r' | sed -n 2p)
[ "$csv" = '12/31/2003 00:00:00,1.50' ] || fail "show: $csv"
"$QVDAT" --folder "$DIR" show STN1 | grep -q '^interval: 00:05:00$' || fail "show header"
# A read into a workbook, read back with openpyxl (cells as hex of UTF-8).
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
"$QVDAT" --folder "$DIR" read STN1 '12/31/2003 00:00:00,12/31/2003 00:05:00>APP|OUT.XLSX!R1C1'
cells=$(/usr/bin/python3 "$(dirname "$READER")/workbook_reader.py" read "$DIR/OUT.XLSX" | tr '\n' ' ')
[ "$cells" = "R2 C1=$(hex '12/31/2003 00:00:00') C2=$(hex '1.50') R3 C1=$(hex '12/31/2003 00:05:00') C2=$(hex '1.50') " ] \
  || fail "export: $cells"
if "$QVDAT" --folder "$DIR" read STN1 '12/31/2003 00:00:00,12/31/2003 00:05:00>APP|../OUT.XLSX!R1C1' 2>/dev/null; then
  fail "export outside the folder"
fi
if "$QVDAT" --folder "$DIR" summary NONE 2>/dev/null; then fail "summary of a missing file"; fi
# A file whose lock another program holds (flock(1) standing in for the
# server) is refused by every command, with the message, and left as it is.
refused_while_held() {
  if printf '9\n' | flock "$DIR/STN1.DAT" "$QVDAT" --folder "$DIR" "$@" 2>"$DIR/said"; then
    fail "$1 of a held file"
  fi
  grep -q 'the file is held by a running server' "$DIR/said" || fail "$1 of a held file: $(cat "$DIR/said")"
}
before=$(od -An -tx1 "$DIR/STN1.DAT")
refused_while_held write STN1 '12/31/2003 00:00:00,00:15:00,STN1.WL' --no-time
refused_while_held start STN1 12/30/2003
refused_while_held show STN1
[ "$(od -An -tx1 "$DIR/STN1.DAT")" = "$before" ] || fail "a held file was changed"
echo ok
