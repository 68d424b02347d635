#!/usr/bin/env bash
# run.sh <build-dir> [seconds-per-fuzzer]: runs every decoder fuzzer for a
# while over its seeds and the conformance pictures; crashes land in
# fuzz/crashes/<name>/ and are kept as regression inputs.
set -uo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=${2:-60}
corpus=tests/data/corpus
declare -A extra=([png]="$corpus/pngsuite" [jpeg]="$corpus/libjpeg-turbo"
                  [tiff]="$corpus/libtiff" [bmp]="$corpus/libjpeg-turbo")
for fuzzer in "$build"/fuzz_*; do
    name=${fuzzer##*/fuzz_}
    mkdir -p "fuzz/crashes/$name" "fuzz/work/$name"
    seeds=()
    [ -d "fuzz/seeds/$name" ] && seeds+=("fuzz/seeds/$name")
    [ -n "${extra[$name]:-}" ] && seeds+=("${extra[$name]}")
    echo "== $name"
    QT_QPA_PLATFORM=offscreen "$fuzzer" -max_total_time="$seconds" -timeout=20 \
        -rss_limit_mb=4096 -malloc_limit_mb=4096 -artifact_prefix="fuzz/crashes/$name/" \
        -print_final_stats=1 "fuzz/work/$name" "${seeds[@]}" 2>&1 | grep -v "wmf_header_read" |
        grep -E "^#[0-9]+.*DONE|stat::number_of_executed_units|ERROR|SUMMARY|Test unit written|==[0-9]+==" | head -20
done
