#!/bin/sh
# tests/run_on_loopback.sh <folder> <command> [arguments...]
#
# Runs the command with the recording plink, pscp and putty of tests/loopback first on PATH and
# a settings folder of its own in <folder> (made afresh), so that no settings file names other
# tools. Fails when the command fails, and when the command started one of the tools for a host
# outside loopback: the recorder refuses such a call before it connects, and the calls it
# refused are listed here. A share of a sharded suite (GTEST_SHARD_INDEX set, tests/run_shards.sh)
# has a folder of its own, <folder>.<share>.
set -u
folder=$1${GTEST_SHARD_INDEX:+.$GTEST_SHARD_INDEX}
shift
tools=$(cd "$(dirname "$0")/loopback" && pwd)
rm -rf "$folder"
mkdir -p "$folder/config"
record="$folder/tools.record"
: > "$record"

PATH="$tools:$PATH" QOR_TOOL_RECORD="$record" XDG_CONFIG_HOME="$folder/config" "$@"
code=$?

refused=$(grep '^refused ' "$record")
if [ -n "$refused" ]; then
  echo "run_on_loopback: tools started for a host outside loopback (refused, not connected):" >&2
  echo "$refused" >&2
  exit 1
fi
echo "run_on_loopback: $(wc -l < "$record") tool calls, all on loopback"
exit "$code"
