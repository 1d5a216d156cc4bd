#!/usr/bin/env bash
# Many small files, measured from outside against cp, rsync and find, in
# one run (not a test). The tree: CV_BENCH_FILES files (default 100,000)
# of 0-2 KB in one folder per 100 files, folder and file names with blanks
# and German umlauts, in a temporary work folder on the file system of the
# targets. Each row is the median of CV_BENCH_RUNS runs (default 3) of each
# side, taken in alternating pairs, with the peak memory (max RSS) of ours:
#
#   ZIP restore              cvrestore --restore … --to   vs  cp -a
#   copy-tree restore        cvrestore --restore … --to   vs  cp -a
#   copy-tree backup, first  cvexec /11 into an empty B:  vs  rsync -a, cp -a
#   copy-tree backup, same   cvexec /11, nothing changed  vs  rsync -a, nothing changed
#   collection alone         bench_collect (mode 4, sort) vs  find -type f -printf
#   one-file job, same       cvexec /11, nothing changed  vs  rsync -a of the file
#
#   bench/smallfiles/run_bench.sh [build folder] [work folder]
#
# The build folder defaults to build/, the one scripts/run.sh makes; the
# programs needed: cvexec cvreg cvrestore, and bench_collect for the
# collection row (left out without it). A work folder given
# again reuses its tree. The executor runs in the foreground: the job is
# queued in the sandbox's settings store and "cvexec /11" is timed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
bin=$build/bin
files=${CV_BENCH_FILES:-100000}
runs=${CV_BENCH_RUNS:-3}
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/cv-smallfiles.XXXXXX")}
mkdir -p "$work"
work=$(cd "$work" && pwd)
for program in cvexec cvreg cvrestore; do
    [ -x "$bin/$program" ] || { echo "missing $bin/$program (cmake --build $build --target $program)" >&2; exit 1; }
done
for tool in rsync find cp /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "$tool missing (scripts/setup.sh)" >&2; exit 1; }
done
# shellcheck source=scripts/lib/sandbox.sh
. "$repo/scripts/lib/sandbox.sh"

build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
echo "build: $build (${build_type:-no type}), commit $(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo ?)"
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), work folder $work ($(df --output=fstype "$work" | tail -1 | tr -d ' '))"

src=$work/Quelle
if [ ! -d "$src" ]; then
    echo "writing $files files below $src ..."
    /usr/bin/python3 - "$src.tmp" "$files" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
