#!/usr/bin/env bash
# Opens every window `screenshot --list` names on the screens of common small and scaled
# displays and fails when one does not lie whole on its screen: `screenshot --screen` checks
# each shown window's frame against the screen's available area. Windows drawn by the browser
# engine open on a display of that size.
#
#   ScreenFitTest.sh DEVTOOL [DISPLAY_RUNNER...]
#
# DISPLAY_RUNNER starts those windows (ctest gives tests/support/run-on-display.sh, which takes
# the display's size from KELVARA_DISPLAY_SIZE).
set -euo pipefail
devtool="$1"
shift
display_runner=("$@")
[ ${#display_runner[@]} -gt 0 ] || display_runner=(bash "$(dirname "$0")/../../tests/support/run-on-display.sh")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Width x height in pixels, @ the scale (QT_SCALE_FACTOR): 1280 x 800 at 1.5 is 853 x 533,
# 1280 x 720 at 2 is 640 x 360, 800 x 600 at 2 is 400 x 300.
screens=(800x600 1024x600 1280x800@1.5 1280x720@2 800x600@2)

status=0
for screen in "${screens[@]}"; do
    while read -r name marker _; do
        [ -n "$name" ] || continue
        runner=()
        [ "$marker" = "(display)" ] && runner=("${display_runner[@]}")
        log="$work/$name-$screen.log"
        if KELVARA_DISPLAY_SIZE="${screen%@*}" "${runner[@]}" "$devtool" screenshot --screen "$screen" "$name" \
                "$work/$name-$screen.png" >/dev/null 2>"$log"; then
            echo "ok $name on $screen"
        else
            echo "FAIL $name on $screen: $(grep -v '^QStandardPaths\|propagateSizeHints' "$log" | tail -4)"
            status=1
        fi
    done < <("$devtool" screenshot --list)
done
exit $status
