#!/bin/sh
# tests/run_shards.sh <shards> <command> [arguments...]
#
# Runs a GoogleTest command as <shards> processes at once, each with its share of the tests
# (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX), so that one long suite keeps every processor busy under
# its one CTest name. Never more shares than the processors this process may use (nproc, which
# follows taskset): shares that outnumber them only wait on each other, and the tests that wait
# for a peer with a deadline wait longer. Each share's process makes its own temporary folder
# (the test main). Fails when a share fails; each share's output follows when all have ended.
set -u
shards=$1
shift
cores=$(nproc 2>/dev/null || echo "$shards")
[ "$cores" -lt "$shards" ] && shards=$cores
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

i=0
while [ "$i" -lt "$shards" ]; do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i "$@" > "$out/$i" 2>&1 &
  echo $! > "$out/$i.pid"
  i=$((i + 1))
done

code=0
i=0
while [ "$i" -lt "$shards" ]; do
  wait "$(cat "$out/$i.pid")"
  status=$?
  echo "run_shards: share $((i + 1)) of $shards ended with $status"
  cat "$out/$i"
  [ "$status" -eq 0 ] || code=1
  i=$((i + 1))
done
exit "$code"
