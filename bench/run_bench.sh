#!/usr/bin/env bash
# Times lumora2pdf against img2pdf, ImageMagick and plain `cat` of the inputs,
# all in one run on the same machine, and prints the medians, their ratios and
# the peak memory of each command. Run by hand from the repository root after
# a release build:
#
#   bash scripts/build.sh build && bash bench/run_bench.sh
#
# Environment: LUMORA2PDF (default build/bin/lumora2pdf), BENCH_DIR (default
# /tmp/lumora-bench; the corpus is kept there and reused), RUNS (default 5),
# BASELINE (another lumora2pdf, say an older build, measured in the same run
# on the PNG and TIFF cases so that before and after compare fairly),
# NO_JPEG=1 (only the PNG and TIFF cases, without making the photographs).
# Needs apt-get rights to install img2pdf, imagemagick and time when missing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/magick_policy.sh"
lumora=${LUMORA2PDF:-$root/build/bin/lumora2pdf}
work=${BENCH_DIR:-/tmp/lumora-bench}
runs=${RUNS:-5}
im=/usr/bin/convert-im6.q16 # ImageMagick itself, whatever `convert` is first on PATH

[ -x "$lumora" ] || { echo "no $lumora: build it first" >&2; exit 1; }

need=()
[ -z "${NO_JPEG:-}" ] && ! command -v img2pdf >/dev/null && need+=(img2pdf)
[ -x "$im" ] || need+=(imagemagick)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
    echo "installing ${need[*]}"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null
fi

mkdir -p "$work"
cd "$work"

MakeMagickWrapper "$work" "$im" 4GiB 8GiB

# --- corpus -------------------------------------------------------------
# A corpus made by an older form of this script is made again.
corpus_form=2
if [ "$(cat corpus-form 2>/dev/null)" != "$corpus_form" ]; then
    rm -rf png tif
    echo "$corpus_form" > corpus-form
fi
# Photographs: fractal landscapes with grain, 3000 x 2000, quality 90, so the
# JPEGs are of the size and entropy of camera pictures.
mkdir -p jpg png tif
for i in $(seq -w 1 40); do
    [ -n "${NO_JPEG:-}" ] && break
    f=jpg/photo_$i.jpg
    [ -s "$f" ] && continue
    "$im" -seed "$i" -size 750x500 plasma:fractal -resize 3000x2000! \
        -attenuate 0.4 +noise Gaussian -quality 90 "$f"
done
# Screenshots and drawings: smooth areas, shapes and text, 1600 x 1200, 8-bit
# RGB without alpha as screenshots are saved (ImageMagick would otherwise
# write 16-bit RGBA, which no PDF writer can take as it is).
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
for i in $(seq -w 1 20); do
    f=png/shot_$i.png
    [ -s "$f" ] && continue
    "$im" -seed "$((100 + 10#$i))" -size 400x300 plasma:fractal -resize 1600x1200! -blur 0x3 \
        -fill white -draw "rectangle 100,100 900,700" -fill black -font "$font" -pointsize 36 \
        -draw "text 140,180 'Quarterly report page $i'" -draw "line 100,750 1500,1100" \
        -alpha off -depth 8 "PNG24:$f"
done
[ -s tif/scans.tif ] ||
    "$im" png/shot_0[1-9].png png/shot_10.png -alpha off -depth 8 -compress lzw tif/scans.tif
# Many frames: animations of 10, 100 and 1,000 frames of 64 x 64 (each
# frame its own noise over a plasma), and TIFFs of 10 to 10,000 one-pixel pages.
mkdir -p frames
for n in 10 100 1000; do
    f=frames/anim_$n.gif
    [ -s "$f" ] || "$im" -seed 5 -size 64x64 plasma:fractal -duplicate $((n - 1)) \
        -attenuate 0.3 +noise Uniform -colors 64 "$f"
done
for n in 10 100 1000 10000; do
    f=frames/pages_$n.tif
    [ -s "$f" ] || "$im" -size 1x1 xc:gray -duplicate $((n - 1)) -compress none "$f"
