#!/usr/bin/env bash
# Runs the built kelvara-devtool upload against a pyftpdlib server on 127.0.0.1 that this
# script starts: both modes leave the server tree equal to the local one, refused files (listed
# in the log beside the folders sent) and a refused login are reported and end with exit 1.
# Usage: UploadCommandTest.sh path/to/kelvara-devtool
set -euo pipefail
tool="$(realpath "$1")"
here="$(dirname "$(realpath "$0")")"
source "$here/TestFiles.sh"

mkdir server
# The server ends when this script ends and its standard input closes.
coproc SERVER { exec /usr/bin/python3 "$here/../../tests/publishing/ftp_test_server.py" --root "$work/server" \
    --user 'kelvara:p@ss:w/rd#1%:elradfmw' --user 'reader:secret:elrm' 2>server.log; }
read -r -t 30 -u "${SERVER[0]}" started || fail "the FTP test server did not start: $(cat server.log)"
port="${started#port }"
export KELVARA_FTP_PASSWORD='p@ss:w/rd#1%'

mkdir -p out/site_1/thumbs out/site_1/images local/out local/thumbs local/hires
echo "<html>" >out/site_1/index.htm
echo "page" >"out/site_1/a b.htm"
head -c 70000 /dev/urandom >"out/site_1/thumbs/t #1.jpg"
head -c 5000 /dev/urandom >"out/site_1/images/$(printf '\xc3\xbc'),1.jpg"
head -c 5000 /dev/urandom >"out/site_1/images/100%.png"
head -c 3000 /dev/urandom >"local/out/a b.jpg"
head -c 3000 /dev/urandom >"local/thumbs/a b.jpg"
head -c 3000 /dev/urandom >"local/hires/a b.tif"
echo "not sent" >local/out/readme.txt

"$tool" upload --site "127.0.0.1:$port/www" --user kelvara --mode website --output "$work/out" \
    --website site_1 >website.txt || fail "website upload exited $?: $(cat website.txt)"
[ "$(tail -1 website.txt)" = "sent 5 failed 0 skipped 0" ] || fail "website: $(cat website.txt)"
grep -qx "sent /www/thumbs/t #1.jpg" website.txt || fail "website lines: $(cat website.txt)"
diff -r out/site_1 server/www || fail "the website on the server differs"

"$tool" upload --site "127.0.0.1:$port" --user kelvara --mode images --local "$work/local" --remote up \
    --web-photos images --thumbnails thumbs --hires hires >images.txt || fail "images upload exited $?"
[ "$(tail -1 images.txt)" = "sent 3 failed 0 skipped 1" ] || fail "images: $(cat images.txt)"
grep -qx "skipped $work/local/out/readme.txt" images.txt || fail "images lines: $(cat images.txt)"
rm local/out/readme.txt
diff -r local/out server/up/images && diff -r local/thumbs server/up/thumbs && diff -r local/hires server/up/hires ||
    fail "the image folders on the server differ"

# A user without the store right: every file is named with the server's reply.
status=0
KELVARA_FTP_PASSWORD=secret "$tool" upload --site "127.0.0.1:$port/ro" --user reader --mode images \
    --local "$work/local" --web-photos "" >refused.txt || status=$?
[ "$status" -eq 1 ] || fail "refused stores exited $status"
grep -q "^failed $work/local/out/a b.jpg: 550 " refused.txt || fail "refused: $(cat refused.txt)"
[ "$(tail -1 refused.txt)" = "sent 0 failed 1 skipped 0" ] || fail "refused: $(cat refused.txt)"
grep -qx "log $work/local/upload-failures.txt" refused.txt || fail "refused: no log: $(cat refused.txt)"
grep -q "^$work/local/out/a b.jpg: 550 " local/upload-failures.txt || fail "log: $(cat local/upload-failures.txt)"
rm local/upload-failures.txt

status=0
KELVARA_FTP_PASSWORD=wrong with_comma_locale "$tool" upload --site "127.0.0.1:$port" --user kelvara --mode images \
    --local "$work/local" --hires "" >login.txt || status=$?
[ "$status" -eq 1 ] || fail "a refused login exited $status"
# Nothing was sent: the log names every file as never sent.
[ "$(grep -v '^seconds ' login.txt)" = "error FTP Error: Could not connect to ftp site.  530 Authentication failed.
log $work/local/upload-failures.txt
sent 0 failed 0 skipped 0" ] || fail "login: $(cat login.txt)"
grep -q "^$work/local/hires/a b.tif: not sent" local/upload-failures.txt || fail "login log: $(cat local/upload-failures.txt)"
grep -qx 'seconds [0-9]*\.[0-9][0-9][0-9]' login.txt || fail "login: no time: $(cat login.txt)"
grep -q wrong login.txt && fail "the password was shown"

status=0
"$tool" upload --site "127.0.0.1:$port" --user kelvara --mode other 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "a bad mode exited $status"
echo "upload checks passed"
