#!/usr/bin/env bash
# The memory of a batch run that enlarges: kelvara-bench batch at PERCENT (default 1000) on the
# photos of DIR, on as many threads as the machine has cores and on one, each with the
# machine's load before it. Each prints its peak resident memory (peak-mb), the process's own
# before the run began (baseline-mb), the run's budget (budget-mb), the most files it held at
# once and what they held by its estimate, and the files it wrote and refused (those too large
# to make are named on standard error with the reason).
# Usage: scripts/bench-memory.sh DIR [PERCENT]   (scripts/bench-photos.sh DIR gathers photos)
#
# With --odd, the memory over odd but decodable files beside their plain twins: COUNT (default
# 6) pictures of SIDE x SIDE (default 8000) of each kind written into OUT by kelvara-bench
# oddfiles (a stray byte before a JPEG's frame, a JPEG written one scan per component, a GIF
# with a stray byte before its image and a 16 x 16 screen, a TIFF stored turned under
# orientation 6, a BMP without its file header), then three runs at PERCENT (default 50) on
# every core over each folder: one line per folder with the highest peak of its runs (which
# files meet at their peak varies from run to run), the estimate and the files held at once in
# that run, what it wrote, and the odd folder's peak against its plain twin's.
# Usage: scripts/bench-memory.sh --odd OUT [COUNT] [SIDE] [PERCENT]
set -euo pipefail
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
usage() {
    echo "usage: $0 DIR [PERCENT]" >&2
    echo "       $0 --odd OUT [COUNT] [SIDE] [PERCENT]" >&2
    exit 2
}
[ $# -ge 1 ] || usage

if [ "$1" = "--odd" ]; then
    [ $# -ge 2 ] || usage
    mkdir -p "$2"
    out=$(cd "$2" && pwd)
    count="${3:-6}"
    side="${4:-8000}"
    percent="${5:-50}"
else
    input=$(cd "$1" && pwd)
    percent="${2:-1000}"
fi
scripts/build.sh >/dev/null
cmake --build build --target kelvara-bench >/dev/null

if [ "$1" != "--odd" ]; then
    for threads in "$(nproc)" 1; do
        echo "== $percent % with --threads $threads, load before $(cut -d' ' -f1 /proc/loadavg)"
        build/tools/kelvara-bench batch "$input" --percent "$percent" --threads "$threads" 2>/dev/null
    done
    exit 0
fi

build/tools/kelvara-bench oddfiles "$out" --side "$side" --count "$count"
echo "== $count pictures of $side x $side each, $percent % on $(nproc) threads"
printf '%-12s %8s %12s %6s %8s %9s\n' folder peak-mb estimate-mb files written vs-plain
declare -A plainPeak
for folder in jpeg-plain jpeg-stray jpeg-scans gif-plain gif-stray tiff-plain tiff-turned bmp-plain bmp-bare; do
    result=""
    peak=""
    for run in 1 2 3; do
        this=$(build/tools/kelvara-bench batch "$out/$folder" --percent "$percent" --threads "$(nproc)" 2>&1) || true
        thisPeak=$(awk '$1 == "peak-mb" { print $2 }' <<<"$this")
        if [ -z "$thisPeak" ]; then
            echo "$folder: the run failed" >&2
            echo "$this" >&2
            continue 2
        fi
        if [ -z "$peak" ] || [ "$thisPeak" -gt "$peak" ]; then
            peak=$thisPeak
            result=$this
        fi
    done
    field() { awk -v name="$1" '$1 == name { print $2 }' <<<"$result"; }
    twin="${folder%%-*}-plain"
    [ "$folder" = "$twin" ] && plainPeak[$twin]=$peak
    ratio=$(awk -v odd="$peak" -v plain="${plainPeak[$twin]:-0}" \
        'BEGIN { if (plain > 0) printf "%+.1f %%", (odd / plain - 1) * 100; else print "-" }')
    printf '%-12s %8s %12s %6s %8s %9s\n' "$folder" "$peak" "$(field peak-estimate-mb)" "$(field peak-files)" \
        "$(field written)" "$ratio"
done
