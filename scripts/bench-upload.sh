#!/usr/bin/env bash
# FTP upload to a pyftpdlib server on 127.0.0.1: 500 files of 10 KB, then 5 files of 50 MB.
# In the same run, each set is sent by Kelvara's upload (kelvara-devtool upload, the program's
# code path) and by one curl command over one connection, and the wall times and the ratio
# Kelvara/curl are printed; the best of REPEATS rounds counts.
# curl runs in active mode: Debian 12's curl stalls a second on many passive (EPSV and PASV)
# transfers, which would make it no yardstick; its active mode is its fastest here.
# Usage: scripts/bench-upload.sh [REPEATS]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
repeats="${1:-5}"
install_packages python3-pyftpdlib curl
scripts/build.sh >/dev/null
devtool=$PWD/build/tools/kelvara-devtool

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/small/out" "$work/large/out" "$work/server"
for i in $(seq -w 1 500); do head -c 10240 /dev/urandom >"$work/small/out/photo_$i.jpg"; done
for i in 1 2 3 4 5; do head -c $((50 << 20)) /dev/urandom >"$work/large/out/photo_$i.jpg"; done

# The server ends when this script ends and the write end of its input fifo closes; its
# event lines go to a file, so it never blocks on a full pipe.
mkfifo "$work/server.in"
/usr/bin/python3 tests/publishing/ftp_test_server.py --root "$work/server" --user 'bench:bench:elradfmw' \
    <"$work/server.in" >"$work/server.out" 2>/dev/null &
exec {server_input}>"$work/server.in"
for ((wait = 0; wait < 300; wait++)); do
    grep -q '^port ' "$work/server.out" 2>/dev/null && break
    sleep 0.1
done
port=$(sed -n 's/^port //p' "$work/server.out")
[ -n "$port" ] || { echo "the FTP server did not start" >&2; exit 1; }

seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N); echo "$end - $start" | bc; }

run_kelvara() {
    KELVARA_FTP_PASSWORD=bench "$devtool" upload --site "127.0.0.1:$port/kelvara" --user bench --mode images \
        --local "$1" --web-photos ""
}
run_curl() {
    local arguments=()
    for file in "$1"/out/*; do arguments+=(-T "$file" "ftp://127.0.0.1:$port/curl/"); done
    curl -sS --fail -u bench:bench --ftp-port - --ftp-create-dirs "${arguments[@]}"
}

best() { printf '%s\n' "$@" | sort -g | head -1; }

for set in small large; do
    kelvara=() curl=()
    for ((round = 0; round < repeats; round++)); do
        rm -rf "$work/server/kelvara" "$work/server/curl"
        kelvara+=("$(seconds run_kelvara "$work/$set")")
        curl+=("$(seconds run_curl "$work/$set")")
        diff -rq "$work/$set/out" "$work/server/kelvara" >/dev/null || { echo "kelvara: server tree differs" >&2; exit 1; }
        diff -rq "$work/$set/out" "$work/server/curl" >/dev/null || { echo "curl: server tree differs" >&2; exit 1; }
    done
    k=$(best "${kelvara[@]}") c=$(best "${curl[@]}")
    label=$([ $set = small ] && echo "500 x 10 KB" || echo "5 x 50 MB")
    printf '%-12s kelvara %6.3f s  curl %6.3f s  ratio %.2f\n' "$label" "$k" "$c" "$(echo "$k / $c" | bc -l)"
done
