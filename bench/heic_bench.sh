#!/usr/bin/env bash
# Times lumora2pdf on 20 HEIC photos of 12 MP (4000 x 3000) to one PDF against
# ImageMagick reading them through its own HEIC delegate, and against
# heif-convert to PNG followed by lumora2pdf on the PNGs. Medians of RUNS runs
# (default 3) and the largest peak resident set. Run by hand from the
# repository root after a release build:
#
#   bash scripts/build.sh build && bash bench/heic_bench.sh
#
# Environment: LUMORA2PDF (default build/bin/lumora2pdf), BENCH_DIR (default
# /tmp/lumora-heic-bench; the photos are kept there and reused), RUNS.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/magick_policy.sh"
lumora=${LUMORA2PDF:-$root/build/bin/lumora2pdf}
work=${BENCH_DIR:-/tmp/lumora-heic-bench}
runs=${RUNS:-3}
im=/usr/bin/convert-im6.q16
[ -x "$lumora" ] || { echo "no $lumora: build it first" >&2; exit 1; }
mkdir -p "$work/heic"
cd "$work"

MakeMagickWrapper "$work" "$im" 8GiB 16GiB

# One photo-like picture (fractal landscape with grain) coded once at quality
# 80 and copied: each copy costs the same to decode.
if [ ! -s heic/photo_01.heic ]; then
    "$im" -seed 7 -size 1000x750 plasma:fractal -resize 4000x3000! -attenuate 0.4 \
        +noise Gaussian photo.png
    heif-enc -q 80 photo.png -o heic/photo_01.heic
    for i in $(seq -w 2 20); do cp heic/photo_01.heic "heic/photo_$i.heic"; done
fi

declare -A MEDIAN PEAK
measure() {
    local name=$1
    shift
    local times=() peak=0
    for _ in $(seq "$runs"); do
        rm -rf out.pdf png
        local start end kb
        start=$(date +%s.%N)
        /usr/bin/time -f "%M" -o rss.txt "$@" >/dev/null 2>err.txt || {
            echo "$name failed:" >&2
            tail -5 err.txt >&2
            return 1
        }
        end=$(date +%s.%N)
        times+=("$(echo "$end - $start" | bc -l)")
        kb=$(tail -1 rss.txt)
        [ "$kb" -gt "$peak" ] && peak=$kb
    done
    MEDIAN[$name]=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    PEAK[$name]=$((peak / 1024))
    printf '  %-22s wall %8.2f s  peak %6d MiB\n' "$name" "${MEDIAN[$name]}" "${PEAK[$name]}"
}

# heif-convert to PNG, then our PNG path; the peak is the larger of the two steps.
convert_then_lumora() {
    mkdir -p png
    for f in heic/*.heic; do
        heif-convert "$f" "png/$(basename "${f%.heic}").png" >/dev/null
    done
    "$lumora" -q -o out.pdf --compression dct png/*.png
}
export -f convert_then_lumora
export lumora

heics=(heic/*.heic)
echo "${#heics[@]} HEIC photos, $(du -sh heic | cut -f1); $runs runs each"
measure lumora-dct "$lumora" -q -o out.pdf --compression dct "${heics[@]}"
measure lumora-lzw "$lumora" -q -o out.pdf --compression lzw "${heics[@]}"
if "$magick" heic/photo_01.heic -resize 10x10 info: >/dev/null 2>&1; then
    measure magick-jpeg "$magick" "${heics[@]}" -compress jpeg out.pdf
else
    echo "  ImageMagick cannot read HEIC here"
fi
measure heif-convert+lumora bash -c convert_then_lumora
echo "ratios (wall time over lumora DCT):"
for n in "${!MEDIAN[@]}"; do
    printf '  %-22s %5.2f\n' "$n" "$(echo "${MEDIAN[$n]} / ${MEDIAN[lumora-dct]}" | bc -l)"
done
