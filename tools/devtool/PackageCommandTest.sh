#!/usr/bin/env bash
# Runs the built kelvara-devtool package on a folder made here: the paths it prints, a ZIP
# archive that Python's zipfile reads back, a file that is no picture stored in the archive
# and left out of a player package (named both times), and, when the build carries the
# player, a screen saver whose two files are one program and a slide show the player reports
# as such. Without the player, the player packages must fail
# with exit status 1 and leave nothing behind.
# Usage: PackageCommandTest.sh path/to/kelvara-devtool 1|0 (the build has the player)
set -euo pipefail
tool="$(realpath "$1")"
has_player="$2"
source "$(dirname "$(realpath "$0")")/TestFiles.sh"

mkdir out
write_bmp out/a.bmp 40 20 '\x10\x80\xf0'
"$tool" convert out/a.bmp out/b.jpg >/dev/null || fail "convert exited $?"
date=01-02-2030

printed=$("$tool" package --kind zip --output "$work/out" --date $date) || fail "zip exited $?"
[ "$printed" = "$work/out/images_$date.zip" ] || fail "printed: $printed"
/usr/bin/python3 - "$printed" out/b.jpg <<'PY' || fail "zipfile"
import sys, zipfile
archive = zipfile.ZipFile(sys.argv[1])
assert archive.testzip() is None
assert sorted(archive.namelist()) == ["a.bmp", "b.jpg"], archive.namelist()
assert archive.read("b.jpg") == open(sys.argv[2], "rb").read()
PY

# Bytes that are no picture under a photo's name: stored as they are and named; a player
# package leaves them out, which makes the exit status 1.
printf 'a note saved under a photo name' >out/c.jpg
printed=$("$tool" package --kind zip --output "$work/out" --date $date 2>errors.txt) || fail "zip with a note exited $?"
[ "$printed" = "$work/out/images_$date.zip" ] || fail "printed: $printed"
grep -q "no picture $work/out/c.jpg: not a picture" errors.txt || fail "errors: $(cat errors.txt)"
/usr/bin/python3 - "$printed" out/c.jpg <<'PY' || fail "c.jpg is not in the archive as it is"
import sys, zipfile
assert zipfile.ZipFile(sys.argv[1]).read("c.jpg") == open(sys.argv[2], "rb").read()
PY
if [ "$has_player" = 1 ]; then
    status=0
    "$tool" package --kind slideshow --output "$work/out" --date $date >/dev/null 2>errors.txt || status=$?
    [ "$status" = 1 ] || fail "a slide show with a note exited $status"
    grep -q "left out $work/out/c.jpg: not a picture" errors.txt || fail "errors: $(cat errors.txt)"
fi
rm out/c.jpg

if [ "$has_player" = 1 ]; then
    printed=$("$tool" package --kind screensaver --output "$work/out" --date $date) || fail "screensaver exited $?"
    [ "$printed" = "$work/out/saver_$date.scr"$'\n'"$work/out/saver_$date.exe" ] || fail "printed: $printed"
    cmp -s "out/saver_$date.scr" "out/saver_$date.exe" || fail ".scr and .exe differ"
    [ -x "out/saver_$date.exe" ] || fail "the .exe cannot be run"
    info=$(QT_QPA_PLATFORM=offscreen "out/saver_$date.scr" --info) || fail "player --info exited $?"
    [ "$info" = "mode screensaver images 2" ] || fail "screen saver info: $info"
    printed=$("$tool" package --kind slideshow --output "$work/out" --date $date) || fail "slideshow exited $?"
    info=$(QT_QPA_PLATFORM=offscreen "$printed" --info) || fail "player --info exited $?"
    [ "$info" = "mode slideshow images 2" ] || fail "slide show info: $info"
else
    for kind in screensaver slideshow; do
        status=0
        "$tool" package --kind $kind --output "$work/out" --date $date >/dev/null 2>&1 || status=$?
        [ "$status" = 1 ] || fail "$kind without a player exited $status"
    done
    [ "$(ls out)" = "$(printf 'a.bmp\nb.jpg\nimages_%s.zip' $date)" ] || fail "left behind: $(ls out)"
fi

status=0
"$tool" package --kind zip --output "$work/missing" >/dev/null 2>&1 || status=$?
[ "$status" = 1 ] || fail "a missing folder exited $status"
echo "package command: ok"
