#!/usr/bin/env bash
# ZIP writer benchmark (not a test): formats 1 and 4 at levels 1, 5 and 9
# against Info-ZIP `zip` and `7zz a -tzip`, on a generated tree.
#
#   bench/zip/run_bench.sh <build dir> [work dir]
#
# BENCH_MB (default 600) sizes the large-file tree (~3,000 files);
# BENCH_SMALL (default 100000) is the number of small files;
# BENCH_BIG_GB (default 2) is the size of the one big file that the tree
# "big" adds to the large tree (hard links, no copies; 0: no such tree).
# BENCH_TREES (default "large small big") and BENCH_LEVELS (default
# "1 5 9") choose what runs; BENCH_7ZZ_LEVELS (default: all levels) the
# levels 7-Zip runs at (its level 9 takes many times longer).
# Rows: Info-ZIP, 7-Zip, format 1 (deflating ahead, one thread per core),
# format 1 serial (libzip deflates as it writes), format 4.
# BENCH_ROWS chooses them (default "infozip 7zz format1 f1-serial format4");
# further rows: "7zz-aes" (7-Zip with AES-256 and the same password) and
# "f4-before" (format 4 by the bench_zipwriter of the build BENCH_BEFORE).
# BENCH_REPEAT (default 1) runs the rows that many times in turn (paired
# runs); each round's ratios are against that round's Info-ZIP.
# Prints wall time, CPU time (user + system), size and peak memory (max
# RSS), all from /usr/bin/time -v, and the ratios against Info-ZIP.
set -euo pipefail

build=${1:?usage: run_bench.sh <build dir> [work dir]}
work=${2:-/tmp/cv-zipbench}
mb=${BENCH_MB:-600}
small=${BENCH_SMALL:-100000}
biggb=${BENCH_BIG_GB:-2}
trees=${BENCH_TREES:-large small big}
levels=${BENCH_LEVELS:-1 5 9}
levels7=${BENCH_7ZZ_LEVELS:-$levels}
rows=${BENCH_ROWS:-infozip 7zz format1 f1-serial format4}
repeat=${BENCH_REPEAT:-1}
before=${BENCH_BEFORE:-}
bench="$build/bin/bench_zipwriter"
[ -x "$bench" ] || bench=$(find "$build" -name bench_zipwriter -type f -perm -u+x | head -1)
[ -x "$bench" ] || { echo "bench_zipwriter not built (ninja bench_zipwriter)"; exit 1; }
benchBefore=
if [ -n "$before" ]; then
    benchBefore=$(find "$before" -name bench_zipwriter -type f -perm -u+x | head -1)
    [ -x "$benchBefore" ] || { echo "no bench_zipwriter in $before"; exit 1; }
fi

# Info-ZIP's -n takes the same 34 stored types as the writer.
stored=".gif:.jpg:.jpeg:.png:.mp3:.rm:.wmv:.mpg:.avi:.mpeg:.fly:.its:.arc:.arj:.b64:.bhx:.cab:.rar:.gz:.hqx:.lha:.lzh:.mim:.iso:.tar:.taz:.tgz:.tz:.uu:.gzip:.uue:.xxe:.z:.zip"

mkdir -p "$work"
gen() { # <dir> <total MiB> <files>
    /usr/bin/python3 - "$1" "$2" "$3" <<'PY'
import os, random, sys
root, total_mb, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
if os.path.isdir(root):
    sys.exit(0)
rnd = random.Random(4711)
words = [''.join(rnd.choice('abcdefghijklmnopqrstuvwxyzäöü') for _ in range(rnd.randint(2, 11))) for _ in range(5000)]
per = max(1, total_mb * 1024 * 1024 // count)
for i in range(count):
    d = os.path.join(root, 'd%03d' % (i % 97), 's%02d' % (i % 13))
    os.makedirs(d, exist_ok=True)
    kind = i % 10
    size = max(16, int(per * rnd.uniform(0.2, 1.8)))
    if kind == 0:   # already compressed: stored by every tool
        data = os.urandom(size); name = 'f%06d.jpg' % i
    elif kind == 1: # binary-ish, hardly compressible
        data = bytes(rnd.getrandbits(8) & 0x3f for _ in range(min(size, 65536))) * (size // 65536 + 1)
        data = data[:size]; name = 'f%06d.bin' % i
    else:           # text
        out = []; n = 0
        while n < size:
            line = ' '.join(rnd.choice(words) for _ in range(12)) + '\n'
            out.append(line); n += len(line.encode())
        data = ''.join(out).encode()[:size]; name = 'f%06d.txt' % i
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)
PY
}
# Only the trees that run are generated (big needs large).
case " $trees " in *" large "*|*" big "*) gen "$work/large" "$mb" 3000 ;; esac
case " $trees " in *" small "*) gen "$work/small" $(( small / 1000 + 1 )) "$small" ;; esac
if [ "$biggb" -gt 0 ] && [ ! -d "$work/big" ] && case " $trees " in *" big "*) true ;; *) false ;; esac; then
    cp -al "$work/large" "$work/big.tmp"
    /usr/bin/python3 - "$work/big.tmp/big.dat" "$biggb" <<'PY'
