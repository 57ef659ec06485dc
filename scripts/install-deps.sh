#!/usr/bin/env bash
# Installs the Debian packages Sidora needs to build, run and be tested.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git ccache
  libwxgtk3.2-dev libpoppler-cpp-dev poppler-data poppler-utils
  libcairo2-dev libtiff-dev libpng-dev zlib1g-dev libisal-dev libqpdf-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev clang-format
  xvfb xauth python3 chromium
)
# With --package: also the tools that make and check the Debian package.
if [ "${1:-}" = "--package" ]; then
  packages+=(dpkg-dev file help2man desktop-file-utils appstream lintian man-db)
fi
# With --fuzz: clang and its libFuzzer runtime, for the fuzz build only.
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=300 "${missing[@]}"