blob = os.urandom(2048)
for i in range(count):
    folder = os.path.join(root, "Ordner %04d Übersicht für Jörg" % (i // 100))
    if i % 100 == 0:
        os.makedirs(folder, exist_ok=True)
    name = "Größe %06d.txt" % i if i % 3 else "Datei %06d.dat" % i
    with open(os.path.join(folder, name), "wb") as f:
        f.write(blob[: (i * 7919) % 2049])
PY
    mv "$src.tmp" "$src"
fi
sync

hkcu='Software\KAVRENT\Corvane Backup v5'
# world NAME FORMAT MODE SECTION ENTRY: a fresh sandbox below $work/NAME with
# media set 1 on B: and the job "Bench" saving ENTRY (Windows form) of
# SECTION ([Folder] or [Files]) on target 1; its variables stay exported.
world() {
    local root=$work/$1 format=$2 mode=$3 section=$4 entry=$5
    rm -rf "$root"
    sandbox_enter "$root" "$root/B" "$root/T"
    sandbox_media_set "$bin" "$format" "$mode"
    sandbox_job_file "$root/T/Config/Bench.cvj" "$section" "$entry" "$format" "$mode"
}
windows() { local p=${1//\//\\}; echo "C:$p"; }
# The entry "cvexec /EXECJOB Bench" would make; the spooler is then run
# in the foreground so that its time and memory can be measured.
queue() {
    "$bin/cvreg" set "$hkcu\Spooler" "$(printf '%012X%08X%08X' 0 $$ "$RANDOM")-00000000-11111-4" Bench >/dev/null
}
archive_of() { dirname "$(find "$1/B" -name Restore.egg -print -quit)"; }

# measure LABEL COMMAND...: one timed run; appends "label wall_s maxrss_kb" to results.
results=$work/results.txt
: >"$results"
measure() {
    local label=$1
    shift
    sync
    if ! /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >"$work/out.txt" 2>&1; then
        echo "$label failed:" >&2
        tail -5 "$work/out.txt" >&2
        exit 1
    fi
    echo "$label $(cat "$work/time.txt")" >>"$results"
}

# Each run of our side gets a fresh world where the row needs one; the
# anchors write into a fresh folder each time.
echo "copy-tree backup, first run ($runs x) ..."
for r in $(seq 1 "$runs"); do
    rm -rf "$work/cp" "$work/rs"
    measure cp-first cp -a "$src" "$work/cp"
    measure rsync-first rsync -a "$src/" "$work/rs/"
    world ct 2 1 Folder "$(windows "$src")\\=;2"
    queue
    measure cv-first "$bin/cvexec" /11
done
[ -f "$(archive_of "$work/ct")/Restore.dat" ] || { echo "the copy-tree backup wrote no content list" >&2; exit 1; }
echo "copy-tree backup, nothing changed ($runs x) ..."
for r in $(seq 1 "$runs"); do
    measure rsync-same rsync -a "$src/" "$work/rs/"
    queue
    measure cv-same "$bin/cvexec" /11
done
if [ -x "$bin/bench_collect" ]; then
    echo "collection alone ($runs x) ..."
    collected=$("$bin/bench_collect" 'T:\Config\Bench.cvj')
    [ "$collected" -eq "$files" ] || { echo "collected $collected files of $files" >&2; exit 1; }
    for r in $(seq 1 "$runs"); do
        measure find find "$src" -type f -printf '%T@ %s %p\n'
        measure cv-collect "$bin/bench_collect" 'T:\Config\Bench.cvj'
    done
fi

echo "copy-tree restore ($runs x) ..."
archive=$(archive_of "$work/ct")
for r in $(seq 1 "$runs"); do
    rm -rf "$work/cp" "$work/restored"
    measure cp-restore cp -a "$src" "$work/cp"
    measure cv-restore-copy "$bin/cvrestore" --restore "$archive" --to "$work/restored"
done
diff -rq "$src" "$work/restored$src" >/dev/null || { echo "the restored copy tree differs from the source" >&2; exit 1; }

echo "ZIP backup (once) and ZIP restore ($runs x) ..."
world zip 1 2 Folder "$(windows "$src")\\=;2"
queue
"$bin/cvexec" /11 >/dev/null 2>&1
archive=$(archive_of "$work/zip")
for r in $(seq 1 "$runs"); do
    rm -rf "$work/cp" "$work/restored"
    measure cp-zip cp -a "$src" "$work/cp"
    measure cv-restore-zip "$bin/cvrestore" --restore "$archive" --to "$work/restored"
done
diff -rq "$src" "$work/restored$src" >/dev/null || { echo "the restored ZIP differs from the source" >&2; exit 1; }
"$bin/cvrestore" --verify "$archive" >/dev/null || { echo "cvrestore --verify failed" >&2; exit 1; }

echo "one-file job, nothing changed ($runs x) ..."
one=$(find "$src" -type f -print -quit)
world one 2 1 Files "$(windows "$one")=1"
queue
"$bin/cvexec" /11 >/dev/null 2>&1
mkdir -p "$work/rs-one"
rsync -a "$one" "$work/rs-one/"
for r in $(seq 1 "$runs"); do
    measure rsync-one rsync -a "$one" "$work/rs-one/"
    queue
    measure cv-one "$bin/cvexec" /11
done
rm -rf "$work/cp" "$work/rs" "$work/restored" "$work/rs-one"

median() { awk -v l="$1" '$1 == l {print $'"$2"'}' "$results" | sort -g | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
row() { # TEXT OURS ANCHOR [ANCHOR2]
    local ours anchor ratio mem
    ours=$(median "$2" 2) anchor=$(median "$3" 2) mem=$(median "$2" 3)
    ratio=$(awk -v a="$ours" -v b="$anchor" 'BEGIN {printf "%.2f", a / (b > 0.01 ? b : 0.01)}')
    local extra=""
    if [ -n "${4:-}" ]; then
        local a2
        a2=$(median "$4" 2)
        extra=$(awk -v a="$ours" -v b="$a2" -v n="$4" 'BEGIN {printf " / %.2f x %s (%.2f s)", a / (b > 0.01 ? b : 0.01), n, b}')
    fi
    printf '%-34s %6.2f s  %-12s %6.2f s  %5s x%s  peak %4d MB\n' "$1" "$ours" "$3" "$anchor" "$ratio" "$extra" $((mem / 1024))
}
echo
echo "$files files, $(du -sm "$src" | cut -f1) MB; medians of $runs (ours, anchor, ratio, our peak memory)"
row "ZIP restore vs cp -a" cv-restore-zip cp-zip
row "copy-tree restore vs cp -a" cv-restore-copy cp-restore
row "copy-tree backup, first run" cv-first rsync-first cp-first
row "copy-tree backup, nothing changed" cv-same rsync-same
[ -x "$bin/bench_collect" ] && row "collection alone vs find" cv-collect find
row "one-file job, nothing changed" cv-one rsync-one
echo "raw times: $results"