import os, random, sys
path, gib = sys.argv[1], int(sys.argv[2])
rnd = random.Random(815)
words = [''.join(rnd.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rnd.randint(2, 11))) for _ in range(5000)]
pool = (' '.join(rnd.choice(words) for _ in range(3_000_000))).encode()  # ~20 MB of text
low = bytes(rnd.getrandbits(8) & 0x3f for _ in range(1 << 20))
with open(path, 'wb') as f:
    for i in range(gib * 1024):
        kind = i % 10
        if kind == 0:
            f.write(os.urandom(1 << 20))
        elif kind == 1:
            f.write(low)
        else:
            at = rnd.randrange(0, len(pool) - (1 << 20))
            f.write(pool[at:at + (1 << 20)])
PY
    mv "$work/big.tmp" "$work/big"
fi

measure() { # <label> <archive> <command...>: prints "label seconds bytes maxrss_kib cpu_seconds"
    local label=$1 archive=$2; shift 2
    rm -f "$archive"
    sync
    /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>&1 || { echo "$label FAILED"; return; }
    local secs rss cpu
    secs=$(awk -F': ' '/Elapsed \(wall clock\)/{n=split($2,a,":"); s=0; for(i=1;i<=n;i++) s=s*60+a[i]; print s}' "$work/time.txt")
    rss=$(awk -F': ' '/Maximum resident set size/{print $2}' "$work/time.txt")
    cpu=$(awk -F': ' '/User time|System time/{s+=$2} END{print s}' "$work/time.txt")
    echo "$label $secs $(stat -c %s "$archive") $rss $cpu"
}
has() { case " $rows " in *" $1 "*) return 0 ;; esac; return 1; }

for tree in $trees; do
    src="$work/$tree"
    [ -d "$src" ] || continue
    for level in $levels; do
        res="$work/results-$tree-$level.txt"
        for ((round = 1; round <= repeat; ++round)); do
            measure infozip "$work/iz.zip" bash -c "cd '$src' && zip -q -r -$level -n '$stored' '$work/iz.zip' ."
            case " $levels7 " in *" $level "*)
                has 7zz && measure 7zz "$work/7z.zip" 7zz a -tzip -mx=$level "$work/7z.zip" "$src/"
                has 7zz-aes && measure 7zz-aes "$work/7za.zip" 7zz a -tzip -mem=AES256 -pbench-password \
                    -mx=$level "$work/7za.zip" "$src/" ;;
            esac
            has format1 && measure format1 "$work/f1.zip" "$bench" $level "$src" "$work/f1.zip"
            has f1-serial && measure f1-serial "$work/f1s.zip" env BENCH_THREADS=0 "$bench" $level "$src" "$work/f1s.zip"
            has f4-before && [ -n "$benchBefore" ] &&
                measure f4-before "$work/f4b.zep" "$benchBefore" $level "$src" "$work/f4b.zep" bench-password
            has format4 && measure format4 "$work/f4.zep" "$bench" $level "$src" "$work/f4.zep" bench-password
            true
        done > "$res"
        echo "== tree $tree, level $level"
        awk '$1=="infozip"{t=$2; s=$3; c=$5} {printf "  %-9s %8.2f s %13d B  rss %7.1f MB  cpu %8.2f s   time x%.2f  size x%.3f  cpu x%.2f\n", $1, $2, $3, $4/1024, $5, $2/t, $3/s, $5/c}' "$res"
    done
done
# Every archive last written is checked by 7-Zip.
for archive in "$work/f1.zip" "$work/f1s.zip" "$work/f4.zep" "$work/f4b.zep"; do
    [ -f "$archive" ] || continue
    7zz t -pbench-password "$archive" >/dev/null && echo "7zz t $(basename "$archive"): ok" ||
        echo "7zz t $(basename "$archive"): FAILED"
done
