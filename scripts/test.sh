#!/usr/bin/env bash
# Installs what Sidora needs, builds it with warnings as errors and runs
# every test: the headless ones, then the GUI ones under Xvfb when there is
# no display. With --sanitize the build uses AddressSanitizer and
# UndefinedBehaviorSanitizer, in its own build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=build
options=(-DCMAKE_BUILD_TYPE=Release)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSIDORA_SANITIZE=ON -DSIDORA_BENCH=OFF
           -DSIDORA_NATIVE=OFF)
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi

cmake -S . -B "$build" -G Ninja -DSIDORA_WERROR=ON "${options[@]}"
cmake --build "$build" -j"$(nproc)"

cd "$build"
ctest -L core --output-on-failure -j2 --timeout 900

gui() {
  env -u WAYLAND_DISPLAY GDK_BACKEND=x11 NO_AT_BRIDGE=1 "$@"
}
run_gui_tests() {
  ctest -L gui --output-on-failure --timeout 900
  # One start of the real program: it must come up and stay up.
  HOME=$(mktemp -d) XDG_CONFIG_HOME= ./bin/sidora & pid=$!
  sleep 5
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "sidora did not stay up"; return 1
  fi
  kill "$pid"; wait "$pid" || true
  echo "sidora started and stayed up"
}
export -f run_gui_tests gui
if [ -n "${DISPLAY:-}" ]; then
  gui bash -c run_gui_tests
else
  gui timeout --kill-after=10 1800 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    bash -c run_gui_tests
fi
