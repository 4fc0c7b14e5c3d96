#!/usr/bin/env bash
# Runs the built kelvara-devtool turn on JPEG files made here (by the tool itself and by
# ImageMagick, whose identify also reads the results back): what it prints, the file it
# writes, the input it leaves alone, and failures that exit 1 and write nothing.
# Usage: TurnCommandTest.sh path/to/kelvara-devtool
set -euo pipefail
tool="$(realpath "$1")"
source "$(dirname "$(realpath "$0")")/TestFiles.sh"
command -v convert >/dev/null && command -v identify >/dev/null ||
    fail "ImageMagick is missing (scripts/packages.sh TEST_PACKAGES)"

# Width, height, sampling factors and interlace ("JPEG" for a progressive file).
expect_coding() {
    local file="$1" expected="$2" actual
    actual="$(identify -format '%w %h %[jpeg:sampling-factor] %[interlace]' "$file")" || fail "identify $file"
    [ "$actual" = "$expected" ] || fail "$file: '$actual', expected '$expected'"
}

# Prints the outcome word and exits 0; the input stays as it was.
expect_turn() {
    local input="$1" output="$2" direction="$3" expected="$4" printed
    cp "$input" before.jpg
    printed="$("$tool" turn "$input" "$output" "$direction")" || fail "turn $input exited $?"
    [ "$printed" = "$expected" ] || fail "turn $input printed '$printed', expected '$expected'"
    cmp -s "$input" before.jpg || fail "turn changed its input $input"
}

# Whole MCUs: the blocks move, and four turns give the very bytes back.
write_bmp photo.bmp 64 48 '\x10\x80\xf0'
"$tool" convert photo.bmp whole.jpg
expect_turn whole.jpg turned.jpg right lossless
expect_info turned.jpg "width 48 height 64 bpp 24 frames 0"
# Turned in place, as the rotate dialog turns a photo.
cp whole.jpg round.jpg
for turn in 1 2 3 4; do
    [ "$("$tool" turn round.jpg round.jpg right)" = lossless ] || fail "turn $turn in place"
done
cmp -s round.jpg whole.jpg || fail "four lossless turns changed the bytes"

# Progressive 4:2:2 (ImageMagick's built-in photo of a rose) stays progressive, with the
# sampling turned (4:4:0), whether the blocks move or the picture is encoded again.
convert rose: -resize 64x48! -sampling-factor 2x1 -interlace JPEG -quality 90 progressive.jpg
expect_coding progressive.jpg "64 48 2x1,1x1,1x1 JPEG"
expect_turn progressive.jpg progressive-turned.jpg left lossless
expect_coding progressive-turned.jpg "48 64 1x2,1x1,1x1 JPEG"
convert rose: -resize 41x27! -sampling-factor 2x1 -interlace JPEG -quality 90 odd.jpg
expect_turn odd.jpg odd-turned.jpg left re-encoded
expect_coding odd-turned.jpg "27 41 1x2,1x1,1x1 JPEG"

# A file cut short turns as far as it reads.
write_bmp small.bmp 41 27 '\x10\x80\xf0'
"$tool" convert small.bmp small.jpg
head -c "$(($(stat -c %s small.jpg) - 2))" small.jpg >cut.jpg
expect_turn cut.jpg cut-turned.jpg right damaged
expect_info cut-turned.jpg "width 27 height 41 bpp 24 frames 0"

# Failures exit 1, name the file and leave the output as it was (or absent).
echo "not a photo" >text.jpg
cp whole.jpg kept.jpg
for case in "text.jpg kept.jpg" "missing.jpg kept.jpg" "text.jpg new.jpg" "whole.jpg no-folder/new.jpg"; do
    read -r input output <<<"$case"
    status=0
    "$tool" turn "$input" "$output" right >out.txt 2>err.txt || status=$?
    [ "$status" -eq 1 ] || fail "turn $case: exit $status"
    grep -qF "\"$input\"" err.txt || grep -qF "\"$output\"" err.txt || fail "turn $case: $(cat err.txt)"
    [ ! -s out.txt ] || fail "turn $case printed $(cat out.txt)"
done
cmp -s kept.jpg whole.jpg || fail "a failed turn changed its output"
[ ! -e new.jpg ] && [ ! -e no-folder ] || fail "a failed turn wrote a file"
[ "$(ls -A "$work" | grep -c kelvara)" -eq 0 ] || fail "a temporary file was left: $(ls -A "$work")"

# Usage errors exit 2 and write nothing.
for arguments in "" "whole.jpg" "whole.jpg usage.jpg" "whole.jpg usage.jpg up" "whole.jpg usage.jpg left more"; do
    status=0
    # shellcheck disable=SC2086
    "$tool" turn $arguments >/dev/null 2>&1 || status=$?
    [ "$status" -eq 2 ] || fail "turn $arguments: exit $status"
done
[ ! -e usage.jpg ] || fail "a refused turn wrote a file"
echo "devtool turn checks passed"
