#!/usr/bin/env bash
# Installs what Sidora needs and the test tools, builds it with warnings as
# errors (the flags of scripts/build-options.sh, which start.sh shares) and runs
# every test: the headless ones, then the GUI ones under Xvfb when there is
# no display. With --sanitize the build uses AddressSanitizer and
# UndefinedBehaviorSanitizer, in its own build folder. With --thread only the
# tests of the threaded runs (pixels, engine, runs, conversion) are built
# and run, with ThreadSanitizer, in a build folder of their own. With
# SIDORA_PORTABLE=1 in the environment the release build makes portable
# code (no -march=native, hardened), so that the package can be made from it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --test
source scripts/build-options.sh

build=build
options=("${build_options[@]}" -DSIDORA_TESTS=ON -DSIDORA_BENCH=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSIDORA_WERROR=ON -DSIDORA_SANITIZE=ON
           -DSIDORA_BENCH=OFF -DSIDORA_NATIVE=OFF)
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

cmake -S . -B "$build" -G Ninja "${options[@]}"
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
