#!/usr/bin/env bash
# Times the two paths where a file's own bytes go into the PDF: 40 phone-sized
# JPEG photos (about 60 MB) under dct, and 20 large PNG photos (about 190 MB)
# under flate, each against `cat` of the same files into one file, in the same
# run (A and B in turn, medians: bench/in_turn.py). Run by hand from the
# repository root after a release build:
#
#   bash scripts/build.sh build && bash bench/passthrough_bench.sh
#
# Environment: LUMORA2PDF (default build/bin/lumora2pdf), BASELINE (another
# lumora2pdf, say an older build, timed in the same run), BENCH_DIR (default
# /tmp/lumora-passthrough-bench; the pictures are made once and reused), RUNS
# (default 20). Needs python3 and ImageMagick.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
lumora=${LUMORA2PDF:-$root/build/bin/lumora2pdf}
baseline=${BASELINE:-}
work=${BENCH_DIR:-/tmp/lumora-passthrough-bench}
runs=${RUNS:-20}
im=/usr/bin/convert-im6.q16 # ImageMagick itself, whatever `convert` is first on PATH
[ -x "$lumora" ] || { echo "no $lumora: build it first" >&2; exit 1; }
mkdir -p "$work/jpeg" "$work/png"
cd "$work"

# A few photo-like scenes (fractal landscape with grain), each shifted and
# tinted per copy so that no two files are alike.
scene() { # seed width height out
    [ -s "$4" ] || "$im" -seed "$1" -size $(($2 / 4))x$(($3 / 4)) plasma:fractal \
        -resize "$2x$3!" -attenuate 0.5 +noise Gaussian "$4"
}
if [ ! -s jpeg/photo_40.jpg ]; then
    for s in 1 2 3 4; do scene "$s" 4000 3000 "scene_$s.miff"; done
    for i in $(seq -w 1 40); do
        "$im" "scene_$((10#$i % 4 + 1)).miff" -roll "+$((10#$i * 37))+$((10#$i * 23))" \
            -modulate 100,$((90 + 10#$i % 20)) -sampling-factor 2x2 -quality 72 \
            "jpeg/photo_$i.jpg"
    done
fi
if [ ! -s png/photo_20.png ]; then
    for s in 5 6; do scene "$s" 2600 2000 "scene_$s.miff"; done
    for i in $(seq -w 1 20); do
        "$im" "scene_$((10#$i % 2 + 5)).miff" -roll "+$((10#$i * 53))+$((10#$i * 31))" \
            -modulate 100,$((90 + 10#$i % 20)) -crop 2400x1850+0+0 +repage -depth 8 \
            -define png:color-type=2 "png/photo_$i.png"
    done
fi
echo "JPEG: $(ls jpeg | wc -l) files, $(du -sm jpeg | cut -f1) MB;" \
    "PNG: $(ls png | wc -l) files, $(du -sm png | cut -f1) MB"

# Each run writes a new file, cat's as ours: the last run's output is removed
# before it, outside the timing (a PDF that replaces one is flushed to the
# disk first, which cat does not do, and the default, a new name beside a
# taken one, would leave a PDF behind for every run). The commands run in
# turn, so a drift in the machine's speed falls on all alike.
case_of() { # compression folder
    local args=(--runs "$runs" --prepare "rm -f out.bin out.pdf"
        cat "cat $2/* > out.bin"
        lumora2pdf "$lumora -q --compression $1 -o out.pdf $2/*")
    [ -n "$baseline" ] &&
        args+=(baseline "$baseline -q --compression $1 -o out.pdf $2/*")
    echo "== $2 under $1"
    python3 "$root/bench/in_turn.py" "${args[@]}"
}
case_of dct jpeg
case_of flate png
rm -f out.bin out.pdf
