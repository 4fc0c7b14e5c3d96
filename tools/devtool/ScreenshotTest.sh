#!/usr/bin/env bash
# Renders every window `screenshot --list` names and checks each picture is a real one: a PNG
# of a sensible size with more than a handful of colours. Windows drawn by the browser
# engine render under xvfb-run; a missing xvfb-run fails the check.
#
#   ScreenshotTest.sh DEVTOOL [DISPLAY_RUNNER...]
#
# DISPLAY_RUNNER starts those windows (ctest gives tests/support/run-on-display.sh, which also
# knows what the engine needs under AddressSanitizer); plain xvfb-run without it.
set -euo pipefail
devtool="$1"
shift
display_runner=("$@")
[ ${#display_runner[@]} -gt 0 ] || display_runner=(xvfb-run -a -s "-screen 0 1280x1024x24")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
while read -r name marker _; do
    [ -n "$name" ] || continue
    out="$work/$name.png"
    if [ "$marker" = "(display)" ]; then
        command -v xvfb-run >/dev/null || { echo "xvfb-run is missing"; exit 1; }
        runner=("${display_runner[@]}")
    else
        runner=()
    fi
    if ! "${runner[@]}" "$devtool" screenshot "$name" "$out" >/dev/null 2>"$work/$name.log"; then
        echo "FAIL $name: $(tail -3 "$work/$name.log")"
        status=1
        continue
    fi
    if ! /usr/bin/python3 - "$out" <<'PY'
import sys
from PIL import Image
picture = Image.open(sys.argv[1]).convert("RGB")
width, height = picture.size
colours = picture.getcolors(maxcolors=1 << 20)
count = len(colours) if colours is not None else 1 << 20
if width < 60 or height < 30 or count < 8:
    sys.exit(f"{width}x{height} with {count} colours")
PY
    then
        echo "FAIL $name: blank picture"
        status=1
    else
        echo "ok $name"
    fi
done < <("$devtool" screenshot --list)
exit $status
