#!/usr/bin/env bash
# The ZIP package on COUNT photos (default 200) at level 6: kelvara-devtool zip beside Info-ZIP's
# zip -6 on the same files, in the same run; prints each best wall time of REPEATS and the
# ratio kelvara/zip. A folder with fewer photos is cycled through copies.
# Usage: scripts/bench-zip.sh DIR [COUNT] [REPEATS]   (scripts/bench-photos.sh DIR gathers photos)
set -euo pipefail
# bc, awk and printf read and write decimals with a point whatever the user's locale says.
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
source scripts/packages.sh
[ $# -ge 1 ] || { echo "usage: $0 DIR [COUNT] [REPEATS]" >&2; exit 2; }
input=$(cd "$1" && pwd)
count="${2:-200}"
repeats="${3:-3}"
install_packages zip bc
scripts/build.sh >/dev/null
devtool="$PWD/build/tools/kelvara-devtool"

shopt -s nullglob nocaseglob
sources=("$input"/*.jpg "$input"/*.jpeg)
shopt -u nocaseglob
[ ${#sources[@]} -gt 0 ] || { echo "no JPEG photos in $input" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/photos"
names=()
for ((i = 0; i < count; i++)); do
    name=$(printf 'photo_%03d.jpg' "$i")
    cp "${sources[$((i % ${#sources[@]}))]}" "$work/photos/$name"
    names+=("$name")
done
bytes=$(du -sb "$work/photos" | cut -f1)

run_kelvara() { "$devtool" zip "$work/kelvara.zip" "$work/photos" --level 6 "${names[@]}" >/dev/null; }
run_infozip() { (cd "$work/photos" && zip -q -6 "$work/infozip.zip" "${names[@]}"); }

# Best wall time of the repeats; each run writes a new archive.
measure() {
    local tool=$1 best="" start end seconds
    for ((r = 0; r < repeats; r++)); do
        rm -f "$work/$tool.zip"
        start=$(date +%s.%N)
        "run_$tool"
        end=$(date +%s.%N)
        seconds=$(echo "$end - $start" | bc -l)
        if [ -z "$best" ] || (($(echo "$seconds < $best" | bc -l))); then best=$seconds; fi
    done
    echo "$best"
}

# One untimed pass of each reads the photos into the page cache for both alike.
run_kelvara && run_infozip
kelvara=$(measure kelvara)
infozip=$(measure infozip)
echo "ZIP of $count photos ($((bytes / 1048576)) MiB) at level 6; best of $repeats"
printf '%-10s %10s %14s\n' tool seconds "archive bytes"
printf '%-10s %10.3f %14d\n' kelvara "$kelvara" "$(stat -c %s "$work/kelvara.zip")"
printf '%-10s %10.3f %14d\n' zip "$infozip" "$(stat -c %s "$work/infozip.zip")"
printf "kelvara/zip: %.3f\n" "$(echo "$kelvara / $infozip" | bc -l)"
unzip -tq "$work/kelvara.zip" >/dev/null
