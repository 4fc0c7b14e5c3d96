#!/usr/bin/env bash
# FTP upload to a pyftpdlib server on 127.0.0.1: 500 files of 10 KB, then 5 files of 50 MB.
# In the same run, each set is sent by Kelvara's upload (kelvara-devtool upload, the program's
# code path) and by one curl command over one connection, alternately; the best of REPEATS
# rounds counts, and the machine's load is printed before and after.
#
# Two times are printed for each tool. "upload" is the transfer itself: for Kelvara the run's
# start to its end message, as the tool reports it ("seconds S"); for curl the sum of its
# transfers' time_total. "process" is the whole command from start to exit, which adds each
# tool's own start-up: the developer tool links Qt Widgets and the browser engine for its other
# commands and takes some 50 ms to load them, curl some 10 ms. The program uploads from a
# process that is already running, so "upload" is what a user waits for; "process" is shown so
# that nothing is hidden.
#
# curl runs in active mode: Debian 12's curl stalls a second on many passive (EPSV and PASV)
# transfers, which would make it no yardstick; its active mode is its fastest here.
# Usage: scripts/bench-upload.sh [REPEATS]
set -euo pipefail
# bc, awk and printf read and write decimals with a point whatever the user's locale says.
export LC_ALL=C.UTF-8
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

now() { date +%s.%N; }

# Each prints "UPLOAD-SECONDS PROCESS-SECONDS".
run_kelvara() {
    local start end
    start=$(now)
    KELVARA_FTP_PASSWORD=bench "$devtool" upload --site "127.0.0.1:$port/kelvara" --user bench --mode images \
        --local "$1" --web-photos "" >"$work/kelvara.out"
    end=$(now)
    echo "$(sed -n 's/^seconds //p' "$work/kelvara.out") $(echo "$end - $start" | bc)"
}
run_curl() {
    local arguments=() start end
    for file in "$1"/out/*; do arguments+=(-T "$file" "ftp://127.0.0.1:$port/curl/"); done
    start=$(now)
    curl -sS --fail -u bench:bench --ftp-port - --ftp-create-dirs -w '%{time_total}\n' "${arguments[@]}" \
        >"$work/curl.out"
    end=$(now)
    echo "$(paste -sd+ "$work/curl.out" | bc) $(echo "$end - $start" | bc)"
}

best() { printf '%s\n' "$@" | sort -g | head -1; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for set in small large; do
    kelvara_upload=() kelvara_process=() curl_upload=() curl_process=()
    for ((round = 0; round < repeats; round++)); do
        rm -rf "$work/server/kelvara" "$work/server/curl"
        read -r upload process < <(run_kelvara "$work/$set")
        kelvara_upload+=("$upload") kelvara_process+=("$process")
        read -r upload process < <(run_curl "$work/$set")
        curl_upload+=("$upload") curl_process+=("$process")
        diff -rq "$work/$set/out" "$work/server/kelvara" >/dev/null || { echo "kelvara: server tree differs" >&2; exit 1; }
        diff -rq "$work/$set/out" "$work/server/curl" >/dev/null || { echo "curl: server tree differs" >&2; exit 1; }
    done
    ku=$(best "${kelvara_upload[@]}") cu=$(best "${curl_upload[@]}")
    kp=$(best "${kelvara_process[@]}") cp=$(best "${curl_process[@]}")
    label=$([ $set = small ] && echo "500 x 10 KB" || echo "5 x 50 MB")
    printf '%-12s upload: kelvara %6.3f s  curl %6.3f s  ratio %.2f   process: kelvara %6.3f s  curl %6.3f s  ratio %.2f\n' \
        "$label" "$ku" "$cu" "$(echo "$ku / $cu" | bc -l)" "$kp" "$cp" "$(echo "$kp / $cp" | bc -l)"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
