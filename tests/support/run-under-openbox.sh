#!/bin/sh
# Runs a command on the current X display with the openbox window manager,
# which adds title bars and borders and places windows itself, as a
# desktop does. Starts openbox, waits (at most 10 s) until it manages the
# screen, runs the command and stops openbox again; the command's status is
# the script's.
set -u
if ! command -v openbox >/dev/null 2>&1; then
  echo "openbox is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
i=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  i=$((i + 1))
  if [ "$i" -gt 100 ]; then
    echo "openbox did not start" >&2
    kill "$wm" 2>/dev/null
    exit 1
  fi
  sleep 0.1
done
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit "$status"
