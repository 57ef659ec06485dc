#!/usr/bin/env bash
# Builds the Debian package in build-package (portable code, no tests or
# benchmarks), then checks it as a user's machine would meet it: its desktop
# entry, its AppStream file and the package itself pass their validators,
# and unpacked into a clean folder tree its sidora-cli runs and its manual
# pages open.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --package

build=build-package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSIDORA_NATIVE=OFF \
  -DSIDORA_TESTS=OFF -DSIDORA_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target sidora sidora-cli sidora_data sidora_package_files
rm -f "$build"/sidora_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/sidora_*.deb)
echo "package: $deb"

desktop-file-validate data/sidora.desktop
appstreamcli validate --no-net --explain data/com.brennick.Sidora.metainfo.xml
lintian --fail-on error --suppress-tags no-manual-page "$deb"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg -x "$deb" "$tree"
"$tree/usr/bin/sidora-cli" --version
"$tree/usr/bin/sidora" --version
for page in "$tree"/usr/share/man/man1/sidora.1.gz "$tree"/usr/share/man/man1/sidora-cli.1.gz; do
  MANWIDTH=80 man -l "$page" | head -n 5
done
test -f "$tree/usr/share/bash-completion/completions/sidora-cli"
test -f "$tree/usr/share/metainfo/com.brennick.Sidora.metainfo.xml"
test -f "$tree/usr/share/icons/hicolor/256x256/apps/sidora.png"
test -f "$tree/usr/share/sidora/Help/Help.html"
dpkg-deb --field "$deb" Depends
echo "package checked"
