#!/usr/bin/env bash
# Restore of a copy-tree backup of 100,000 small files with cvrestore,
# against cp -a of the same tree. The backup is made once by the real
# executor in a throw-away sandbox; then each restore goes into a fresh
# folder (the removal of the previous one is timed for both sides).
#
#   bench/restore/run_bench.sh <bin folder of a Release build> [work folder] [runs]
set -euo pipefail
bin=$(cd "${1:?bin folder}" && pwd)
work=${2:-$(mktemp -d /tmp/cvrestorebench.XXXXXX)}
runs=${3:-3}
for program in cvreg cvexec cvrestore; do
    [ -x "$bin/$program" ] || { echo "missing $bin/$program" >&2; exit 1; }
done
mkdir -p "$work"
work=$(cd "$work" && pwd)
src=$work/src backups=$work/B data=$work/T
# shellcheck source=scripts/lib/sandbox.sh
. "$(dirname "$0")/../../scripts/lib/sandbox.sh"
sandbox_enter "$work" "$backups" "$data"

if [ ! -d "$src" ]; then # 100,000 files of 1-4 KB in 1,000 folders
    /usr/bin/python3 - "$src" <<'PY'
import os, sys
root = sys.argv[1]
blob = os.urandom(4096)
for i in range(100000):
    folder = os.path.join(root, "d%03d" % (i % 1000))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%06d.txt" % i), "wb") as f:
        f.write(blob[: 1024 + (i * 37) % 3072])
PY
fi

sandbox_copytree_job "$bin" "$data/Config/Bench.cvj" "$src"

content_list=$(find "$backups" -name Restore.dat -print -quit)
if [ -z "$content_list" ]; then
    echo "backup of $src ..."
    "$bin/cvexec" /EXECJOB Bench >/dev/null 2>&1
    sandbox_wait_executors "$bin" 3600 || { echo "the backup did not end within an hour" >&2; exit 1; }
    content_list=$(find "$backups" -name Restore.dat -print -quit)
fi
archive=$(dirname "$content_list")

ms() { local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); echo $(((e - s) / 1000000)); }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
cv=() cp=()
for _ in $(seq 1 "$runs"); do
    sync
    cp+=("$(ms sh -c "rm -rf '$work/cp' && cp -a '$src' '$work/cp'")")
    sync
    cv+=("$(ms sh -c "rm -rf '$work/cv' && '$bin/cvrestore' --restore '$archive' --to '$work/cv'")")
done
diff -rq "$src" "$work/cv$src" >/dev/null || { echo "restored tree differs from the source" >&2; exit 1; }
cv_med=$(printf '%s\n' "${cv[@]}" | median)
cp_med=$(printf '%s\n' "${cp[@]}" | median)
echo "restore of 100,000 small files ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
echo "  cvrestore --restore --to : ${cv[*]} ms (median $cv_med)"
echo "  cp -a                    : ${cp[*]} ms (median $cp_med)"
echo "  ratio                    : $(/usr/bin/python3 -c "print(round($cv_med / max($cp_med, 1), 2))")"
