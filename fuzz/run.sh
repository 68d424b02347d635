#!/usr/bin/env bash
# run.sh <build-dir> [seconds] [target...]: runs each decoder fuzzer (all when
# none is named) for a while over its seeds and the conformance pictures, one
# after another at low priority. Bombs (-rss_limit_mb) and hangs (-timeout)
# count as findings; every finding lands in fuzz/crashes/<target>/ and is
# replayed by the tests. The growing corpora stay in fuzz/work/, outside git.
set -uo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in "$build"/fuzz_*; do targets+=("${f##*/fuzz_}"); done
fi
corpus=tests/data/corpus
declare -A extra=([png]="$corpus/pngsuite" [pngsource]="$corpus/pngsuite" [jpeg]="$corpus/libjpeg-turbo"
                  [exif]="$corpus/libjpeg-turbo" [tiff]="$corpus/libtiff")
for name in "${targets[@]}"; do
    mkdir -p "fuzz/crashes/$name" "fuzz/work/$name"
    dirs=("fuzz/work/$name")
    [ -d "fuzz/seeds/$name" ] && dirs+=("fuzz/seeds/$name")
    [ -n "${extra[$name]:-}" ] && dirs+=("${extra[$name]}")
    echo "== $name ($seconds s)"
    start=$(date +%s)
    QT_QPA_PLATFORM=offscreen nice -n 19 "$build/fuzz_$name" -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
        -artifact_prefix="fuzz/crashes/$name/" -print_final_stats=1 "${dirs[@]}" \
        > "fuzz/work/$name.log" 2>&1
    echo "   exit $?, $(( $(date +%s) - start )) s," \
        "$(grep -o 'stat::number_of_executed_units: *[0-9]*' "fuzz/work/$name.log" | tail -1)"
    grep -E "^(==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)" \
        "fuzz/work/$name.log" | head -5
done
