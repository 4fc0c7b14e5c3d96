#!/usr/bin/env bash
# Runs the built kelvara-devtool on BMP and JPEG files made here byte by byte.
# Usage: ConvertRoundTripTest.sh path/to/kelvara-devtool
set -euo pipefail
tool="$(realpath "$1")"
source "$(dirname "$(realpath "$0")")/TestFiles.sh"

# BMP to BMP gives the same bytes.
write_bmp odd.bmp 5 3 '\x10\x80\xf0'
"$tool" convert odd.bmp copy.BMP || fail "convert odd.bmp copy.BMP"
cmp -s odd.bmp copy.BMP || fail "BMP round trip changed the file"
expect_info copy.BMP "width 5 height 3 bpp 24 frames 0"

# BMP to JPEG and back keeps the size and, for a flat colour, the colour in its channels.
write_bmp flat.bmp 16 16 '\x20\x40\xc0'
"$tool" convert flat.bmp flat.jpg || fail "convert flat.bmp flat.jpg"
[ "$(od -An -tx1 -N2 flat.jpg | tr -d ' ')" = "ffd8" ] || fail "flat.jpg is not a JPEG file"
expect_info flat.jpg "width 16 height 16 bpp 24 frames 0"
"$tool" convert flat.jpg back.jpeg || fail "convert flat.jpg back.jpeg"
"$tool" convert back.jpeg back.bmp || fail "convert back.jpeg back.bmp"
expect_info back.bmp "width 16 height 16 bpp 24 frames 0"
read -r blue green red < <(od -An -tu1 -j$((54 + 3 * 100)) -N3 back.bmp)
for pair in "$blue 32" "$green 64" "$red 192"; do
    set -- $pair
    [ $(($1 > $2 ? $1 - $2 : $2 - $1)) -le 4 ] || fail "JPEG round trip gave $blue $green $red, expected 32 64 192"
done

# Failures: exit 1 with the reason on standard error; usage errors exit 2.
status=0; "$tool" convert missing.bmp out.bmp 2>err.txt || status=$?
[ "$status" -eq 1 ] && [ -s err.txt ] || fail "missing input: exit $status"
status=0; "$tool" convert flat.bmp out.pcx 2>err.txt || status=$?
[ "$status" -eq 1 ] && grep -q "Unsupported operation for this format" err.txt || fail "PCX save: exit $status"
status=0; "$tool" convert flat.bmp 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "missing argument: exit $status"
status=0; "$tool" info flat.txt 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "unknown extension: exit $status"
status=0; "$tool" 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "no command: exit $status"
echo "devtool convert round trips passed"
