#!/usr/bin/env bash
# Makes progressive 4:2:0 copies of the JPEG photos of SRC in OUT, for the thumbnail reader's
# comparison with libjpeg (kelvara-bench dc OUT): photos already stored 4:2:0 are rewritten
# losslessly with jpegtran -progressive, the others are re-encoded with cjpeg -progressive
# -sample 2x2 (quality 85). Usage: scripts/bench-progressive.sh SRC OUT
# (scripts/bench-photos.sh SRC gathers real photos first.)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
[ $# -eq 2 ] || { echo "usage: $0 SRC OUT" >&2; exit 2; }
install_packages libjpeg-turbo-progs imagemagick
source=$1
out=$2
mkdir -p "$out"
shopt -s nullglob nocaseglob
for photo in "$source"/*.jpg "$source"/*.jpeg; do
    name=$(basename "${photo%.*}")
    sampling=$(identify -format '%[jpeg:sampling-factor]' "$photo" 2>/dev/null || true)
    if [ "$sampling" = "2x2,1x1,1x1" ]; then
        jpegtran -progressive -copy none "$photo" >"$out/$name.jpg"
    else
        djpeg "$photo" | cjpeg -progressive -sample 2x2 -quality 85 >"$out/$name.jpg"
    fi
done
echo "$(ls "$out"/*.jpg | wc -l) progressive 4:2:0 photos in $out"
