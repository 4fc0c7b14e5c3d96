#!/usr/bin/env bash
# Runs the built kelvara-devtool on files of every format, made here byte by byte or by the
# tool itself from them.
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

# An 8-bit BMP of 5 x 3 whose 256 palette entries and 15 pixels all differ.
write_bmp8() {
    local file="$1"
    {
        printf 'BM'; le32 $((54 + 1024 + 8 * 3)); le32 0; le32 $((54 + 1024))
        le32 40; le32 5; le32 3; le16 1; le16 8; le32 0; le32 $((8 * 3))
        le32 2835; le32 2835; le32 0; le32 0
        for ((i = 0; i < 256; i++)); do
            printf "\\x$(printf %02x $i)\\x$(printf %02x $((255 - i)))\\x$(printf %02x $((i * 7 & 255)))\\x00"
        done
        for ((y = 0; y < 3; y++)); do
            for ((x = 0; x < 5; x++)); do printf "\\x$(printf %02x $(((x * 40 + y * 90 + 1) & 255)))"; done
            printf '\x00\x00\x00'
        done
    } >"$file"
}

# Palette and rows (everything after the 54 bytes of headers) of two BMP files agree.
same_dib() { cmp -s <(tail -c +55 "$1") <(tail -c +55 "$2"); }

# Every format that can hold 8 bits with a palette keeps indices and palette exactly.
write_bmp8 p8.bmp
for pair in "png 0" "gif 1" "tif 1" "tiff 1" "ico 1" "tga 0"; do
    set -- $pair
    "$tool" convert p8.bmp "p8.$1" || fail "convert p8.bmp p8.$1"
    expect_info "p8.$1" "width 5 height 3 bpp 8 frames $2"
    "$tool" convert "p8.$1" "back-$1.bmp" || fail "convert p8.$1 back-$1.bmp"
    same_dib p8.bmp "back-$1.bmp" || fail "8-bit round trip through $1 changed the picture"
done

# 24 bits: PNG and Targa keep every byte, TIFF (JPEG inside) the colour within a few levels.
for extension in png tga tif; do
    "$tool" convert flat.bmp "flat.$extension" || fail "convert flat.bmp flat.$extension"
    expect_info "flat.$extension" "width 16 height 16 bpp 24 frames $([ "$extension" = tif ] && echo 1 || echo 0)"
    "$tool" convert "flat.$extension" "back-$extension.bmp" || fail "convert flat.$extension back-$extension.bmp"
done
same_dib flat.bmp back-png.bmp || fail "PNG round trip changed the picture"
same_dib flat.bmp back-tga.bmp || fail "Targa round trip changed the picture"
read -r blue green red < <(od -An -tu1 -j$((54 + 3 * 100)) -N3 back-tif.bmp)
for pair in "$blue 32" "$green 64" "$red 192"; do
    set -- $pair
    [ $(($1 > $2 ? $1 - $2 : $2 - $1)) -le 4 ] || fail "TIFF round trip gave $blue $green $red, expected 32 64 192"
done

# PCX is read only: a 4 x 2 file of 8 bits, its first row literal bytes, its second one run,
# then the 256-colour palette (entry i: red i, green 2i, blue 255 - i).
{
    printf '\x0a\x05\x01\x08'; le16 0; le16 0; le16 3; le16 1; le16 72; le16 72
    head -c 48 /dev/zero; printf '\x00\x01'; le16 4; le16 1; le16 0; le16 0; head -c 54 /dev/zero
    printf '\x01\x02\x03\x04\xc4\x05\x0c'
    for ((i = 0; i < 256; i++)); do
        printf "\\x$(printf %02x $i)\\x$(printf %02x $((i * 2 & 255)))\\x$(printf %02x $((255 - i)))"
    done
} >x.pcx
expect_info x.pcx "width 4 height 2 bpp 8 frames 0"
"$tool" convert x.pcx x.bmp || fail "convert x.pcx x.bmp"
expect_info x.bmp "width 4 height 2 bpp 8 frames 0"
# Entry 3 (blue, green, red, 0), then the bottom row (the file's second) and the top row.
[ "$(od -An -tu1 -j$((54 + 3 * 4)) -N4 x.bmp | xargs)" = "252 6 3 0" ] || fail "PCX palette entry 3"
[ "$(od -An -tu1 -j$((54 + 1024)) -N8 x.bmp | xargs)" = "5 5 5 5 1 2 3 4" ] || fail "PCX rows"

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
