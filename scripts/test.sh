#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, then the logic
# libraries again under AddressSanitizer and UndefinedBehaviorSanitizer.
# Each tree is configured with every option it depends on, so a cache left
# by another command cannot change what runs, and CTest fails when it finds
# no test at all.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
. scripts/lib/buildopts.sh

# Most tests spend their time waiting on the programs, servers and disk
# writes they drive, so twice as many tests as cores run side by side.
run_ctest() {
    local dir=$1
    shift
    (cd "$dir" && dbus-run-session -- env QT_QPA_PLATFORM=offscreen CORVANE_POWER=dryrun \
        ctest --output-on-failure --no-tests=error --timeout 600 -j "$(($(nproc) * 2))" "$@")
}

./scripts/build.sh build "${main_build_options[@]}"
run_ctest build

# The sanitizer pass builds no window code: it proves the logic links
# without Qt Widgets as well.
./scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DCV_SANITIZE=ON -DCV_BUILD_GUI=OFF \
    -DCV_BUILD_TESTS=ON -DCV_BUILD_BENCHMARKS=OFF -DCV_BUILD_FUZZERS=OFF \
    "${unity_build_options[@]}"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan -L logic
