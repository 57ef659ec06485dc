#!/usr/bin/env bash
# Builds the Debian package in build-package (portable code with Debian's
# hardening flags, no tests or benchmarks), then checks it as a user's machine would meet it: its desktop
# entry, its AppStream file and the package itself pass their validators,
# and unpacked into a clean folder tree its sidora-cli runs and its manual
# pages open.
#   bash scripts/package.sh [--build DIR]
# With --build the package is made from that build folder instead, which
# must be a portable release build (CI passes the one its tests ran in, so
# that nothing is compiled twice); the tests and benchmarks in it have no
# install rules and stay out of the package.
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache (when the build uses it) sees paths relative to the clone, so a
# fresh clone elsewhere reuses what an earlier one compiled.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
bash scripts/install-deps.sh --package

build=build-package
if [ "${1:-}" = "--build" ]; then
  build=${2:?--build needs a build folder}
  cache="$build/CMakeCache.txt"
  if ! grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$cache" ||
     ! grep -qx 'SIDORA_NATIVE:BOOL=OFF' "$cache" ||
     ! grep -qx 'SIDORA_HARDENING:BOOL=ON' "$cache"; then
    echo "package.sh: $build is not a portable, hardened release build" \
         "(SIDORA_PORTABLE=1 bash scripts/test.sh makes one)" >&2
    exit 2
  fi
  # Configured again: the packaging tools (help2man for the manual pages)
  # may have been installed only now.
  cmake -S . -B "$build"
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSIDORA_NATIVE=OFF \
    -DSIDORA_HARDENING=ON -DSIDORA_TESTS=OFF -DSIDORA_BENCH=OFF
fi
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
test -f "$tree/usr/share/icons/hicolor/scalable/apps/sidora.svg"
grep -qx 'Exec=sidora %F' "$tree/usr/share/applications/sidora.desktop"
test -f "$tree/usr/share/sidora/Help/Help.html"
dpkg-deb --field "$deb" Depends
echo "package checked"
