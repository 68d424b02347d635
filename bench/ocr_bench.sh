#!/usr/bin/env bash
# Searchable PDFs: lumora2pdf --ocr against img2pdf piped into ocrmypdf, on
# 10 text pages "scanned" at 300 dpi (A4, 2480 x 3508, gray JPEG), the same
# language (eng) and both cores for each. Medians of RUNS runs (default 3),
# the peak resident set, and how many of ocrmypdf's words (pdftotext, page by
# page, in order) our text layer gives too. Run by hand from the repository
# root after a release build:
#
#   bash scripts/build.sh build && bash bench/ocr_bench.sh
#
# Environment: LUMORA2PDF (default build/bin/lumora2pdf), BENCH_DIR (default
# /tmp/lumora-ocr-bench; the pages are kept there and reused), RUNS.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/magick_policy.sh"
lumora=${LUMORA2PDF:-$root/build/bin/lumora2pdf}
work=${BENCH_DIR:-/tmp/lumora-ocr-bench}
runs=${RUNS:-3}
im=/usr/bin/convert-im6.q16
[ -x "$lumora" ] || { echo "no $lumora: build it first" >&2; exit 1; }
for tool in img2pdf ocrmypdf pdftotext; do
    command -v $tool >/dev/null || { echo "no $tool: apt-get install $tool" >&2; exit 1; }
done
mkdir -p "$work/pages"
cd "$work"
MakeMagickWrapper "$work" "$im" 4GiB 8GiB

# Ten pages of set text: lines of common words in 11-point DejaVu Sans at
# 300 dpi, a little scanner noise, coded as gray JPEGs at quality 85.
if [ ! -s pages/page_10.jpg ]; then
    for n in $(seq -w 1 10); do
        text=$(python3 - "$n" <<'PY'
import random, sys
words = ("the of and to in is that for it as was with be by on not he this are or his from "
         "at which but have an they you were her she there been one all we their has would "
         "when if so no will more other its time only new some could these two may first "
         "then do any like my now over such our man me even most made after also did many "
         "before must through back years where much your way well down should because each "
         "just those people how too little state good very make world still own see men work "
         "long get here between both life being under never day same another know while last "
         "might us great old year off come since against go came right used take three house "
         "number paper account invoice receipt total amount payment date customer address "
         "order delivery service report meeting office letter document archive").split()
rng = random.Random(int(sys.argv[1]))
lines = []
for _ in range(52):
    line = " ".join(rng.choice(words) for _ in range(rng.randint(9, 12)))
    lines.append(line[0].upper() + line[1:] + ".")
print("\n".join(lines))
PY
)
        "$magick" -size 2480x3508 xc:white -font DejaVu-Sans -density 300 -pointsize 11 \
            -fill black -annotate +240+300 "$text" -colorspace Gray -attenuate 0.3 \
            +noise Gaussian -quality 85 "pages/page_$n.jpg"
    done
fi
pages=(pages/page_*.jpg)

declare -A MEDIAN PEAK
measure() {
    local name=$1
    shift
    local times=() peak=0
    for _ in $(seq "$runs"); do
        rm -f "$name.pdf"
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
    printf '  %-18s wall %8.2f s  peak %6d MiB\n' "$name" "${MEDIAN[$name]}" "${PEAK[$name]}"
}

# The peer: one PDF of the JPEGs as they are, then ocrmypdf over it with two
# jobs; its plain PDF output matches ours, its default (PDF/A) ours with --pdfa.
# /usr/bin/time measures the shell, and so both steps of the pipe.
export img2pdf_pages="${pages[*]}"
peer() { img2pdf $img2pdf_pages | ocrmypdf -q -l eng --jobs 2 "$@" - "$out"; }
export -f peer

echo "${#pages[@]} pages of text, 2480 x 3508 at 300 dpi; $runs runs each"
measure lumora "$lumora" -q -o lumora.pdf --ocr eng "${pages[@]}"
measure ocrmypdf bash -c 'out=ocrmypdf.pdf peer --output-type pdf'
# Tesseract's own OpenMP teams cost the peer too; with them held to one
# thread (ocrmypdf's jobs still on both cores) it is at its fastest.
measure ocrmypdf-omp1 env OMP_THREAD_LIMIT=1 bash -c 'out=ocrmypdf-omp1.pdf peer --output-type pdf'
measure lumora-pdfa "$lumora" -q -o lumora-pdfa.pdf --pdfa --ocr eng "${pages[@]}"
measure ocrmypdf-pdfa bash -c 'out=ocrmypdf-pdfa.pdf peer --output-type pdfa'
echo "wall time ratios:"
printf '  lumora / ocrmypdf            %5.2f\n' "$(echo "${MEDIAN[lumora]} / ${MEDIAN[ocrmypdf]}" | bc -l)"
printf '  lumora-pdfa / ocrmypdf-pdfa  %5.2f\n' \
    "$(echo "${MEDIAN[lumora-pdfa]} / ${MEDIAN[ocrmypdf-pdfa]}" | bc -l)"
printf '  lumora / ocrmypdf-omp1       %5.2f\n' \
    "$(echo "${MEDIAN[lumora]} / ${MEDIAN[ocrmypdf-omp1]}" | bc -l)"

# Word agreement: each page's words in reading order, matched in order.
python3 - lumora.pdf ocrmypdf.pdf "${#pages[@]}" <<'PY'
import difflib, subprocess, sys
ours, peer, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
def words(pdf, page):
    out = subprocess.run(["pdftotext", "-f", str(page), "-l", str(page), pdf, "-"],
                         capture_output=True, text=True, check=True).stdout
    return out.split()
matched = total = ours_total = 0
for page in range(1, count + 1):
    a, b = words(ours, page), words(peer, page)
    m = difflib.SequenceMatcher(None, a, b, autojunk=False)
    matched += sum(block.size for block in m.get_matching_blocks())
    total += len(b)
    ours_total += len(a)
print(f"word agreement: {matched} of ocrmypdf's {total} words ({100.0 * matched / total:.2f} %); "
      f"ours gives {ours_total}")
PY
