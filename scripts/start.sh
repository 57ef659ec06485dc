#!/usr/bin/env bash
# Installs what Sidora needs, builds the two programs and their data (not
# the tests and benchmarks, which scripts/test.sh builds) and starts Sidora.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target sidora sidora-cli sidora_data
exec ./build/bin/sidora "$@"
