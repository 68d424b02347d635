#!/usr/bin/env bash
# Peak memory of lumora2pdf on one large TIFF (default 12000 x 12000 RGB of
# noise, 432 MB of pixels) under each compression, and their ratio to no
# compression. Run by hand from the repository root after a build:
#
#   bash scripts/build.sh build && bash bench/flate_memory.sh [side]
#
# Environment: LUMORA2PDF (default build/bin/lumora2pdf), BENCH_DIR (default
# /tmp/lumora-flate-bench; the picture is kept there and reused).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
lumora=${LUMORA2PDF:-$root/build/bin/lumora2pdf}
work=${BENCH_DIR:-/tmp/lumora-flate-bench}
side=${1:-12000}
[ -x "$lumora" ] || { echo "no $lumora: build it first" >&2; exit 1; }
mkdir -p "$work"
cd "$work"
picture=noise-$side.tif
if [ ! -s "$picture" ]; then
    convert-im6.q16 -size "${side}x${side}" xc: +noise Random -depth 8 -compress zip "$picture"
fi
declare -A peak
for compression in none flate dct lzw; do
    rm -rf "out-$compression"
    /usr/bin/time -f "%M %e" -o "time-$compression" \
        "$lumora" -q -d "out-$compression" --compression "$compression" "$picture"
    read -r kb seconds < "time-$compression"
    peak[$compression]=$kb
    printf '%-6s peak %7d MiB  %6.1f s\n' "$compression" $((kb / 1024)) "$seconds"
done
for compression in flate dct lzw; do
    awk -v a="${peak[$compression]}" -v b="${peak[none]}" -v c="$compression" \
        'BEGIN { printf "%s / none: %.2f\n", c, a / b }'
done
