#!/usr/bin/env bash
# A new project and a recompare of a real manual against a copy stamped on
# three pages, side by side with pdftoppm rendering the same two documents,
# at 150 and 300 dpi. The manual is the Asymptote manual from Debian's
# asymptote-doc package (196 pages of text, vector figures and a few raster
# images); the stamp is overlaid with qpdf. Both are fetched once into
# build/bench-manual. Needs a build with benchmarks (scripts/test.sh makes
# one).
#
#   bash scripts/bench-manual.sh [DPI...]      (default: 150 300)
set -euo pipefail
cd "$(dirname "$0")/.."
bench=build/bin/project_bench
if [ ! -x "$bench" ]; then
    echo "build/bin/project_bench is missing: run scripts/test.sh (or build with benchmarks) first" >&2
    exit 2
fi
work=build/bench-manual
mkdir -p "$work"
manual="$work/asymptote.pdf"
if [ ! -s "$manual" ]; then
    tmp=$(mktemp -d)
    (cd "$tmp" && apt-get download asymptote-doc >/dev/null)
    dpkg -x "$tmp"/asymptote-doc_*.deb "$tmp/x"
    cp "$tmp/x/usr/share/doc/asymptote/asymptote.pdf" "$manual"
    rm -rf "$tmp"
fi
if ! command -v qpdf >/dev/null; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    $SUDO apt-get install -y qpdf >/dev/null
fi
stamped="$work/asymptote-stamped.pdf"
if [ ! -s "$stamped" ]; then
    "$bench" --write-stamp "$work/stamp.pdf"
    # Pages 3, 50 and 120 get the stamp; the rest stay as they are.
    qpdf "$manual" --overlay "$work/stamp.pdf" --to=3,50,120 --from=1,1,1 -- "$stamped"
fi
echo "$(pdfinfo "$manual" | grep Pages) in $manual; nproc $(nproc); $(uptime)"
for dpi in "${@:-150 300}"; do
    for d in $dpi; do
        "$bench" --first "$manual" --second "$stamped" --dpi "$d"
    done
done
