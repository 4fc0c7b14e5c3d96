#!/usr/bin/env bash
# The program as a process on a virtual display: it starts on a registry file whose input
# folder is a fixture, a folder chosen in the tree reaches the form and the browser, closing
# the window exits 0 with the settings stored as the window showed them, and an exception in
# a handler ends it with exit code 1 and one line on standard error.
#   ProgramTest.sh KELVARA DEVTOOL RUNNER...
set -euo pipefail
program="$1"
devtool="$2"
shift 2
runner=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

home="$work/home"
mkdir -p "$home/Pictures/Trip" "$home/Pictures/Start" "$work/config"
# Three photos: a 24-bit BMP written by hand, converted to JPEG by the devtool.
/usr/bin/python3 - "$work/photo.bmp" <<'PY'
import struct, sys
width, height = 64, 48
row = bytes([40, 120, 200] * width)
pixels = row * height
header = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
open(sys.argv[1], 'wb').write(header + info + pixels)
PY
for i in 1 2 3; do
    "$devtool" convert "$work/photo.bmp" "$home/Pictures/Trip/p$i.jpg" >/dev/null || fail "no fixture photo"
done
registry="$work/registry"
# A first run writes the defaults; a second run starts on the stored input folder.
export HOME="$home" XDG_CONFIG_HOME="$work/config" KELVARA_REGISTRY_FILE="$registry"
export KELVARA_TEST_ACTIONS="wait:500;report;close"
"${runner[@]}" "$program" >"$work/first.out" 2>"$work/first.err" || fail "first start: $(cat "$work/first.err")"

# Point the stored input folder at the fixture, as an earlier session would have left it.
/usr/bin/python3 - "$registry" "$home/Pictures/Start" <<'PY'
import sys
path, folder = sys.argv[1], sys.argv[2]
data = open(path, 'rb').read()
lines = data.split(b'\n')
out = []
for line in lines:
    if line.startswith(b'V 1 14:inputdirectory '):
        value = folder.encode()
        line = b'V 1 14:inputdirectory %d:%s' % (len(value), value)
    out.append(line)
open(path, 'wb').write(b'\n'.join(out))
PY
grep -q "inputdirectory .*Pictures/Start" "$registry" || fail "the fixture registry was not written"

export KELVARA_TEST_ACTIONS="wait:800;report;select:$home/Pictures/Trip;wait:800;report;close"
"${runner[@]}" "$program" >"$work/run.out" 2>"$work/run.err" || fail "exit $?: $(cat "$work/run.err")"
mapfile -t lines <"$work/run.out"
[ "${lines[0]:-}" = "input $home/Pictures/Start" ] || fail "started on '${lines[0]:-}', not the stored folder"
[ "${lines[2]:-}" = "input $home/Pictures/Trip" ] || fail "the form shows '${lines[2]:-}'"
[ "${lines[3]:-}" = "pane $home/Pictures/Trip/" ] || fail "the browser shows '${lines[3]:-}'"
grep -q "inputdirectory [0-9]*:$home/Pictures/Trip$" "$registry" || fail "the stored input folder is not the one shown"
grep -q "outputdirectory [0-9]*:$home/Pictures/Trip/out$" "$registry" || fail "the stored output folder is not the one shown"

export KELVARA_TEST_ACTIONS="wait:500;throw"
set +e
"${runner[@]}" "$program" >/dev/null 2>"$work/throw.err"
code=$?
set -e
[ "$code" -eq 1 ] || fail "an exception in a handler exited $code"
own=$(grep -c '^kelvara: ' "$work/throw.err" || true)
[ "$own" -eq 1 ] || fail "expected one line on standard error, got: $(cat "$work/throw.err")"
echo "ok"
