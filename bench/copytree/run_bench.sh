#!/usr/bin/env bash
# Copy-tree target run against cp -a and rsync -a, on two generated trees:
#   large: about 3,000 files / 600 MB;  small: 100,000 small files.
# Measures the first (full) run and an update run with nothing changed.
#
#   bench/copytree/run_bench.sh <build folder> [work folder]
#
# With a spooler in the build (cvexec /EXECJOB + /11) the driver can be
# swapped for the real program; until then bench_copytree runs the same
# collection and target run in-process. Use a Release build.
set -euo pipefail
build=${1:?build folder}
work=${2:-$(mktemp -d /tmp/cvbench.XXXXXX)}
driver="$build/bin/bench_copytree"
[ -x "$driver" ] || { echo "missing $driver (ninja bench_copytree)"; exit 1; }
command -v rsync >/dev/null || { echo "rsync missing (scripts/setup.sh)"; exit 1; }

gen_large() { # 3,000 files, 600 MB, 30 folders
    local d=$1; mkdir -p "$d"
    for i in $(seq 0 29); do mkdir -p "$d/dir$i"; done
    for i in $(seq 0 2999); do
        head -c 209715 /dev/urandom >"$d/dir$((i % 30))/file$i.bin"
    done
}
gen_small() { # 100,000 files of 1-4 KB, 1,000 folders
    local d=$1; mkdir -p "$d"
    python3 - "$d" <<'PY'
import os, sys
root = sys.argv[1]
blob = os.urandom(4096)
for i in range(100000):
    folder = os.path.join(root, "d%03d" % (i % 1000))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%06d.txt" % i), "wb") as f:
        f.write(blob[: 1024 + (i * 37) % 3072])
PY
}

ms() { local s e; s=$(date +%s%N); "$@" >/dev/null; e=$(date +%s%N); echo $(((e - s) / 1000000)); }
dropcache() { sync; }

bench() {
    local name=$1 src=$2
    local w="$work/$name"; rm -rf "$w"; mkdir -p "$w"
    dropcache
    local cp_ms rs_ms rs2_ms
    cp_ms=$(ms cp -a "$src" "$w/cp")
    rs_ms=$(ms rsync -a "$src/" "$w/rs/")
    rs2_ms=$(ms rsync -a "$src/" "$w/rs/")
    local first second
    first=$("$driver" "$w/cv" "$src")
    second=$("$driver" "$w/cv" "$src")
    local cv1 cv2
    cv1=$(sed -n 's/.*total_ms=\([0-9]*\).*/\1/p' <<<"$first")
    cv2=$(sed -n 's/.*total_ms=\([0-9]*\).*/\1/p' <<<"$second")
    echo "== $name"
    echo "   first run : cvexec-target ${cv1} ms | cp -a ${cp_ms} ms | rsync -a ${rs_ms} ms | ratio to rsync $(python3 -c "print(round($cv1/$rs_ms,2))")"
    echo "   no change : cvexec-target ${cv2} ms | rsync -a ${rs2_ms} ms | ratio to rsync $(python3 -c "print(round($cv2/max($rs2_ms,1),2))")"
    echo "   driver    : $first"
    echo "               $second"
}

[ -d "$work/src-large" ] || gen_large "$work/src-large"
[ -d "$work/src-small" ] || gen_small "$work/src-small"
bench large "$work/src-large"
bench small "$work/src-small"
echo "work folder: $work"
