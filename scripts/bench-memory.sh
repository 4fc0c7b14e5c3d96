#!/usr/bin/env bash
# The memory of a batch run that enlarges: kelvara-bench batch at PERCENT (default 1000) on the
# photos of DIR, on as many threads as the machine has cores and on one, each with the
# machine's load before it. Each prints its peak resident memory (peak-mb), the process's own
# before the run began (baseline-mb), the run's budget (budget-mb), the most files it held at
# once and what they held by its estimate, and the files it wrote and refused (those too large
# to make are named on standard error with the reason).
# Usage: scripts/bench-memory.sh DIR [PERCENT]   (scripts/bench-photos.sh DIR gathers photos)
set -euo pipefail
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: $0 DIR [PERCENT]" >&2; exit 2; }
input=$(cd "$1" && pwd)
percent="${2:-1000}"
scripts/build.sh >/dev/null
cmake --build build --target kelvara-bench >/dev/null

for threads in "$(nproc)" 1; do
    echo "== $percent % with --threads $threads, load before $(cut -d' ' -f1 /proc/loadavg)"
    build/tools/kelvara-bench batch "$input" --percent "$percent" --threads "$threads" 2>/dev/null
done
