#!/usr/bin/env bash
# Gathers a folder of real photographs from Debian's wallpaper packages: by default each photo
# in its largest size, kept at 2 to 20 megapixels (for scripts/bench.sh); with --small every
# size the packages store of each photo, kept at 1 to 5 megapixels, which gives more than 100
# files of the same scenes (for scripts/bench-batch.sh).
# Usage: scripts/bench-photos.sh [--small] DIR
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
small=0
if [ "${1:-}" = "--small" ]; then small=1; shift; fi
[ $# -eq 1 ] || { echo "usage: $0 [--small] DIR" >&2; exit 2; }
install_packages plasma-workspace-wallpapers mate-backgrounds lomiri-wallpapers-16.04 imagemagick

dir="$1"
mkdir -p "$dir"
# Photographs only (the packages hold drawings too).
for name in BytheWater ColdRipple ColorfulCups DarkestHour EveningGlow FallenLeaf Kite \
            OneStandsOut Path summer_1am; do
    if [ "$small" -eq 1 ]; then
        for file in /usr/share/wallpapers/"$name"/contents/images/*.jpg; do
            cp "$file" "$dir/$name-$(basename "$file")"
        done
    else
        largest=$(ls -S /usr/share/wallpapers/"$name"/contents/images/*.jpg | head -1)
        cp "$largest" "$dir/$name.jpg"
    fi
done
for file in /usr/share/backgrounds/mate/nature/*.jpg; do
    cp "$file" "$dir/"
done
for name in Bridge_by_Sander_Klootwijk Dragonfly_by_Bolly Picture_0B_by_freespace Wine_by_Jakkub_Mede \
            aitzgorri_by_Aitzol_Berasategi free_by_Peter_Nerlich friends_by_Aitzol_Berasategi \
            greentock_by_Peter_Nerlich life_by_Aitzol_Berasategi picosdeeuropa_by_Aitzol_Berasategi \
            seeding_by_Clements_Engelhardt sunset_by_Aitzol_Berasategi; do
    cp /usr/share/backgrounds/"$name".jpg "$dir/"
done
least=2000000 most=20000000
[ "$small" -eq 1 ] && least=1000000 most=5000000
for file in "$dir"/*.jpg; do
    pixels=$(identify -format '%w %h' "$file" 2>/dev/null | awk '{ printf "%d", $1 * $2 }')
    if [ "$pixels" -lt "$least" ] || [ "$pixels" -gt "$most" ]; then rm "$file"; fi
done
echo "$(ls "$dir"/*.jpg | wc -l) photos in $dir"
