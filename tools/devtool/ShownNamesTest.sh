#!/bin/bash
# The developer tool's lines show a name with control characters as the program's boxes and
# logs do (tests/publishing/ShownNamesTest.cpp has the same names): escaped, on one line.
# Usage: ShownNamesTest.sh KELVARA_DEVTOOL
set -euo pipefail
tool="$1"
source "$(dirname "$0")/TestFiles.sh"

# name | how the tool shows it
names=(
    $'b\t2.jpg' 'b\t2.jpg'
    $'b\n2.jpg' 'b\n2.jpg'
    $'b\r2.jpg' 'b\r2.jpg'
    $'b\x1b[1m2.jpg' 'b\x1b[1m2.jpg'
    $'b\x7f2.jpg' 'b\x7f2.jpg'
    $'b\xc2\x852.jpg' 'b\u00852.jpg'
    $'b\x852.jpg' 'b\x852.jpg'
)

mkdir in thumbs
for ((i = 0; i < ${#names[@]}; i += 2)); do
    echo "a note, no picture" >"in/${names[i]}"
    : >"thumbs/${names[i]}"
done

# No line of the tool's output holds a control character, C1 ones in UTF-8 included.
no_controls() {
    ! LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]\|\xc2[\x80-\x9f]' "$1" ||
        fail "$1 holds a control character: $(cat -v "$1")"
}

"$tool" batch --input "$work/in" --output "$work/out" >batch.txt 2>&1 || true
no_controls batch.txt
status=0
"$tool" website --output "$work/in" --thumbs "$work/thumbs" --template simple_list >website.txt 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "website exited $status: $(cat -v website.txt)"
no_controls website.txt
for ((i = 0; i < ${#names[@]}; i += 2)); do
    shown="${names[i + 1]}"
    grep -qF "file-failed $work/in/$shown: " batch.txt || fail "no batch line of '$shown': $(cat -v batch.txt)"
    grep -qF "kelvara-devtool: left out $work/in/$shown: " website.txt ||
        fail "no website line of '$shown': $(cat -v website.txt)"
done
echo "devtool name lines passed"
