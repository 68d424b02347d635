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
lumora=${LUMORA2PDF:-$root/build/bin/lumora2pdf}
work=${BENCH_DIR:-/tmp/lumora-bench}
runs=${RUNS:-5}
im=/usr/bin/convert-im6.q16 # ImageMagick itself, whatever `convert` is first on PATH

[ -x "$lumora" ] || { echo "no $lumora: build it first" >&2; exit 1; }

need=()
command -v img2pdf >/dev/null || need+=(img2pdf)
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

# ImageMagick refuses to write PDF under Debian's policy. A relaxed policy for
# the benchmark only: bound over the system file inside a private mount
# namespace when we may (ImageMagick 6 reads /etc's policy after any other, so
# its "none" for PDF would win), else through MAGICK_CONFIGURE_PATH. /etc is
# never changed.
mkdir -p magick
cat > magick/policy.xml <<'EOF'
<policymap>
  <policy domain="coder" rights="read|write" pattern="PDF" />
  <policy domain="resource" name="memory" value="4GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="area" value="1GP"/>
  <policy domain="resource" name="disk" value="16GiB"/>
</policymap>
EOF
system_policy=$(ls /etc/ImageMagick-6/policy.xml 2>/dev/null || true)
magick=$work/magick/convert.sh
if [ -n "$system_policy" ] && unshare -m true 2>/dev/null; then
    printf '%s\n' '#!/bin/sh' \
        "exec unshare -m sh -c 'mount --bind \"\$0\" \"\$1\" && shift 1 && exec \"\$@\"' \\" \
        "    '$work/magick/policy.xml' '$system_policy' '$im' \"\$@\"" > "$magick"
else
    printf '%s\n' '#!/bin/sh' \
        "MAGICK_CONFIGURE_PATH='$work/magick' exec '$im' \"\$@\"" > "$magick"
fi
chmod +x "$magick"

# --- corpus -------------------------------------------------------------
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
# Screenshots and drawings: smooth areas, shapes and text, 1600 x 1200.
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
for i in $(seq -w 1 20); do
    f=png/shot_$i.png
    [ -s "$f" ] && continue
    "$im" -seed "$((100 + 10#$i))" -size 400x300 plasma:fractal -resize 1600x1200! -blur 0x3 \
        -fill white -draw "rectangle 100,100 900,700" -fill black -font "$font" -pointsize 36 \
        -draw "text 140,180 'Quarterly report page $i'" -draw "line 100,750 1500,1100" \
        "$f"
