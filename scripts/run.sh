#!/usr/bin/env bash
# Sets up, builds and starts the product. With a display: the management
# program. Without one: a demonstration run in a temporary sandbox.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCV_BUILD_TESTS=OFF
bin=build/bin

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$bin/corvane" ]; then
    exec "$bin/corvane" "$@"
fi
exec ./scripts/demo.sh "$bin"
