# The CMake options of the `build` folder, shared by scripts/start.sh and
# scripts/test.sh: the same compiler flags in both, so that the second
# compiles nothing the first compiled. Sourced; sets `build_options`.
# SIDORA_PORTABLE=1 makes portable, hardened code (no -march=native,
# Debian's hardening flags), from which the package can be made.
build_options=(-DCMAKE_BUILD_TYPE=Release -DSIDORA_WERROR=ON)
if [ "${SIDORA_PORTABLE:-0}" = 1 ]; then
  build_options+=(-DSIDORA_NATIVE=OFF -DSIDORA_HARDENING=ON)
else
  build_options+=(-DSIDORA_NATIVE=ON)
fi
# ccache sees paths relative to the clone, so a fresh clone elsewhere
# reuses what an earlier one compiled.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
