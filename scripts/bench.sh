#!/usr/bin/env bash
# Workload W1 on the JPEG photos of DIR: resize to 50 % (smooth), save as JPEG quality 75 and
# write 100-pixel JPEG thumbnails. Runs Kelvara's headless batch and, in the same run, the same
# work with ImageMagick and GraphicsMagick (one thread each) and libvips (one thread), and
# prints each tool's wall time, peak memory and the ratios Kelvara/peer.
# Usage: scripts/bench.sh DIR [REPEATS]   (scripts/bench-photos.sh DIR gathers real photos)
set -euo pipefail
# bc, awk and printf read and write decimals with a point whatever the user's locale says.
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
source scripts/packages.sh
[ $# -ge 1 ] || { echo "usage: $0 DIR [REPEATS]" >&2; exit 2; }
input=$(cd "$1" && pwd)
repeats="${2:-3}"
install_packages imagemagick graphicsmagick libvips-tools time
scripts/build.sh >/dev/null

shopt -s nullglob nocaseglob
photos=("$input"/*.jpg "$input"/*.jpeg)
shopt -u nocaseglob
[ ${#photos[@]} -gt 0 ] || { echo "no JPEG photos in $input" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

devtool=build/tools/kelvara-devtool
export OMP_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1 VIPS_CONCURRENCY=1

# Each tool is one shell function writing into $out/images and $out/thumbs.
run_kelvara() {
    "$devtool" batch --input "$input" --output "$out/images" --thumbs "$out/thumbs" --action 0 \
        --percent 50 --quality 75 --thumb-size 100 --thumb-type JPEG >/dev/null
}
run_imagemagick() {
    mkdir -p "$out/images" "$out/thumbs"
    mogrify -limit thread 1 -path "$out/images" -resize 50% -quality 75 "${photos[@]}"
    mogrify -limit thread 1 -path "$out/thumbs" -thumbnail 100x100 -quality 75 "$out/images"/*
}
run_graphicsmagick() {
    mkdir -p "$out/images" "$out/thumbs"
    gm mogrify -limit threads 1 -output-directory "$out/images" -resize 50% -quality 75 "${photos[@]}"
    gm mogrify -limit threads 1 -output-directory "$out/thumbs" -thumbnail 100x100 -quality 75 "$out/images"/*
}
run_vips() {
    mkdir -p "$out/images" "$out/thumbs"
    for photo in "${photos[@]}"; do
        vips resize "$photo" "$out/images/$(basename "$photo")[Q=75]" 0.5
    done
    vipsthumbnail "$out/images"/* --size 100 -o "$out/thumbs/%s.jpg[Q=75]"
}

# Best wall time of the repeats, and the peak resident memory of the largest process.
measure() {
    local tool=$1 best="" peak=0
    for ((i = 0; i < repeats; i++)); do
        out="$work/$tool-$i"
        mkdir -p "$out"
        local log="$work/$tool-$i.time"
        local start end
        start=$(date +%s.%N)
        TIMEFORMAT=; export -f "run_$tool"; export out input devtool
        /usr/bin/time -f "%M" -o "$log" -a bash -c "$(declare -p photos); run_$tool" 2>/dev/null
        end=$(date +%s.%N)
        local seconds
        seconds=$(echo "$end - $start" | bc -l)
        if [ -z "$best" ] || (($(echo "$seconds < $best" | bc -l))); then best=$seconds; fi
        rm -rf "$out"
    done
    # /usr/bin/time reports the largest of the shell and the children it waited for.
    peak=$(sort -n "$work/$tool"-*.time | tail -1)
    printf '%s %s %s\n' "$tool" "$best" "$peak"
}

pixels=0
for photo in "${photos[@]}"; do
    p=$(identify -format '%w %h' "$photo" 2>/dev/null | awk '{ printf "%d", $1 * $2 }')
    ((p > pixels)) && pixels=$p
done
echo "W1 on ${#photos[@]} photos in $input (largest $((pixels / 1000000)) MP, decoded $((pixels * 3 / 1024)) KiB); best of $repeats"
results=()
for tool in kelvara imagemagick graphicsmagick vips; do
    results+=("$(measure "$tool")")
done
read -r _ kelvaraTime kelvaraPeak <<<"${results[0]}"
printf '%-15s %10s %14s %14s %12s\n' tool seconds "peak RSS KiB" "kelvara/peer" "memory ratio"
for line in "${results[@]}"; do
    read -r tool seconds peak <<<"$line"
    printf '%-15s %10.3f %14d %14.2f %12.2f\n' "$tool" "$seconds" "$peak" \
        "$(echo "$kelvaraTime / $seconds" | bc -l)" "$(echo "$kelvaraPeak / $peak" | bc -l)"
done
echo "kelvara peak memory / largest decoded photo: $(echo "$kelvaraPeak * 1024 / ($pixels * 3)" | bc -l | cut -c1-5)"
# The same without the process's fixed cost (libraries mapped, toolkit set up): the peak of a
# run over an empty folder.
mkdir -p "$work/empty"
baseline=$("$devtool" batch --input "$work/empty" --output "$work/empty-out" 2>/dev/null | awk '/^files/ { print $NF }')
echo "kelvara peak memory above an empty run's $baseline KiB / largest decoded photo:" \
    "$(echo "($kelvaraPeak - $baseline) * 1024 / ($pixels * 3)" | bc -l | cut -c1-5)"
