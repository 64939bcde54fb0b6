#!/bin/sh
# Times the log pass of the real logtally binary on a 100000-line generated log, against
# `wc -l` on the same file in the same run, and reports instructions per log line, heap
# allocations per log line and peak memory. Builds nothing: give it a build directory in which
# logtally and the tools are built.
#
#   bench/log_pass.sh BUILD_DIR [RUNS]        (RUNS defaults to 15)
set -eu

build=${1:?usage: bench/log_pass.sh BUILD_DIR [RUNS]}
runs=${2:-15}
build=$(cd "$build" && pwd)
logtally=$build/bin/logtally
loggen=$build/tools/loggen
peak_rss=$build/tools/peak_rss
lines=100000
seed=20261222

for program in "$logtally" "$loggen"; do
    [ -x "$program" ] || { echo "missing $program: build it first" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/log_pass_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"
"$loggen" "$lines" "$seed" > LOG.TXT
: > EMPTY.TXT
answers() { printf 'OUT.DAT\nn\nl\n%s\nn\n' "$1"; }

now_ns() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Both timed in each round, one right after the other, so that a busy machine slows both.
: > wc.times
: > logtally.times
i=0
while [ "$i" -lt "$runs" ]; do
    t0=$(now_ns)
    wc -l LOG.TXT > /dev/null
    t1=$(now_ns)
    answers LOG.TXT | "$logtally" > /dev/null
    t2=$(now_ns)
    echo $((t1 - t0)) >> wc.times
    echo $((t2 - t1)) >> logtally.times
    i=$((i + 1))
done
wc_ns=$(median < wc.times)
run_ns=$(median < logtally.times)
[ -s OUT.DAT ] || { echo "logtally wrote no OUT.DAT: the run did not end normally" >&2; exit 1; }

echo "log: $lines lines, $(wc -c < LOG.TXT) bytes, seed $seed; $runs runs"
awk -v w="$wc_ns" -v r="$run_ns" 'BEGIN {
    printf "median wall time: wc -l %.2f ms, logtally %.2f ms, ratio %.2f\n", w / 1e6, r / 1e6, r / w
}'

if command -v valgrind > /dev/null 2>&1; then
    instructions() {
        answers "$1" | valgrind --tool=callgrind --callgrind-out-file=callgrind.out \
            "$logtally" > /dev/null 2> callgrind.log
        awk '/^(summary|totals):/ { print $2; exit }' callgrind.out
    }
    log_ir=$(instructions LOG.TXT)
    empty_ir=$(instructions EMPTY.TXT)
    awk -v l="$log_ir" -v e="$empty_ir" -v n="$lines" 'BEGIN {
        printf "instructions: %d with the log, %d with an empty log, %.0f per line\n", l, e, (l - e) / n
    }'

    allocations() {
        answers "$1" | valgrind --tool=memcheck "$logtally" > /dev/null 2> memcheck.log
        sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' memcheck.log | tr -d ,
    }
    log_allocs=$(allocations LOG.TXT)
    empty_allocs=$(allocations EMPTY.TXT)
    awk -v l="$log_allocs" -v e="$empty_allocs" -v n="$lines" 'BEGIN {
        printf "heap allocations: %d with the log, %d with an empty log, %.4f per line\n", l, e, (l - e) / n
    }'
else
    echo "valgrind not found: no instruction or allocation counts"
fi

if [ -x /usr/bin/time ] && /usr/bin/time -v true > /dev/null 2>&1; then
    answers LOG.TXT | /usr/bin/time -v "$logtally" > /dev/null 2> time.log
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): *//p' time.log)
elif [ -x "$peak_rss" ]; then
    answers LOG.TXT | "$peak_rss" "$logtally" > /dev/null 2> time.log
    rss=$(sed -n 's/^peak_rss_kib //p' time.log)
else
    rss=""
fi
if [ -n "$rss" ]; then
    awk -v k="$rss" 'BEGIN { printf "peak resident memory: %d KiB (%.1f MiB)\n", k, k / 1024 }'
else
    echo "neither GNU time nor the peak_rss tool: no peak memory"
fi
