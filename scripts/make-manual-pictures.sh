#!/usr/bin/env bash
# Makes the pictures of the user manual (data/Help/*.png) from the real
# program, on an X display of its own without a window manager. Run from
# the top of the repository after building: bash scripts/make-manual-pictures.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target sidora-manual-pictures
env -u WAYLAND_DISPLAY GDK_BACKEND=x11 NO_AT_BRIDGE=1 timeout --kill-after=10 300 \
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  "$build/bin/sidora-manual-pictures" data/Help
