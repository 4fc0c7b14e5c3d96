#!/usr/bin/env bash
# Workload W1 (decode, resize to 50 %, JPEG quality 75, 100-pixel JPEG thumbnails) on the
# photos of DIR, in one run: Kelvara's batch run on one thread and on as many threads as the
# machine has cores (kelvara-bench batch, the program's own code path), and GraphicsMagick
# doing the same work with OpenMP on. Prints each one's lines, best of REPEATS by time, the
# machine's load before each, and the ratios the targets are about.
# Usage: scripts/bench-batch.sh DIR [REPEATS]   (scripts/bench-photos.sh --small DIR gathers
# more than 100 real photos of 1 to 5 megapixels)
set -euo pipefail
# bc, awk and printf read and write decimals with a point whatever the user's locale says.
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
source scripts/packages.sh
[ $# -ge 1 ] || { echo "usage: $0 DIR [REPEATS]" >&2; exit 2; }
input=$(cd "$1" && pwd)
repeats="${2:-3}"
install_packages graphicsmagick time
scripts/build.sh >/dev/null
cmake --build build --target kelvara-bench >/dev/null

shopt -s nullglob nocaseglob
photos=("$input"/*.jpg "$input"/*.jpeg)
shopt -u nocaseglob
[ ${#photos[@]} -gt 0 ] || { echo "no JPEG photos in $input" >&2; exit 1; }
names=()
for photo in "${photos[@]}"; do names+=("$(basename "$photo")"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)

load() { cut -d' ' -f1 /proc/loadavg; }

# The best of the repeats by seconds: kelvara-bench prints its own lines.
best_kelvara() {
    local threads=$1 best="" lines
    for ((i = 0; i < repeats; i++)); do
        local before
        before=$(load)
        lines=$(build/tools/kelvara-bench batch "$input" --threads "$threads")
        local seconds
        seconds=$(echo "$lines" | awk '/^seconds/ { print $2 }')
        if [ -z "$best" ] || (($(echo "$seconds < $best" | bc -l))); then
            best=$seconds
            bestLines="$lines"$'\n'"load-before $before"
        fi
    done
    echo "$bestLines"
}

best_graphicsmagick() {
    local best="" peak=0
    for ((i = 0; i < repeats; i++)); do
        local out="$work/gm-$i" before start end seconds
        mkdir -p "$out/images" "$out/thumbs"
        before=$(load)
        start=$(date +%s.%N)
        # gm puts a relative input path under the output folder, so it runs beside the inputs.
        /usr/bin/time -f "%M" -o "$work/gm.time" bash -c '
            cd "$1" && gm mogrify -output-directory "$2/images" -resize 50% -quality 75 "${@:3}" &&
            cd "$2/images" && gm mogrify -output-directory "$2/thumbs" -thumbnail 100x100 -quality 75 *' \
            gm "$input" "$out" "${names[@]}"
        end=$(date +%s.%N)
        seconds=$(echo "$end - $start" | bc -l)
        local kb
        kb=$(tail -1 "$work/gm.time")
        ((kb > peak)) && peak=$kb
        if [ -z "$best" ] || (($(echo "$seconds < $best" | bc -l))); then
            best=$seconds
            bestLoad=$before
        fi
        rm -rf "$out"
    done
    printf 'threads %s (OpenMP)\nseconds %.3f\nper-photo-ms %.1f\npeak-mb %d\nload-before %s\n' \
        "${OMP_NUM_THREADS:-$cores}" "$best" "$(echo "$best * 1000 / ${#photos[@]}" | bc -l)" \
        $((peak / 1024)) "$bestLoad"
}

echo "W1 on ${#photos[@]} photos in $input; best of $repeats; $cores cores"
one=$(best_kelvara 1)
many=$(best_kelvara "$cores")
gmLines=$(best_graphicsmagick)
echo "== kelvara, one thread"; echo "$one"
echo "== kelvara, threads = cores"; echo "$many"
echo "== graphicsmagick"; echo "$gmLines"
value() { echo "$1" | awk -v key="$2" '$1 == key { print $2 }'; }
echo "== ratios"
printf 'time threads=cores / threads=1: %.2f (target <= 0.25)\n' \
    "$(echo "$(value "$many" seconds) / $(value "$one" seconds)" | bc -l)"
printf 'peak memory threads=cores - threads=1: %d MB (target <= 1024)\n' \
    "$(($(value "$many" peak-mb) - $(value "$one" peak-mb)))"
printf 'time kelvara threads=cores / graphicsmagick: %.2f\n' \
    "$(echo "$(value "$many" seconds) / $(value "$gmLines" seconds)" | bc -l)"
