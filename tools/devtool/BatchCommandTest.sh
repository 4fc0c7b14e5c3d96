#!/usr/bin/env bash
# Runs the built kelvara-devtool batch, without a display, on a folder made here: the lines it
# prints, the files it writes and its usage errors.
# Usage: BatchCommandTest.sh path/to/kelvara-devtool
set -euo pipefail
tool="$(realpath "$1")"
source "$(dirname "$(realpath "$0")")/TestFiles.sh"
# The tool must find a platform for its fonts by itself.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

mkdir in
write_bmp "in/a wide.bmp" 40 20 '\x10\x80\xf0'
write_bmp in/b.bmp 8 8 '\x00\x00\xff'
echo "not a picture" >in/notes.txt
printf '\xff\xd8\xff\xe0 no JPEG' >in/broken.jpg

# The end of the run, a line of times and sizes (with a decimal point in any locale), then
# the run's counts; files skipped for their extension report nothing.
expect_summary() {
    local file="$1" expected_lines="$2" counts="$3"
    [ "$(wc -l <"$file")" -eq "$expected_lines" ] || fail "$file: $(cat "$file")"
    tail -2 "$file" | head -1 | grep -Eq '^files 4 seconds [0-9]+\.[0-9]{3} peak-rss-kb [1-9][0-9]*$' ||
        fail "summary line: $(tail -2 "$file" | head -1)"
    [ "$(tail -1 "$file")" = "$counts" ] || fail "counts line: $(tail -1 "$file")"
}

# Runs a command with its output and errors into the files named and checks its exit status:
# the tool ends with 1 when any output or thumbnail was not written.
expect_exit() {
    local expected="$1" output="$2" errors="$3" status=0
    shift 3
    "$@" >"$output" 2>"$errors" || status=$?
    [ "$status" -eq "$expected" ] || fail "$* exited $status, expected $expected: $(cat "$output" "$errors")"
}

expect_exit 1 run.txt run-errors.txt with_comma_locale "$tool" batch --input "$work/in" --output "$work/out" \
    --thumbs "$work/thumbs" --percent 50 --thumb-size 10
