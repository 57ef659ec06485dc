#!/usr/bin/env bash
# A new project and a recompare of a real manual against two second
# documents, side by side with pdftoppm rendering the same two documents,
# at 150 and 300 dpi:
#   - stamped: a copy stamped on three pages (overlaid with qpdf), where
#     the same-page proof lets most second pages be copied;
#   - rewritten: the manual written again by ghostscript (pdfwrite), which
#     renders about the same on every page but is structurally equal on
#     none, so nothing can be skipped.
# The manual is the Asymptote manual from Debian's asymptote-doc package
# (196 pages of text, vector figures and a few raster images). Everything
# is made once into build/bench-manual. Needs a build with benchmarks
# (scripts/test.sh makes one).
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
for tool in qpdf:qpdf gs:ghostscript; do
    if ! command -v "${tool%%:*}" >/dev/null; then
        SUDO=""
        [ "$(id -u)" -eq 0 ] || SUDO=sudo
        $SUDO apt-get install -y "${tool#*:}" >/dev/null
    fi
done
stamped="$work/asymptote-stamped.pdf"
if [ ! -s "$stamped" ]; then
    "$bench" --write-stamp "$work/stamp.pdf"
    # Pages 3, 50 and 120 get the stamp; the rest stay as they are.
    qpdf "$manual" --overlay "$work/stamp.pdf" --to=3,50,120 --from=1,1,1 -- "$stamped"
fi
rewritten="$work/asymptote-gs.pdf"
if [ ! -s "$rewritten" ]; then
    gs -q -o "$rewritten" -sDEVICE=pdfwrite "$manual"
fi
echo "$(pdfinfo "$manual" | grep Pages) in $manual; nproc $(nproc)"
for dpi in "${@:-150 300}"; do
    for d in $dpi; do
        for second in "$stamped" "$rewritten"; do
            echo "== $(basename "$second") at $d dpi; $(uptime)"
            "$bench" --first "$manual" --second "$second" --dpi "$d"
        done
    done
done
