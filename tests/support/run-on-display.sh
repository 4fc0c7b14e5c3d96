#!/usr/bin/env bash
# Runs a test binary on a virtual X display: the browser engine does not draw on Qt's
# offscreen platform. ctest starts the display tests through this script, to list them and to
# run them. A missing xvfb-run fails them; they are never skipped.
#
#   run-on-display.sh [--sanitized] BINARY ARGS...
#
# --sanitized (AddressSanitizer builds): the browser engine's own library, not built with the
# sanitizer, leaks at exit and, closing a page, frees an object with a mismatched sized delete
# inside Chromium; its tests run under the sanitizer without those two checks.
set -euo pipefail
if [ "${1:-}" = "--sanitized" ]; then
    shift
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:new_delete_type_mismatch=0"
fi
if ! command -v xvfb-run >/dev/null; then
    echo "run-on-display.sh: xvfb-run is missing (Debian package xvfb, in TEST_PACKAGES)" >&2
    exit 1
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
