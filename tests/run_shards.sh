#!/bin/sh
# tests/run_shards.sh <shards> <command> [arguments...]
#
# Runs a GoogleTest command as <shards> processes at once, each with its share of the tests
# (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX), so that one long suite keeps every processor busy under
# its one CTest name. Each share has a temporary folder of its own (TMPDIR), removed at the end:
# the program's temporary folder is one per user, which shares running at once must not meet in.
# Fails when a share fails; each share's output follows when all have ended.
set -u
shards=$1
shift
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

i=0
while [ "$i" -lt "$shards" ]; do
  mkdir "$out/tmp$i"
  TMPDIR="$out/tmp$i" GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i "$@" > "$out/$i" 2>&1 &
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
