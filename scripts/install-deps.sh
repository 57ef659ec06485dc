#!/usr/bin/env bash
# Installs the Debian 12 packages Sidora needs to build and run; with --test
# also the tools of its tests (GoogleTest, benchmarks, formatting check,
# Xvfb, a headless browser); with --package those that make and check the
# Debian package.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git ccache
  libwxgtk3.2-dev libpoppler-cpp-dev libpoppler-private-dev poppler-data poppler-utils
  libcairo2-dev libtiff-dev libpng-dev libjpeg-dev zlib1g-dev libisal-dev libqpdf-dev
  nlohmann-json3-dev
)
for option in "$@"; do
  case "$option" in
    --test)
      packages+=(libgtest-dev libgmock-dev libbenchmark-dev clang-format xvfb xauth python3
                 chromium openbox x11-utils) ;;
    --fuzz)
      # clang and its libFuzzer runtime, for the fuzz build only.
      packages+=(clang libclang-rt-dev) ;;
    --package)
      packages+=(dpkg-dev file help2man desktop-file-utils appstream lintian man-db) ;;
    *) echo "install-deps.sh: unknown option $option" >&2; exit 2 ;;
  esac
done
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
