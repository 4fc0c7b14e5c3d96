#!/usr/bin/env bash
# Starts the program built by scripts/build.sh. It needs a display.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Kelvara needs a display (no DISPLAY or WAYLAND_DISPLAY is set); start it in a desktop session." >&2
    exit 1
fi
if [ ! -x build/shell/kelvara ]; then
    echo "Kelvara is not built yet: run scripts/build.sh first." >&2
    exit 1
fi
exec build/shell/kelvara "$@"
