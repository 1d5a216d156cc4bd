#!/usr/bin/env bash
# Demonstration without a display, in a throw-away sandbox: nothing of the
# real user's settings or files is touched.
set -euo pipefail
bin=${1:-build/bin}
sandbox=$(mktemp -d /tmp/corvane-demo.XXXXXX)
export CORVANE_HKCU=$sandbox/hkcu.sqlite
export CORVANE_POWER=dryrun
export CORVANE_DRIVES="C=/;T=$sandbox/T"
mkdir -p "$sandbox/T"
echo "Demonstration in $sandbox (settings store $CORVANE_HKCU)"

"$bin/cvreg" set 'Software\KAVRENT\Corvane Backup v5\Options' DataPath "T:\\Corvane Backup\\"
"$bin/cvreg" list 'Software\KAVRENT\Corvane Backup v5\Options'
