#!/usr/bin/env bash
# Builds and runs the whole suite: plainly, then again under AddressSanitizer and
# UndefinedBehaviorSanitizer, each through ctest (one process a test) and once more binary by
# binary in a shuffled order; the engine's tests under ThreadSanitizer; then a short smoke run
# of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

# Number formatting is tested under a comma-decimal locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE.utf-\?8$'; then
    sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

jobs=$(nproc)

# Runs the suite built in DIR, once: a test that hangs is reported with the stacks of its
# threads by its binary's watchdog (tests/support/TestWatchdog.h) and fails the run; a test
# script without a timeout of its own is given 300 s.
run_suite() {
    ctest --test-dir "$1" --output-on-failure --parallel "$jobs" --timeout 300
}

# Runs every test binary of DIR once as a whole, its tests in a random order, as a developer
# runs one: a test that leaves state behind for a later one fails here, where ctest's one
# process a test would hide it. The seed is printed; --gtest_random_seed=SEED replays it.
run_shuffled() {
    local dir="$1" seed="${KELVARA_SHUFFLE_SEED:-$(( (RANDOM * 32768 + RANDOM) % 99999 + 1 ))}"
    local binary failed=()
    echo "run_shuffled: every test binary of $dir with --gtest_shuffle --gtest_random_seed=$seed"
    for binary in "$dir"/tests/kelvara_tests_*; do
        [[ -f $binary && -x $binary ]] || continue
        local launcher=() platform=offscreen
        if [[ $binary == *_web ]]; then
            launcher=(bash tests/support/run-on-display.sh)
            [[ $dir == build-asan ]] && launcher+=(--sanitized)
            platform=xcb
        fi
        if ! QT_QPA_PLATFORM=$platform KELVARA_TEST_DATA="$PWD/tests/data" \
            timeout --kill-after=30 1800 "${launcher[@]}" "$binary" --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1; then
            failed+=("$(basename "$binary")")
        fi
    done
    if [ ${#failed[@]} -gt 0 ]; then
        echo "run_shuffled: failed in $dir with --gtest_random_seed=$seed: ${failed[*]}"
        return 1
    fi
}

scripts/build.sh
run_suite build
run_shuffled build

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARA_SANITIZE=ON >/dev/null
cmake --build build-asan --parallel "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_suite build-asan
run_shuffled build-asan
unset ASAN_OPTIONS UBSAN_OPTIONS

# The batch run shares its files among threads: the engine's tests run once more under
# ThreadSanitizer. Only that binary is built: the other folders' threads are checked by
# their own tests, and Qt itself is not instrumented.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARA_TSAN=ON -DKELVARA_WEB_TESTS=OFF >/dev/null
cmake --build build-tsan --parallel "$jobs" --target kelvara_tests_engine
(cd build-tsan/tests && QT_QPA_PLATFORM=offscreen KELVARA_TEST_DATA="$PWD/../../tests/data" \
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ./kelvara_tests_engine)

if [ -f fuzz/CMakeLists.txt ] && [ -n "$(ls fuzz/*.cpp 2>/dev/null)" ]; then
    scripts/fuzz.sh "${KELVARA_FUZZ_SECONDS:-20}"
fi
