#!/usr/bin/env bash
# Starts the program. Until the user interface exists this only says so.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -x build/shell/kelvara ]; then
    exec build/shell/kelvara "$@"
fi
echo "Kelvara's user interface is not built yet; build/tools/kelvara-devtool reaches the engine."
