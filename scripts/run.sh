#!/usr/bin/env bash
# Sets up, builds and starts the product. With a display: the management
# program. Without one: a demonstration run in a temporary sandbox.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
. scripts/lib/buildopts.sh
# Same options as the test command, so neither changes what the other
# builds; only the programs are built here.
programs=()
for app in apps/*/; do
    programs+=("$(basename "$app")")
done
BUILD_TARGETS="${programs[*]}" ./scripts/build.sh build "${main_build_options[@]}"
bin=build/bin

# corvane ends with 2 when the display it was given does not answer; the
# demonstration then runs as it does without a display.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$bin/corvane" ]; then
    status=0
    "$bin/corvane" "$@" || status=$?
    [ "$status" -eq 2 ] || exit "$status"
fi
exec ./scripts/demo.sh "$bin"
