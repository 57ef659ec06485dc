#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz) with clang in build-fuzz and
# runs each one briefly from a few seeds: a smoke run that catches a fuzz
# build that no longer compiles and readers that fall over at once. Longer
# runs: ./build-fuzz/bin/TARGET -max_total_time=600 CORPUS_FOLDER.
#   SIDORA_FUZZ_SECONDS  seconds per target (default 15)
# A unit may take up to two minutes before it counts as a hang: the
# same-page target renders the documents it proves.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --fuzz
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DSIDORA_FUZZ=ON -DSIDORA_BENCH=OFF \
  -DSIDORA_NATIVE=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --target fuzz_all
seconds=${SIDORA_FUZZ_SECONDS:-15}
seeds=build-fuzz/fuzz-seeds
rm -rf "$seeds"
mkdir -p "$seeds"/{fuzz_text_lines,fuzz_project_files,fuzz_page_images,fuzz_masks,fuzz_manifest,fuzz_same_pages}
printf 'a\r\nb\n10\r2\n' >"$seeds/fuzz_text_lines/lines"
printf '/p/A.cmp\r\n\0/p/A.cmp/00.50-DIFF 0__Page_1---0__Page_1.png\r\n/p/A.cmp/1/0__Page_1.png\r\n/p/A.cmp/2/0__Page_1.png\r\n\0\0* 0 0 10 10\r\n' \
  >"$seeds/fuzz_project_files/project"
printf '\0\0\0001\t0__Page_1.png\t72.00 190.00 110.00 204.00\tTotal\t114.00 190.00 152.50 204.00\t19.99\r\n' \
  >"$seeds/fuzz_project_files/words"
printf '# footer\n* 0 760 612 792\n2 10.5 20 30 40\n' >"$seeds/fuzz_masks/masks"
printf '{"name": "A", "first": ["a.pdf"], "second": ["b.pdf"], "threshold": 30}' \
  >"$seeds/fuzz_manifest/line"
head -c 5000 /dev/zero | tr '\0' '[' >"$seeds/fuzz_manifest/deep"
cp data/icons/*.png "$seeds/fuzz_page_images/" 2>/dev/null || printf '\x89PNG\r\n\x1a\n' \
  >"$seeds/fuzz_page_images/png"
cp data/test.pdf "$seeds/fuzz_same_pages/"
for target in fuzz_text_lines fuzz_project_files fuzz_page_images fuzz_masks fuzz_manifest \
  fuzz_same_pages; do
  echo "fuzz smoke: $target (${seconds}s)"
  corpus=build-fuzz/fuzz-corpus/$target
  mkdir -p "$corpus" build-fuzz/fuzz-artifacts
  "build-fuzz/bin/$target" -max_total_time="$seconds" -timeout=120 -rss_limit_mb=2560 \
    -artifact_prefix=build-fuzz/fuzz-artifacts/ -print_final_stats=0 "$corpus" \
    "$seeds/$target" 2>&1 | tail -n 3
done
