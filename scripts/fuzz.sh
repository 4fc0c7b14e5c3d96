#!/usr/bin/env bash
# Builds every decoder's fuzz target with clang and runs each for a fixed time (default 20 s)
# on a scratch copy of its committed seed corpus. Any crash fails the run; its input is left
# in fuzz-work/<target>/ to be kept as a regression test.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
# Debian's clang and its libFuzzer runtime; nothing when they are there already.
source scripts/packages.sh
install_packages clang libclang-rt-14-dev

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELVARA_FUZZ=ON -DKELVARA_TESTS=OFF >/dev/null
cmake --build build-fuzz --target fuzzers --parallel "$(nproc)"

status=0
pids=()
names=()
for source in fuzz/*Fuzzer.cpp; do
    name=$(basename "$source" .cpp)
    format=$(echo "${name%Fuzzer}" | tr '[:upper:]' '[:lower:]')
    work="fuzz-work/$name"
    rm -rf "$work" && mkdir -p "$work/corpus"
    [ -d "fuzz/corpus/$format" ] && cp -r "fuzz/corpus/$format/." "$work/corpus/" 2>/dev/null || true
    (cd "$work" && ASAN_OPTIONS=detect_leaks=1 "../../build-fuzz/fuzz/$name" -max_total_time="$seconds" \
        -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 corpus >log.txt 2>&1) &
    pids+=($!)
    names+=("$name")
done
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        echo "fuzz ${names[$i]}: no crash in ${seconds}s"
    else
        echo "fuzz ${names[$i]}: FAILED (see fuzz-work/${names[$i]}/log.txt)"
        tail -40 "fuzz-work/${names[$i]}/log.txt"
        status=1
    fi
done
exit $status
