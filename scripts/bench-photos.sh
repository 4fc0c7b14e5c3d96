#!/usr/bin/env bash
# Gathers a folder of real photographs (2 to 20 megapixels) from Debian's wallpaper packages,
# for scripts/bench.sh. Usage: scripts/bench-photos.sh DIR
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
install_packages plasma-workspace-wallpapers mate-backgrounds lomiri-wallpapers-16.04 imagemagick

dir="$1"
mkdir -p "$dir"
# Photographs only (the packages hold drawings too), each in its largest size.
for name in BytheWater ColdRipple ColorfulCups DarkestHour EveningGlow FallenLeaf Kite \
            OneStandsOut Path summer_1am; do
    largest=$(ls -S /usr/share/wallpapers/"$name"/contents/images/*.jpg | head -1)
    cp "$largest" "$dir/$name.jpg"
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
# Keep 2 to 20 megapixels.
for file in "$dir"/*.jpg; do
    pixels=$(identify -format '%w %h' "$file" 2>/dev/null | awk '{ printf "%d", $1 * $2 }')
    if [ "$pixels" -lt 2000000 ] || [ "$pixels" -gt 20000000 ]; then rm "$file"; fi
done
echo "$(ls "$dir"/*.jpg | wc -l) photos in $dir"