done

# --- measurement ----------------------------------------------------------
# Commands compared with each other are measured as a group, in turn (A B C
# A B C ...), so that a machine whose load changes during the run slows all
# of them alike and their ratios hold.
#
# add NAME COMMAND...: puts a command into the next group.
# run_group: RUNS runs of every command of the group; records for each its
# median wall time, its median CPU time (user + system, seconds; steadier
# than wall time on a shared machine) and the largest peak resident set of
# its runs (MiB), and prints them.
declare -A COMMAND MEDIAN CPU PEAK SIZE WALLS CPUS
group=()
add() {
    local name=$1
    shift
    COMMAND[$name]=$(printf '%q ' "$@")
    group+=("$name")
}
once() {
    local name=$1
    rm -f out.pdf out.bin
    local start end
    start=$(date +%s.%N)
    eval "/usr/bin/time -f '%M %U %S' -o rss.txt ${COMMAND[$name]}" >/dev/null 2>err.txt || {
        echo "$name failed:" >&2
        cat err.txt >&2
        exit 1
    }
    end=$(date +%s.%N)
    local kb user sys
    read -r kb user sys < <(tail -1 rss.txt)
    WALLS[$name]+="$(echo "$end - $start" | bc -l) "
    CPUS[$name]+="$(echo "$user + $sys" | bc -l) "
    [ "$kb" -gt "${PEAK[$name]:-0}" ] && PEAK[$name]=$kb
    local out
    for out in out.pdf out.bin; do
        if [ -e "$out" ]; then SIZE[$name]=$(du -h "$out" | cut -f1); fi
    done
}
median() {
    printf '%s\n' $1 | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}
run_group() {
    local name
    for _ in $(seq "$runs"); do
        for name in "${group[@]}"; do
            once "$name"
        done
    done
    for name in "${group[@]}"; do
        MEDIAN[$name]=$(median "${WALLS[$name]}")
        CPU[$name]=$(median "${CPUS[$name]}")
        PEAK[$name]=$((${PEAK[$name]} / 1024))
        printf '  %-18s wall %8.3f s  cpu %8.3f s  peak %5d MiB  output %s\n' "$name" \
            "${MEDIAN[$name]}" "${CPU[$name]}" "${PEAK[$name]}" "${SIZE[$name]}"
    done
    group=()
}
# ratio A B: wall and CPU time of A over those of B.
ratio() {
    printf 'wall %5.2f  cpu %5.2f' "$(echo "${MEDIAN[$1]} / ${MEDIAN[$2]}" | bc -l)" \
        "$(echo "${CPU[$1]} / (${CPU[$2]} + 0.0001)" | bc -l)"
}

