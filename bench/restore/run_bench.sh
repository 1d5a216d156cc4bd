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
mkdir -p "$work/home" "$backups" "$data/Config" "$work/tmp"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_STATE_HOME=$work/home/.local/state TMPDIR=$work/tmp CORVANE_HKCU=$work/hkcu.sqlite
export CORVANE_POWER=dryrun CORVANE_ANSWERS= CORVANE_DRIVES="C=/;B=$backups;T=$data"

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

hkcu='Software\KAVRENT\Corvane Backup v5'
set_value() { "$bin/cvreg" set "$@" >/dev/null; }
set_value "$hkcu\Options" DataPath 'T:\'
set_value -t int "$hkcu\Options" FinishSound 0
set_value -t bool "$hkcu\MediaSet\1" SetupDone 1
set_value -t bool "$hkcu\MediaSet\1" MediaEnabled 1
set_value -t int "$hkcu\MediaSet\1" MediaType 1
set_value "$hkcu\MediaSet\1" Caption Festplatte
set_value "$hkcu\MediaSet\1" DriveLetter B
set_value -t int "$hkcu\MediaSet\1" Format 2
set_value -t int "$hkcu\MediaSet\1" Mode 2
set_value "$hkcu\MediaSet\1" Folder Backups
{
    printf '\xff\xfe'
    printf '[General]\r\nCategory=4\r\n[Folder]\r\n%s=;2\r\n[Target#1]\r\nEnabled=1\r\nFormat=2\r\nMode=2\r\n' \
        "C:${src//\//\\}\\" | iconv -f UTF-8 -t UTF-16LE
} >"$data/Config/Bench.cvj"

content_list=$(find "$backups" -name Restore.dat -print -quit)
if [ -z "$content_list" ]; then
    echo "backup of $src ..."
    "$bin/cvexec" /EXECJOB Bench >/dev/null 2>&1
    # /EXECJOB starts the spooler detached: wait until no executor of this
    # build is left.
    running() {
        local p
        for p in /proc/[0-9]*; do
            [ "$(readlink "$p/exe" 2>/dev/null)" = "$bin/cvexec" ] && return 0
        done
        return 1
    }
    while running; do sleep 1; done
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
