#!/usr/bin/env bash
# The restore benchmark's 100,000-file copy tree restored through the
# restore pages and by `cvrestore --restore --to`, both timed in one run.
# The source tree and its backup come from bench/restore/run_bench.sh (made
# once per work folder; a work folder of that benchmark is reused).
#
#   bench/manager/run_restore_pages.sh <bin folder> [work folder] [runs]
set -euo pipefail
bin=$(cd "${1:?bin folder}" && pwd)
work=${2:-$(mktemp -d /tmp/cvrestorepages.XXXXXX)}
runs=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$bin/bench_restore_pages" ] || { echo "missing $bin/bench_restore_pages" >&2; exit 1; }
mkdir -p "$work"
work=$(cd "$work" && pwd)
if [ -z "$(find "$work/B" -name Restore.dat -print -quit 2>/dev/null)" ]; then
    "$here/../restore/run_bench.sh" "$bin" "$work" 1
fi
# shellcheck source=scripts/lib/sandbox.sh
. "$here/../../scripts/lib/sandbox.sh"
sandbox_enter "$work" "$work/B" "$work/T"
archive=$(dirname "$(find "$work/B" -name Restore.dat -print -quit)")
echo "restore of 100,000 small files ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
result=$("$bin/bench_restore_pages" "$archive" "$bin/cvrestore" "$runs")
echo "$result"
restored="$(sed -n 's/^restored into: //p' <<<"$result")$work/src"
diff -rq "$work/src" "$restored" >/dev/null || { echo "restored tree differs from the source" >&2; exit 1; }
echo "the pages' tree equals the source"
