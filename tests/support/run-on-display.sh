#!/usr/bin/env bash
# Runs a test binary on a virtual X display of its own: the browser engine does not draw on
# Qt's offscreen platform. ctest starts the display tests through this script, to list them
# and to run them. A missing Xvfb or xauth fails them; they are never skipped.
#
#   run-on-display.sh [--sanitized] BINARY ARGS...
#
# The screen is 1280 x 1024, or the WxH of KELVARA_DISPLAY_SIZE.
#
# --sanitized (AddressSanitizer builds): the browser engine's own library, not built with the
# sanitizer, leaks at exit and, closing a page, frees an object with a mismatched sized delete
# inside Chromium; its tests run under the sanitizer without those two checks.
#
# The X server picks a free display itself and names it once it accepts connections
# (-displayfd), so any number of these run at once. xvfb-run is not used: it chooses the
# display by looking for lock files (two runs starting together take the same one) and waits
# for the server's ready signal with a `wait` that never returns when the signal comes before
# it (a loaded machine), hanging the test before it starts.
set -euo pipefail
if [ "${1:-}" = "--sanitized" ]; then
    shift
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:new_delete_type_mismatch=0"
fi
for tool in Xvfb xauth; do
    if ! command -v "$tool" >/dev/null; then
        echo "run-on-display.sh: $tool is missing (Debian packages xvfb and xauth, in TEST_PACKAGES)" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvara-display-XXXXXX")
server=""
child=""
finish() {
    [ -z "$child" ] || kill -KILL "$child" 2>/dev/null || true
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# A cookie of its own, so no other program of the machine draws on the display. The server
# takes every cookie of its file whatever display an entry names; the test finds its entry by
# the display's number, added once that is known.
export XAUTHORITY="$work/Xauthority"
touch "$XAUTHORITY"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
xauth -q add :0 . "$cookie"

Xvfb -displayfd 3 -screen 0 "${KELVARA_DISPLAY_SIZE:-1280x1024}x24" -nolisten tcp -auth "$XAUTHORITY" 3>"$work/display" 2>"$work/server.log" &
server=$!
display=""
for _ in $(seq 600); do
    # The number arrives with its line break in one write.
    if [ -n "$(tail -c1 "$work/display")" ] || [ ! -s "$work/display" ]; then
        if ! kill -0 "$server" 2>/dev/null; then
            echo "run-on-display.sh: Xvfb did not start:" >&2
            cat "$work/server.log" >&2
            exit 1
        fi
        sleep 0.1
        continue
    fi
    display=$(head -n1 "$work/display")
    break
done
if [ -z "$display" ]; then
    echo "run-on-display.sh: Xvfb named no display within 60 s" >&2
    exit 1
fi
xauth -q add ":$display" . "$cookie"
export DISPLAY=":$display"
# No session bus, as the test binaries have none (tests/support/TestMain.cpp): a window shown
# on X connects Qt's accessibility bridge to it, and without an address libdbus forks to start
# one, which under AddressSanitizer can hang the program (the program and the developer tool
# run here too).
export DBUS_SESSION_BUS_ADDRESS=disabled:

# In the background, so a TERM from ctest is acted on at once (ending the test and the server).
"$@" &
child=$!
status=0
wait "$child" || status=$?
child=""
exit "$status"