# A failed file is named with the reason, in plain words: this one ends inside its first segment.
[ "$(head -2 run.txt)" = "file-failed $work/in/broken.jpg: cut short
finished" ] || fail "run: $(cat run.txt)"
expect_summary run.txt 4 "written 2 failed 1 damaged 0 thumbnails 2"
# No decoder speaks on the standard error stream (Qt may note a missing runtime folder).
! grep -v '^QStandardPaths: ' run-errors.txt || fail "the run printed the lines above"
expect_info "out/a_wide.bmp" "width 20 height 10 bpp 24 frames 0"
expect_info out/b.bmp "width 4 height 4 bpp 24 frames 0"
[ ! -e out/notes.txt ] && [ ! -e out/broken.jpg ] || fail "a file that is no picture was written"
expect_info thumbs/a_wide.jpg "width 10 height 5 bpp 24 frames 0"
expect_info thumbs/b.jpg "width 4 height 4 bpp 24 frames 0"

# One thread writes what several write.
expect_exit 1 run1.txt /dev/null "$tool" batch --input "$work/in" --output "$work/out1" --thumbs "$work/thumbs1" \
    --percent 50 --thumb-size 10 --threads 1
diff -r out out1 >/dev/null && diff -r thumbs thumbs1 >/dev/null || fail "one thread wrote other files"
[ "$(head -2 run1.txt)" = "$(head -2 run.txt)" ] || fail "one thread posted: $(cat run1.txt)"

# A test sample ends after the first file written and gives its path and its size, width
# first, with the clamped quality.
"$tool" batch --input "$work/in" --output "$work/sample" --sample --action 1 --height 5 --quality 0 \
    >sample.txt 2>/dev/null || fail "sample exited $?"
[ "$(head -1 sample.txt)" = "finished $work/sample/a_wide.bmp 10 x 5 pixels, quality = 1" ] ||
    fail "sample: $(head -1 sample.txt)"
expect_summary sample.txt 3 "written 1 failed 0 damaged 0 thumbnails 0"
[ "$(ls sample)" = "a_wide.bmp" ] || fail "sample wrote: $(ls sample)"

# An output folder that cannot be made is told once, with why and the photos it cost.
: >blocker
expect_exit 1 failed.txt /dev/null "$tool" batch --input "$work/in" --output "$work/blocker/out"
[ "$(head -2 failed.txt)" = "folder-failed $work/blocker/out: Not a directory (3 photos not written)
finished" ] || fail "write failures: $(cat failed.txt)"
expect_summary failed.txt 4 "written 0 failed 3 damaged 0 thumbnails 0"

# A thumbnail folder that is the output folder takes no thumbnail, and says so: the run fell
# short, so the tool exits 1.
expect_exit 1 same.txt /dev/null "$tool" batch --input "$work/in" --output "$work/same" --thumbs "$work/same"
[ "$(head -3 same.txt)" = "file-failed $work/in/broken.jpg: cut short
folder-failed $work/same: it is the output folder, where thumbnails would replace the photos (2 thumbnails not written)
finished" ] || fail "same folder: $(cat same.txt)"
expect_summary same.txt 5 "written 2 failed 1 damaged 0 thumbnails 0"

# A link named like a photo that leads nowhere is named, with why, not passed over.
mkdir links
cp "in/b.bmp" links/
ln -s "$work/nowhere.jpg" links/broken.jpg
expect_exit 1 links.txt /dev/null "$tool" batch --input "$work/links" --output "$work/links-out"
[ "$(head -1 links.txt)" = "file-failed $work/links/broken.jpg: the link leads nowhere: No such file or directory" ] ||
    fail "broken link: $(cat links.txt)"
[ "$(tail -1 links.txt)" = "written 1 failed 1 damaged 0 thumbnails 0" ] || fail "broken link: $(cat links.txt)"

# A full disk: a small file system of its own, filled up (mounting needs root).
mkdir full
if mount -t tmpfs -o size=64k tmpfs "$work/full" 2>/dev/null; then
    trap 'umount "$work/full"; rm -rf "$work"' EXIT
    dd if=/dev/zero of=full/filler bs=4k 2>/dev/null || true
    expect_exit 1 full.txt /dev/null "$tool" batch --input "$work/in" --output "$work/full"
    [ "$(head -1 full.txt)" = "folder-failed $work/full: No space left on device (3 photos not written)" ] ||
        fail "full disk: $(cat full.txt)"
    [ "$(tail -1 full.txt)" = "written 0 failed 3 damaged 0 thumbnails 0" ] || fail "full disk: $(cat full.txt)"
    # Thumbnails on the full disk: the outputs are made, the thumbnails named with why.
    expect_exit 1 full-thumbs.txt /dev/null "$tool" batch --input "$work/in" --output "$work/beside-full" \
        --thumbs "$work/full"
    [ "$(head -2 full-thumbs.txt)" = "file-failed $work/in/broken.jpg: cut short
folder-failed $work/full: No space left on device (2 thumbnails not written)" ] ||
        fail "thumbnails on a full disk: $(cat full-thumbs.txt)"
    [ "$(tail -1 full-thumbs.txt)" = "written 2 failed 1 damaged 0 thumbnails 0" ] ||
        fail "thumbnails on a full disk: $(cat full-thumbs.txt)"
    [ "$(ls -A full)" = "filler" ] || fail "the full disk kept: $(ls -A full)"
else
    echo "skipped the full-disk run: mounting a tmpfs is not allowed here"
fi

# A picture too large to make is named with the reason and not written at another size.
expect_exit 1 huge.txt /dev/null "$tool" batch --input "$work/in" --output "$work/huge" --percent 99999999999
[ "$(head -3 huge.txt)" = "file-failed $work/in/a wide.bmp: the resized picture would be 39999999999 x 19999999999 pixels, too large
file-failed $work/in/b.bmp: the resized picture would be 7999999999 x 7999999999 pixels, too large
file-failed $work/in/broken.jpg: cut short" ] || fail "huge run: $(cat huge.txt)"
[ "$(tail -1 huge.txt)" = "written 0 failed 3 damaged 0 thumbnails 0" ] || fail "huge run: $(tail -1 huge.txt)"
[ -z "$(ls -A huge)" ] || fail "the huge run wrote: $(ls -A huge)"

# An interrupt stops the run: the files done are kept whole, the rest are not begun, and the
# last line says the run was stopped. Forty large pictures on one thread take seconds, so the
# interrupt comes once the first output is there and long before the last.
mkdir many
write_bmp small.bmp 40 30 '\x10\x80\xf0'
cp small.bmp many/
"$tool" batch --input "$work/many" --output "$work/large" --percent 1000 >/dev/null 2>&1 || fail "enlarging exited $?"
for i in $(seq 10 49); do cp large/small.bmp "many/p$i.bmp"; done
rm many/small.bmp
"$tool" batch --input "$work/many" --output "$work/stopped" --percent 1000 --threads 1 >stop.txt 2>/dev/null &
run=$!
for ((wait = 0; wait < 600; wait++)); do
    [ -n "$(ls stopped 2>/dev/null | grep -v '^\.')" ] && break
    sleep 0.05
done
kill -INT "$run"
wait "$run" || fail "stopped run exited $?"
written=$(ls stopped | grep -cv '^\.' || true)
[ "$(tail -1 stop.txt)" = "written $written failed 0 damaged 0 thumbnails 0 stopped" ] ||
    fail "stopped run: $(cat stop.txt)"
[ "$written" -ge 1 ] && [ "$written" -lt 40 ] || fail "stopped run wrote $written files"
expect_info stopped/p10.bmp "width 4000 height 3000 bpp 24 frames 0"
[ -z "$(ls -A stopped | grep '^\.')" ] || fail "a temporary file was left: $(ls -A stopped)"

# Watermarks and renaming. The mark is all red: keyed out by FF0000 it leaves the plain
# output, keyed by another colour it covers it.
write_bmp mark.bmp 6 6 '\x00\x00\xff'
watermarked() {
    local name="$1"
    shift
    expect_exit 1 "$name.txt" /dev/null "$tool" batch --input "$work/in" --output "$work/$name" --percent 50 \
        --rename "trip" "$@"
    [ "$(sed -n 2p "$name.txt")" = "finished" ] || fail "$name: $(cat "$name.txt")"
    [ -e "$name/trip00000.bmp" ] && [ -e "$name/trip00001.bmp" ] || fail "$name wrote: $(ls "$name")"
}
watermarked keyed --watermark-image mark.bmp --key-colour FF0000 --position 1,1 --opacity 100
cmp -s keyed/trip00000.bmp out/a_wide.bmp || fail "the key colour was drawn"
watermarked covered --watermark-image mark.bmp --key-colour 0000FF --position 1,1 --opacity 100
! cmp -s covered/trip00000.bmp out/a_wide.bmp || fail "the watermark image was not drawn"
watermarked text --watermark-text "<c> <fn>" --position 0,2 --opacity 100
! cmp -s text/trip00000.bmp out/a_wide.bmp || fail "the watermark text was not drawn"

# The website made from a run pairs every output with its thumbnail: a name that begins
# with '.' (two of them), a JPEG cut short (written, named damaged) and a rename base that
# holds blanks.
mkdir site-in
write_bmp site-in/photo.bmp 40 20 '\x10\x80\xf0'
"$tool" convert site-in/photo.bmp site-in/whole.jpg >/dev/null || fail "convert exited $?"
cp site-in/whole.jpg site-in/.beach.jpg
cp site-in/whole.jpg site-in/.sea.jpg
# Without its end marker: the picture is small enough that any deeper cut reaches the tables.
head -c "$(($(stat -c %s site-in/whole.jpg) - 2))" site-in/whole.jpg >site-in/cut.jpg
for rename in "" "my trip"; do
    rm -rf site-out site-thumbs
    "$tool" batch --input "$work/site-in" --output "$work/site-out" --thumbs "$work/site-thumbs" \
        --rename "$rename" >site.txt 2>/dev/null || fail "site batch exited $?"
    grep -qx "damaged $work/site-in/cut.jpg" site.txt || fail "cut JPEG not named damaged: $(cat site.txt)"
    [ "$(tail -1 site.txt)" = "written 5 failed 0 damaged 1 thumbnails 5" ] || fail "site run: $(cat site.txt)"
    "$tool" website --output "$work/site-out" --thumbs "$work/site-thumbs" --template simple_list \
        >website.txt 2>&1 || fail "website exited $?: $(cat website.txt)"
    site=$(find site-out -mindepth 1 -maxdepth 1 -type d)
    [ "$(ls -A "$site/images" | wc -l)" -eq 5 ] && [ "$(ls -A "$site/thumbs" | wc -l)" -eq 5 ] ||
        fail "website of '$rename' left out images: $(ls -A "$site/images") / $(ls -A "$site/thumbs")"
done

# Usage errors exit 2 and write nothing.
for arguments in "--output $work/x" "--input $work/in" "--input $work/in --output $work/x --percent half" \
    "--input $work/in --output $work/x --key-colour 12345" "--input $work/in --output $work/x --position 1" \
    "--input $work/in --output $work/x --watermark-text a --watermark-image mark.bmp" \
    "--input $work/in --output $work/x --colour red" "--input $work/in --output $work/x --quality" \
    "--input $work/in --input $work/in --output $work/x" "--input $work/in --output $work/x --threads many"; do
    status=0
    # shellcheck disable=SC2086
    "$tool" batch $arguments >/dev/null 2>&1 || status=$?
    [ "$status" -eq 2 ] || fail "batch $arguments: exit $status"
done
[ ! -e x ] || fail "a refused run wrote files"
echo "devtool batch checks passed"
