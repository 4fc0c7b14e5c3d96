#!/usr/bin/env bash
# Runs the built kelvara-devtool zip on a folder made here: the path it prints, an archive that
# unzip tests and unpacks to the same bytes, and failures that exit 1 and keep an earlier
# archive.
# Usage: ZipCommandTest.sh path/to/kelvara-devtool
set -euo pipefail
tool="$(realpath "$1")"
source "$(dirname "$(realpath "$0")")/TestFiles.sh"
command -v unzip >/dev/null || fail "unzip is missing (scripts/packages.sh TEST_PACKAGES)"

mkdir photos
write_bmp "photos/Paris,_2006.bmp" 40 20 '\x10\x80\xf0'
write_bmp "photos/café.bmp" 8 8 '\x00\x00\xff'
head -c 100000 /dev/urandom >photos/noise.jpg

# A name without any '.' gets ".zip" (the temporary folder's name may hold a dot).
printed=$("$tool" zip images "$work/photos" --level 9 "Paris,_2006.bmp" café.bmp noise.jpg) ||
    fail "zip exited $?"
[ "$printed" = "images.zip" ] || fail "printed: $printed"
unzip -tq images.zip >/dev/null || fail "unzip -t: $(unzip -t images.zip)"
mkdir unpacked
(cd unpacked && unzip -q ../images.zip) || fail "unzip"
cmp unpacked/Paris,_2006.bmp "photos/Paris,_2006.bmp" && cmp unpacked/café.bmp photos/café.bmp &&
    cmp unpacked/noise.jpg photos/noise.jpg || fail "unpacked bytes differ"

# A missing file: exit 1, a message naming it, and the earlier archive untouched.
cp images.zip earlier.zip
if "$tool" zip "$work/images.zip" "$work/photos" café.bmp missing.jpg >out.txt 2>err.txt; then
    fail "a missing file was reported as success"
else
    [ $? -eq 1 ] || fail "missing file: exit status"
fi
grep -q "missing.jpg" err.txt || fail "message: $(cat err.txt)"
[ ! -s out.txt ] || fail "a path was printed for a failed archive"
cmp images.zip earlier.zip || fail "the earlier archive changed"
[ "$(ls -A "$work" | grep -c kelvara)" -eq 0 ] || fail "a temporary file was left: $(ls -A "$work")"

# Usage errors exit 2.
for arguments in "" "only-archive" "a.zip photos --level" "a.zip photos --level x a.bmp"; do
    set +e
    # shellcheck disable=SC2086
    "$tool" zip $arguments >/dev/null 2>&1
    status=$?
    set -e
    [ $status -eq 2 ] || fail "zip $arguments: exit $status"
done
echo "zip command checks passed"
