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

options='Software\KAVRENT\Corvane Backup v5\Options'
"$bin/cvreg" set "$options" DataPath 'T:\Corvane Backup\'
"$bin/cvreg" set -t int "$options" MirrorCleanupDelay 14
"$bin/cvreg" set -t bool "$options" Sounds true
"$bin/cvreg" set-secure-string "$options" Encryption 'Geheim'
"$bin/cvreg" list "$options"
echo "DataPath: $("$bin/cvreg" get "$options" datapath)"
echo "Encryption (entschlüsselt): $("$bin/cvreg" get-secure-string "$options" Encryption)"
