#!/usr/bin/env bash
# Unpacks the packages into a temporary root (dpkg -x) and runs the programs
# from there: they start with the shared libraries the packages depend on,
# the stand-ins answer under all their names, and the manual pages format
# without warnings.
#   packaging/unpack_test.sh DEB...
set -euo pipefail
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
for deb in "$@"; do dpkg -x "$deb" "$root/fs"; done
bin=$root/fs/usr/bin
fail() { echo "unpack test: $*" >&2; exit 1; }

version=$("$bin/qvruradodud" --version) || fail "qvruradodud --version failed"
[[ "$version" =~ ^qvruradodud\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "version reads '$version'"
for deb in "$@"; do
  [[ "$(dpkg-deb -f "$deb" Version)" == "${version#qvruradodud }"-* ]] ||
    fail "$deb is not version ${version#qvruradodud }"
done

where=$(QV_ALIASES=$root/aliases.conf QV_DATA_DIR=$root/data "$bin/qvdb" where QVData) ||
  fail "qvdb where failed"
[ "$where" = "sqlite $root/data/QVData.db" ] || fail "qvdb where reads '$where'"

# Each program's libraries are there, and the package declares them; the
# OPC UA endpoint is a Node.js program that holds its modules.
for program in "$bin"/*; do
  [ "$(basename "$program")" = qvopcua ] && continue
  if ldd "$program" | grep -q 'not found'; then fail "$(basename "$program"): $(ldd "$program" | grep 'not found')"; fi
done
for deb in "$@"; do
  if [ "$(dpkg-deb -f "$deb" Package)" = qvopcua ]; then
    dpkg-deb -f "$deb" Depends | grep -q 'nodejs' || fail "$deb does not depend on nodejs"
    "$bin/qvopcua" --help | grep -q -- '--listen' || fail "qvopcua --help failed"
    continue
  fi
  dpkg-deb -f "$deb" Depends | grep -q 'libqt6core6' || fail "$deb does not depend on Qt"
done

# The stand-ins under every name; each man page names a program there.
for name in qvacq qvdecode qvmdecode qvrtu qvmbrtu qvcalc qvalarm qvsetup; do
  [ -x "$bin/$name" ] || fail "no $name"
  "$bin/$name" --help >/dev/null || fail "$name --help failed"
done
for page in "$root"/fs/usr/share/man/man1/*.1.gz; do
  name=$(basename "$page" .1.gz)
  [ -x "$bin/$name" ] || fail "man page $name has no program"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man $name failed"
  [ -z "$warnings" ] || fail "man $name: $warnings"
done
for program in "$bin"/*; do
  [ -e "$root/fs/usr/share/man/man1/$(basename "$program").1.gz" ] ||
    fail "$(basename "$program") has no man page"
done
echo "unpack test: qvruradodud --version, qvdb where, $(ls "$bin" | wc -l) programs and their man pages: ok"
