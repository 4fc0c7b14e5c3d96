#!/usr/bin/env bash
# Renders the README's pictures (docs/*.png) from their screenshot scenes over the scenes'
# home-like fixture at /home/anna, so the windows show "/home/anna/Pictures/Holiday 2004" and
# not a temporary folder. The fixture lives on private tmpfs mounts over /home and /media, in a
# user and mount namespace of this script's own: nothing of this machine's /home is touched.
#
#   scripts/readme-screenshots.sh [DEVTOOL]      (default build/tools/kelvara-devtool)
set -euo pipefail
cd "$(dirname "$0")/.."
devtool=$(realpath "${1:-build/tools/kelvara-devtool}")
[ -x "$devtool" ] || { echo "readme-screenshots.sh: no devtool at $devtool (build first)" >&2; exit 1; }
docs=$(realpath docs)

# scene name -> picture in docs/
pictures=(explorer:explorer-mode dialog-mode:dialog-mode)

exec unshare --user --map-root-user --mount -- bash -euo pipefail -c '
    devtool=$1
    docs=$2
    shift 2
    mount -t tmpfs -o mode=0755 tmpfs /home
    mount -t tmpfs -o mode=0755 tmpfs /media
    for entry in "$@"; do
        QT_QPA_PLATFORM=offscreen "$devtool" screenshot --root / "${entry%%:*}" "$docs/${entry#*:}.png" 2>/dev/null
    done
' readme-screenshots "$devtool" "$docs" "${pictures[@]}"
