#!/bin/sh
# tests/run_on_xdisplay.sh <folder> <panel program> <command> [arguments...]
#
# Runs the command on a real X server of its own, as a laptop's desktop shows the program: Xvfb
# with a screen of 1366x768 on a free display, the window manager openbox, and a panel of 32
# pixels along the bottom that reserves its height (a work area of 1366x736), with
# QT_QPA_PLATFORM=xcb. Ends them all when the command ends, and fails when it fails. Where the
# server or the window manager cannot start, says why and exits 77, which CTest counts as skipped
# (SKIP_RETURN_CODE); under CI (the environment's CI set) that fails instead. <folder> (made
# afresh) holds their logs and the window manager's settings.
set -u
folder=$1
panel=$2
shift 2
rm -rf "$folder"
mkdir -p "$folder/config"

server=""
manager=""
cannot() {
  [ -n "$manager" ] && kill "$manager" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  wait
  if [ -n "${CI:-}" ]; then
    echo "run_on_xdisplay: $1 (needed under CI)" >&2
    exit 1
  fi
  # The line script/skipped_tests reads.
  echo "[ SKIP WHY ] $(basename "$folder").all: no X display: $1"
  exit 77
}

for program in Xvfb openbox; do
  command -v "$program" >/dev/null 2>&1 || cannot "$program is not installed (script/bootstrap)"
done

# Xvfb says the display it took once it listens.
mkfifo "$folder/display" "$folder/ready"
Xvfb -displayfd 5 -screen 0 1366x768x24 -dpi 96 -nolisten tcp -noreset \
  5>"$folder/display" >"$folder/xvfb.log" 2>&1 &
server=$!
read -r display <"$folder/display"
[ -n "$display" ] || cannot "Xvfb did not start: $(tail -n 3 "$folder/xvfb.log" | tr '\n' ' ')"
export DISPLAY=":$display"

# The window manager starts the panel once it runs; the panel says "ready" once the window
# manager's work area leaves it out. Should the window manager end first, the line says so.
(
  XDG_CONFIG_HOME="$folder/config" openbox --sm-disable --startup "$panel 32 $folder/ready" \
    >"$folder/openbox.log" 2>&1
  echo "ended" >"$folder/ready"
) &
manager=$!
read -r ready <"$folder/ready"
[ "$ready" = "ready" ] ||
  cannot "openbox did not start: $(tail -n 3 "$folder/openbox.log" | tr '\n' ' ')"

QT_QPA_PLATFORM=xcb "$@"
code=$?

# The window manager (the subshell's child), then the subshell, which would wait on the pipe once
# openbox ends; the panel ends with the display.
pkill -P "$manager" 2>/dev/null
kill "$manager" 2>/dev/null
kill "$server" 2>/dev/null
wait
exit "$code"