done
[ -s tif/scans.tif ] || "$im" png/shot_0[1-9].png png/shot_10.png -compress lzw tif/scans.tif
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
# measure NAME COMMAND...: RUNS runs; records the median wall time and the
# median CPU time (user + system, seconds; steadier than wall time on a
# shared machine) and the largest peak resident set of the runs (MiB).
declare -A MEDIAN CPU PEAK
measure() {
    local name=$1
    shift
    local times=() cpus=() peak=0
    for _ in $(seq "$runs"); do
        rm -f out.pdf out.bin
        local start end
        start=$(date +%s.%N)
        /usr/bin/time -f "%M %U %S" -o rss.txt "$@" >/dev/null 2>err.txt || {
            echo "$name failed:" >&2
            cat err.txt >&2
            return 1
        }
        end=$(date +%s.%N)
        times+=("$(echo "$end - $start" | bc -l)")
        local kb user sys
        read -r kb user sys < <(tail -1 rss.txt)
        cpus+=("$(echo "$user + $sys" | bc -l)")
        [ "$kb" -gt "$peak" ] && peak=$kb
    done
    MEDIAN[$name]=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    CPU[$name]=$(printf '%s\n' "${cpus[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    PEAK[$name]=$((peak / 1024))
    printf '  %-18s wall %8.3f s  cpu %8.3f s  peak %5d MiB  output %s\n' "$name" \
        "${MEDIAN[$name]}" "${CPU[$name]}" "${PEAK[$name]}" \
        "$(du -h out.pdf out.bin 2>/dev/null | awk '{print $1}' | head -1)"
}
# ratio A B: wall and CPU time of A over those of B.
ratio() {
    printf 'wall %5.2f  cpu %5.2f' "$(echo "${MEDIAN[$1]} / ${MEDIAN[$2]}" | bc -l)" \
        "$(echo "${CPU[$1]} / (${CPU[$2]} + 0.0001)" | bc -l)"
}

jpgs=(jpg/*.jpg)
pngs=(png/*.png)
echo "corpus: ${#jpgs[@]} JPEG $(du -sh jpg | cut -f1), ${#pngs[@]} PNG $(du -sh png | cut -f1)," \
    "TIFF of $(/usr/bin/identify-im6.q16 tif/scans.tif | wc -l) pages $(du -sh tif | cut -f1); $runs runs each"

if [ -z "${NO_JPEG:-}" ]; then
echo "JPEG photos to one PDF, DCT"
measure cat-jpg sh -c 'cat "$@" > out.bin' sh "${jpgs[@]}"
measure lumora-jpg-dct "$lumora" -o out.pdf --compression dct "${jpgs[@]}"
measure img2pdf-jpg img2pdf -o out.pdf "${jpgs[@]}"
fi

echo "PNG to one PDF"
# Flate: the PNGs go in unchanged, so the whole run is a checked copy.
measure cat-png sh -c 'cat "$@" > out.bin' sh "${pngs[@]}"
measure lumora-png-flate "$lumora" -o out.pdf --compression flate "${pngs[@]}"
measure magick-png-flate "$magick" "${pngs[@]}" -compress zip out.pdf
for c in lzw none; do
    measure lumora-png-$c "$lumora" -o out.pdf --compression $c "${pngs[@]}"
    [ -n "${BASELINE:-}" ] && measure base-png-$c "$BASELINE" -o out.pdf --compression $c "${pngs[@]}"
    measure magick-png-$c "$magick" "${pngs[@]}" -compress $c out.pdf
done

echo "multi-page TIFF to one PDF"
for c in lzw none; do
    measure lumora-tif-$c "$lumora" -o out.pdf --compression $c tif/scans.tif
    [ -n "${BASELINE:-}" ] && measure base-tif-$c "$BASELINE" -o out.pdf --compression $c tif/scans.tif
    measure magick-tif-$c "$magick" tif/scans.tif -compress $c out.pdf
done
measure lumora-tif-flate "$lumora" -o out.pdf --compression flate tif/scans.tif

echo "many frames to one PDF, LZW: time per frame"
for f in frames/anim_*.gif frames/pages_*.tif; do
    name=$(basename "$f")
    measure "$name" "$lumora" -o out.pdf --compression lzw "$f"
done

echo "peak memory against the number of pages (lumora2pdf)"
[ -z "${NO_JPEG:-}" ] && measure lumora-jpg-10 "$lumora" -o out.pdf --compression dct "${jpgs[@]:0:10}"
measure lumora-png-5-flate "$lumora" -o out.pdf --compression flate "${pngs[@]:0:5}"
measure lumora-png-5-lzw "$lumora" -o out.pdf --compression lzw "${pngs[@]:0:5}"

echo
echo "ratios"
if [ -z "${NO_JPEG:-}" ]; then
echo "  lumora DCT / cat             $(ratio lumora-jpg-dct cat-jpg)   (target <= 1.5)"
echo "  img2pdf / lumora DCT         $(ratio img2pdf-jpg lumora-jpg-dct)   (target >= 2)"
fi
echo "  lumora Flate PNG / cat      $(ratio lumora-png-flate cat-png)   (target <= 2)"
echo "  ImageMagick zip / lumora Flate PNG  $(ratio magick-png-flate lumora-png-flate)"
for c in lzw none; do
    echo "  ImageMagick / lumora PNG $c   $(ratio magick-png-$c lumora-png-$c)   (target wall >= 8, cpu >= 5)"
    echo "  ImageMagick / lumora TIFF $c  $(ratio magick-tif-$c lumora-tif-$c)   (target wall >= 8, cpu >= 5)"
    if [ -n "${BASELINE:-}" ]; then
        echo "  baseline / lumora PNG $c      $(ratio base-png-$c lumora-png-$c)"
        echo "  baseline / lumora TIFF $c     $(ratio base-tif-$c lumora-tif-$c)"
    fi
done
for f in frames/anim_*.gif frames/pages_*.tif; do
    name=$(basename "$f")
    n=${name//[^0-9]/}
    printf '  %-18s %8.3f ms per frame\n' "$name" "$(echo "${MEDIAN[$name]} * 1000 / $n" | bc -l)"
done
[ -z "${NO_JPEG:-}" ] && echo "peak memory (MiB): JPEG 10 pages ${PEAK[lumora-jpg-10]}, 40 pages ${PEAK[lumora-jpg-dct]}"
echo "peak memory (MiB): PNG LZW 5 pages ${PEAK[lumora-png-5-lzw]}, 20 pages ${PEAK[lumora-png-lzw]};" \
    "PNG Flate 5 pages ${PEAK[lumora-png-5-flate]}, 20 pages ${PEAK[lumora-png-flate]}"
