#!/usr/bin/env bash
# Runs the GUI tests and one start of the real program; called from a build
# folder with a display (scripts/test.sh provides one).
set -euo pipefail
ctest -L gui --output-on-failure --timeout 900

# The real program must come up and stay up.
home=$(mktemp -d)
HOME=$home XDG_CONFIG_HOME=$home/.config ./bin/sidora &
pid=$!
sleep 5
if ! kill -0 "$pid" 2>/dev/null; then
  echo "sidora did not stay up"
  exit 1
fi
kill "$pid"
wait "$pid" || true
rm -rf "$home"
echo "sidora started and stayed up"
