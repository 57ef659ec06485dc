#!/usr/bin/env bash
# Installs what Sidora needs, builds it with warnings as errors and runs
# every test: the headless ones, then the GUI ones under Xvfb when there is
# no display. With --sanitize the build uses AddressSanitizer and
# UndefinedBehaviorSanitizer, in its own build folder. With --thread only the
# tests of the threaded runs (pixels, engine, runs, conversion) are built
# and run, with ThreadSanitizer, in a build folder of their own. With
# SIDORA_PORTABLE=1 in the environment the release build makes portable
# code (no -march=native), so that the package can be made from it.
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache (when the build uses it) sees paths relative to the clone, so a
# fresh clone elsewhere reuses what an earlier one compiled.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
bash scripts/install-deps.sh

build=build
options=(-DCMAKE_BUILD_TYPE=Release)
if [ "${SIDORA_PORTABLE:-0}" = 1 ]; then
  options+=(-DSIDORA_NATIVE=OFF)
else
  options+=(-DSIDORA_NATIVE=ON)
fi
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSIDORA_SANITIZE=ON -DSIDORA_BENCH=OFF
           -DSIDORA_NATIVE=OFF)
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi

if [ "${1:-}" = "--thread" ]; then
  threaded=(engine_pixel_tests engine_tests runs_tests conversion_run_tests conversion_bridge_tests)
  cmake -S . -B build-tsan -G Ninja -DSIDORA_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSIDORA_TSAN=ON -DSIDORA_BENCH=OFF -DSIDORA_NATIVE=OFF
  cmake --build build-tsan -j"$(nproc)" --target "${threaded[@]}" sidora_data
  cd build-tsan
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/../scripts/tsan-suppressions.txt"
  ctest -R "^($(IFS='|'; echo "${threaded[*]}"))\$" --output-on-failure -j2 --timeout 900
  exit 0
fi

cmake -S . -B "$build" -G Ninja -DSIDORA_WERROR=ON "${options[@]}"
cmake --build "$build" -j"$(nproc)"

cd "$build"
ctest -L core --output-on-failure -j2 --timeout 900

# GUI tests (and one start of the real program) need a display.
gui=(env -u WAYLAND_DISPLAY GDK_BACKEND=x11 NO_AT_BRIDGE=1)
if [ -n "${DISPLAY:-}" ]; then
  "${gui[@]}" bash ../scripts/run-gui-tests.sh
else
  "${gui[@]}" timeout --kill-after=10 1800 \
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash ../scripts/run-gui-tests.sh
fi
