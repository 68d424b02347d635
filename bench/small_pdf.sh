#!/usr/bin/env bash
# Smaller PDFs, side by side in one run: lumora2pdf --max-dpi 150 against
# Ghostscript's /ebook of the img2pdf PDF of the same 20 photos (12 MP JPEGs
# on A4), size, time and PSNR; a 300-dpi text page in 1-bit against
# img2pdf's G4 PDF of it; and the peak memory at 10 and 40 pages. Run by
# hand from the repository root after a release build:
#
#   bash scripts/build.sh build && bash bench/small_pdf.sh
#
# Environment: LUMORA2PDF (default build/bin/lumora2pdf), BENCH_DIR (default
# /tmp/lumora-small-bench; the photos are kept there and reused).
# Needs img2pdf, ghostscript, imagemagick, poppler-utils and time.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/magick_policy.sh"
lumora=${LUMORA2PDF:-$root/build/bin/lumora2pdf}
work=${BENCH_DIR:-/tmp/lumora-small-bench}
im=/usr/bin/convert-im6.q16
[ -x "$lumora" ] || { echo "no $lumora: build it first" >&2; exit 1; }
for tool in img2pdf gs pdftoppm /usr/bin/time "$im"; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
mkdir -p "$work/photos"
cd "$work"
MakeMagickWrapper "$work" "$im" 4GiB 8GiB

# 20 different 4000 x 3000 photo-like JPEGs (a plasma fractal enlarged, with
# sensor-like noise; each its own hue and crop) at quality 90, as phones
# store them.
if [ ! -f photos/photo_20.jpg ]; then
    [ -f base.png ] || "$magick" -size 1100x825 plasma:fractal -blur 0x1 -resize 4400x3300 \
        -attenuate 0.4 +noise Gaussian base.png
    for i in $(seq 1 20); do
        "$magick" base.png -crop 4000x3000+$((i * 17))+$((i * 13)) +repage \
            -modulate 100,110,$((i * 9 % 200)) -quality 90 "photos/photo_$(printf %02d "$i").jpg"
    done
fi

seconds() { # command... -> wall seconds
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
size() { stat -c %s "$1"; }
peak_kb() { # command... -> peak resident set in KB
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
}

# PSNR of each page rendered at 150 dpi against the photo resampled by
# ImageMagick's Lanczos to the drawn size; the picture's box on the page is
# given as WxH+X+Y in pixels at 150 dpi. Prints the mean over the pages.
psnr() { # pdf box
    local pdf=$1 box=$2 total=0 n=0 value
    rm -rf render && mkdir render
    pdftoppm -r 150 -png "$pdf" render/page
    local i=0
    for page in render/page-*.png; do
        i=$((i + 1))
        local photo=photos/photo_$(printf %02d "$i").jpg
        "$magick" "$photo" -filter Lanczos -resize "${box%%+*}!" ref.png
        "$magick" "$page" -crop "$box" +repage cut.png
        value=$(compare -metric PSNR cut.png ref.png null: 2>&1 || true)
        total=$(echo "$total + $value" | bc -l)
        n=$((n + 1))
    done
    printf '%.2f' "$(echo "$total / $n" | bc -l)"
}

echo "== 20 photos, 12 MP, A4"
t_ours=$(seconds "$lumora" -q --if-exists overwrite -o ours.pdf --max-dpi 150 photos/*.jpg)
# The cap keeps the default JPEG quality (92); with the quality Ghostscript's
# /ebook settles for, the size can be set against its size.
t_q60=$(seconds "$lumora" -q --if-exists overwrite -o ours_q60.pdf --max-dpi 150 --quality 60 \
    photos/*.jpg)
t_img2pdf=$(seconds img2pdf --pagesize A4 -o img2pdf.pdf photos/*.jpg)
t_gs=$(seconds gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook \
    -sOutputFile=gs.pdf img2pdf.pdf)
# The same Ghostscript step on our own unreduced PDF, whose pictures sit where
# ours do (top left), so that its PSNR is measured on the same box.
"$lumora" -q --if-exists overwrite -o plain.pdf photos/*.jpg
t_gs_plain=$(seconds gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook \
    -sOutputFile=gs_plain.pdf plain.pdf)
# 4000 x 3000 on 595 x 842 points: 595 x 446 points at the top left (ours),
# 1240 x 929 pixels at 150 dpi.
box=1239x928+0+0
p_ours=$(psnr ours.pdf "$box")
p_q60=$(psnr ours_q60.pdf "$box")
p_gs_plain=$(psnr gs_plain.pdf "$box")
printf '%-40s %12s %10s %8s\n' case bytes seconds PSNR
printf '%-40s %12s %10.2f %8s\n' "lumora2pdf --max-dpi 150" "$(size ours.pdf)" "$t_ours" "$p_ours"
printf '%-40s %12s %10.2f %8s\n' "lumora2pdf --max-dpi 150 --quality 60" "$(size ours_q60.pdf)" "$t_q60" "$p_q60"
printf '%-40s %12s %10.2f %8s\n' "img2pdf (no reduction)" "$(size img2pdf.pdf)" "$t_img2pdf" "-"
printf '%-40s %12s %10.2f %8s\n' "gs /ebook of img2pdf.pdf" "$(size gs.pdf)" "$t_gs" "-"
printf '%-40s %12s %10.2f %8s\n' "gs /ebook of our unreduced PDF" "$(size gs_plain.pdf)" "$t_gs_plain" "$p_gs_plain"
echo "speed: gs /ebook step / lumora2pdf = $(echo "$t_gs / $t_ours" | bc -l | cut -c1-5)"
echo "speed: gs /ebook step / lumora2pdf --quality 60 = $(echo "$t_gs / $t_q60" | bc -l | cut -c1-5)"

echo "== text page, 300 dpi, 1-bit"
"$magick" -size 2480x3508 xc:white -font DejaVu-Sans -pointsize 36 \
    -annotate +150+300 "$(for i in $(seq 1 40); do printf 'Line %02d of a text page with ordinary words and figures 1234567890.\\n' "$i"; done)" \
    -colorspace Gray text.png
"$magick" text.png -threshold 50% -type bilevel text_1bit.png
"$magick" text_1bit.png -compress Group4 text_g4.tif
img2pdf --pagesize A4 -o text_img2pdf.pdf text_g4.tif
"$lumora" -q --if-exists overwrite -o text_ours.pdf --colour bw text.png
printf '%-40s %12s\n' "lumora2pdf --colour bw" "$(size text_ours.pdf)"
# The G4 TIFF itself: its strip goes in as it is.
"$lumora" -q --if-exists overwrite -o text_g4_ours.pdf --colour bw text_g4.tif
printf '%-40s %12s\n' "lumora2pdf --colour bw of the G4 TIFF" "$(size text_g4_ours.pdf)"
printf '%-40s %12s\n' "img2pdf of the G4 TIFF" "$(size text_img2pdf.pdf)"

echo "== peak memory, --max-dpi 150"
ls photos/*.jpg > list10
for i in 1 2 3 4; do ls photos/*.jpg; done > list40
printf '%-40s %12s\n' "10 pages, peak KB" \
    "$(peak_kb "$lumora" -q --if-exists overwrite -o mem.pdf --max-dpi 150 $(head -10 list10))"
printf '%-40s %12s\n' "40 pages, peak KB" \
    "$(peak_kb "$lumora" -q --if-exists overwrite -o mem.pdf --max-dpi 150 $(cat list40))"
