#!/bin/bash
# Builds bench_filecollection in Release mode and runs it.
# Usage: bench/filecollection/run_bench.sh [build-dir] [small|large|both] [rounds]
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-/tmp/cv-bench-filecollection-build}"
shift || true
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCV_BUILD_GUI=OFF -DCV_BUILD_TESTS=OFF \
    -DCV_BUILD_BENCHMARKS=ON > /dev/null
cmake --build "$build" --target bench_filecollection -j2 > /dev/null
exec "$build/bin/bench_filecollection" "$@"
