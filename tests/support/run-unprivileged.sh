#!/usr/bin/env bash
# Runs a test binary as a user without privileges: root reads every folder, so a check of what
# a folder's permissions refuse only meets the refusal as somebody else. Started by another
# user, it runs the binary as it is.
#
#   run-unprivileged.sh BINARY ARGS...
#
# As root the binary is copied into a scratch folder of the user nobody (the build folder may
# lie where nobody cannot reach), run there with that user's ids, no capabilities and that
# folder as its home and temporary folder, and the folder removed afterwards. Leak checking is
# left to the binary's run as root: LeakSanitizer's tracer may not attach once the ids change.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then exec "$@"; fi
if ! command -v setpriv >/dev/null; then
    echo "run-unprivileged.sh: setpriv is missing (Debian package util-linux)" >&2
    exit 1
fi
binary=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$binary" "$scratch/"
chown -R 65534:65534 "$scratch"
chmod 0755 "$scratch"
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"; fi
cd "$scratch"
HOME="$scratch" TMPDIR="$scratch" setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all \
    "$scratch/$(basename "$binary")" "$@"
