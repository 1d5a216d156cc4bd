#!/usr/bin/env bash
# Configures and builds one build tree:
#   scripts/build.sh DIR [cmake args...]
# With BUILD_TARGETS set (blank-separated), only those targets are built.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" >/dev/null
targets=()
for t in ${BUILD_TARGETS:-}; do
    targets+=(--target "$t")
done
cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
