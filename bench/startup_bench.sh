#!/usr/bin/env bash
# Start-up: `lumora2pdf --version` and a one-JPEG conversion as whole
# processes, timed in turn (A B A B ...) when a BASELINE is given, with the median wall
# times; and the shared libraries each run maps (a JPEG run should map none of
# the HEIC/AVIF, JPEG XL, JPEG 2000 or WebP codecs). Run by hand from the
# repository root after a build:
#
#   bash bench/startup_bench.sh
#
# Environment: LUMORA2PDF (default build/bin/lumora2pdf), BASELINE (another
# lumora2pdf, say one built from an older commit), RUNS (default 200).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
lumora=${LUMORA2PDF:-$root/build/bin/lumora2pdf}
runs=${RUNS:-200}
[ -x "$lumora" ] || { echo "no $lumora: build it first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
photo=$root/tests/data/corpus/libjpeg-turbo/testorig.jpg
echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

names=(after)
programs=("$lumora")
if [ -n "${BASELINE:-}" ]; then
    names=(before after)
    programs=("$BASELINE" "$lumora")
fi

# The shared libraries a run opens, as the dynamic loader names them.
libraries() {
    LD_DEBUG=files "$@" 2>&1 >/dev/null | sed -n 's/.*file=\([^ ]*\).*generating link map.*/\1/p' |
        sort -u
}
for i in "${!programs[@]}"; do
    p=${programs[$i]}
    echo "== ${names[$i]}: $p"
    echo "--version opens $(libraries "$p" --version | wc -l) shared libraries"
    echo "a one-JPEG run opens: $(libraries "$p" -q -o "$work/one.pdf" "$photo" | tr '\n' ' ')"
done

# Pairs run in turn (A B A B ...), so that a change of the machine's load
# slows both alike; the wall time of each whole process, spawn included, and
# its CPU time (user and system), steadier on a busy machine.
measure() { # label, arguments after the program
    python3 - "$runs" "$1" "${#programs[@]}" "${names[@]}" "${programs[@]}" -- "${@:2}" <<'PY'
import os, statistics, subprocess, sys, time
runs, label, n = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
names, programs = sys.argv[4:4 + n], sys.argv[4 + n:4 + 2 * n]
args = sys.argv[sys.argv.index("--") + 1:]
walls = {name: [] for name in names}
cpus = {name: [] for name in names}
for _ in range(runs):
    for name, program in zip(names, programs):
        start = time.perf_counter()
        child = subprocess.Popen([program] + args, stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        walls[name].append((time.perf_counter() - start) * 1000)
        cpus[name].append((usage.ru_utime + usage.ru_stime) * 1000)
        if status != 0:
            sys.exit(f"{program} failed")
for name in names:
    print(f"{label:10} {name:7} wall median {statistics.median(walls[name]):6.2f} ms "
          f"(min {min(walls[name]):6.2f})  cpu median {statistics.median(cpus[name]):6.2f} ms  "
          f"{len(walls[name])} runs")
PY
}
# One warm-up for each, so the page cache holds the programs and the photo.
for p in "${programs[@]}"; do "$p" --version >/dev/null; done
measure --version --version
measure one-JPEG -q --if-exists overwrite -o "$work/one.pdf" "$photo"
