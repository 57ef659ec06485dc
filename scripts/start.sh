#!/usr/bin/env bash
# Installs what Sidora needs to build and run (not the test tools), builds
# the two programs and their data (not the tests and benchmarks, which
# scripts/test.sh builds, with the same compiler flags in the same folder)
# and starts Sidora, which needs a display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/build-options.sh
cmake -S . -B build -G Ninja "${build_options[@]}" -DSIDORA_TESTS=OFF -DSIDORA_BENCH=OFF
cmake --build build -j"$(nproc)" --target sidora sidora-cli sidora_data
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "start.sh: built build/bin/sidora and build/bin/sidora-cli; Sidora's window needs a" \
       "display (run this in a desktop session)" >&2
  exit 1
fi
exec ./build/bin/sidora "$@"