shopt -s nullglob
jpgs=(jpg/*.jpg)
pngs=(png/*.png)
echo "corpus: ${#jpgs[@]} JPEG $(du -sh jpg | cut -f1), ${#pngs[@]} PNG $(du -sh png | cut -f1)," \
    "TIFF of $(/usr/bin/identify-im6.q16 tif/scans.tif | wc -l) pages $(du -sh tif | cut -f1);" \
    "$runs runs each; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

if [ -z "${NO_JPEG:-}" ]; then
    echo "JPEG photos to one PDF, DCT"
    add cat-jpg sh -c 'cat "$@" > out.bin' sh "${jpgs[@]}"
    add lumora-jpg-dct "$lumora" -o out.pdf --compression dct "${jpgs[@]}"
    add img2pdf-jpg img2pdf -o out.pdf "${jpgs[@]}"
    add lumora-jpg-10 "$lumora" -o out.pdf --compression dct "${jpgs[@]:0:10}"
    add lumora-jpg-layout "$lumora" -o out.pdf --compression dct --per-page 4 \
        --orientation auto --margin 10 --align center "${jpgs[@]}"
    run_group
fi

echo "PNG to one PDF, Flate"
# The PNGs go in unchanged, so the whole run is a checked copy.
add cat-png sh -c 'cat "$@" > out.bin' sh "${pngs[@]}"
add lumora-png-flate "$lumora" -o out.pdf --compression flate "${pngs[@]}"
add magick-png-flate "$magick" "${pngs[@]}" -compress zip out.pdf
add lumora-png-5-flate "$lumora" -o out.pdf --compression flate "${pngs[@]:0:5}"
run_group
for c in lzw none; do
    echo "PNG to one PDF, $c"
    add lumora-png-$c "$lumora" -o out.pdf --compression $c "${pngs[@]}"
    if [ -n "${BASELINE:-}" ]; then
        add base-png-$c "$BASELINE" -o out.pdf --compression $c "${pngs[@]}"
    fi
    add magick-png-$c "$magick" "${pngs[@]}" -compress $c out.pdf
    add lumora-png-5-$c "$lumora" -o out.pdf --compression $c "${pngs[@]:0:5}"
    run_group
done

for c in lzw none; do
    echo "multi-page TIFF to one PDF, $c"
    add lumora-tif-$c "$lumora" -o out.pdf --compression $c tif/scans.tif
    if [ -n "${BASELINE:-}" ]; then
        add base-tif-$c "$BASELINE" -o out.pdf --compression $c tif/scans.tif
    fi
    add magick-tif-$c "$magick" tif/scans.tif -compress $c out.pdf
    run_group
done
echo "multi-page TIFF to one PDF, Flate"
add lumora-tif-flate "$lumora" -o out.pdf --compression flate tif/scans.tif
add magick-tif-flate "$magick" tif/scans.tif -compress zip out.pdf
run_group

echo "many frames to one PDF, LZW: time per frame"
frames=(frames/anim_*.gif frames/pages_*.tif)
for f in "${frames[@]}"; do
    add "$(basename "$f")" "$lumora" -o out.pdf --compression lzw "$f"
done
run_group

echo
echo "ratios (medians of this run)"
if [ -z "${NO_JPEG:-}" ]; then
    echo "  lumora DCT / cat                $(ratio lumora-jpg-dct cat-jpg)   (target <= 1.5)"
    echo "  img2pdf / lumora DCT            $(ratio img2pdf-jpg lumora-jpg-dct)   (target >= 2)"
    echo "  lumora 4 per page / default     $(ratio lumora-jpg-layout lumora-jpg-dct)   (target <= 1.05)"
fi
echo "  lumora Flate PNG / cat          $(ratio lumora-png-flate cat-png)   (target wall <= 2)"
echo "  ImageMagick / lumora Flate PNG  $(ratio magick-png-flate lumora-png-flate)"
echo "  ImageMagick / lumora Flate TIFF $(ratio magick-tif-flate lumora-tif-flate)"
for c in lzw none; do
    echo "  ImageMagick / lumora PNG $c    $(ratio magick-png-$c lumora-png-$c)   (target wall >= 8, cpu >= 5)"
    echo "  ImageMagick / lumora TIFF $c   $(ratio magick-tif-$c lumora-tif-$c)   (target wall >= 8, cpu >= 5)"
    if [ -n "${BASELINE:-}" ]; then
        echo "  baseline / lumora PNG $c       $(ratio base-png-$c lumora-png-$c)"
        echo "  baseline / lumora TIFF $c      $(ratio base-tif-$c lumora-tif-$c)"
    fi
done
for f in "${frames[@]}"; do
    name=$(basename "$f")
    n=${name//[^0-9]/}
    printf '  %-18s %8.3f ms per frame\n' "$name" "$(echo "${MEDIAN[$name]} * 1000 / $n" | bc -l)"
done
echo "peak memory against the number of pages (MiB, lumora2pdf):"
if [ -z "${NO_JPEG:-}" ]; then
    echo "  JPEG DCT 10 pages ${PEAK[lumora-jpg-10]}, ${#jpgs[@]} pages ${PEAK[lumora-jpg-dct]}"
fi
for c in flate lzw none; do
    echo "  PNG $c 5 pages ${PEAK[lumora-png-5-$c]}, ${#pngs[@]} pages ${PEAK[lumora-png-$c]}"
done
