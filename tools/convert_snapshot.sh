#!/usr/bin/env bash
# Records what veldra-convert makes of every fixture: the PBM it writes, its
# --info and --identify lines, its messages and exit status. Two snapshots
# of the same fixtures, one before and one after a change, compared with
# `diff -r`, show whether the change moved anything a user would see.
#
#   tools/convert_snapshot.sh BINARY OUT_DIR [FIXTURE_DIR...]
set -uo pipefail
bin=$1
out=$2
shift 2
[ $# -gt 0 ] || set -- tests/fixtures/formats tests/fixtures/malformed
mkdir -p "$out"
find "$@" -type f | LC_ALL=C sort | while read -r file; do
  key=$(printf '%s' "$file" | tr '/' '_')
  "$bin" -q -j 1 --to pbm "$file" -o "$out/$key.pbm" >"$out/$key.out" 2>"$out/$key.err"
  echo "convert $?" >"$out/$key.status"
  "$bin" --info "$file" >"$out/$key.info" 2>&1
  echo "info $?" >>"$out/$key.status"
  "$bin" --identify "$file" >"$out/$key.identify" 2>&1
  echo "identify $?" >>"$out/$key.status"
done
