#!/bin/sh
# All logtally benchmarks in one run, printed as one table of medians and ratios:
#   - the scripted 100000-line log pass against `wc -l` and against an awk tally of the same
#     log (bench/awk_tally.awk), all three timed in every round, one right after the other,
#     so that a busy machine slows them alike;
#   - the merge of a 10000-record report data file and the pass of an empty log (the fixed
#     cost of a run), each against `wc -l` in rounds of their own: their writes and syncs
#     would otherwise keep the disk busy for whichever run comes next and slow it, which says
#     something of the benchmark, not of the log pass;
#   - instructions per log line under callgrind (the log minus an empty log);
#   - heap allocations per log line (the log minus an empty log);
#   - bytes written to an 80x25 pseudo-terminal for the whole interactive log pass;
#   - peak resident memory of the log pass.
# Builds nothing: give it a build directory in which logtally and the tools are built.
#
#   bench/run_all.sh BUILD_DIR [RUNS]        (RUNS defaults to 15)
set -eu

bench=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: bench/run_all.sh BUILD_DIR [RUNS]}
runs=${2:-15}
build=$(cd "$build" && pwd)
logtally=$build/bin/logtally
loggen=$build/tools/loggen
peak_rss=$build/tools/peak_rss
time_rounds=$build/tools/time_rounds
logtally_shared=$build/tools/logtally_shared
lines=100000
records=10000
seed=20261222

for program in "$logtally" "$logtally_shared" "$loggen" "$time_rounds"; do
    [ -x "$program" ] || { echo "missing $program: build it first" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/logtally_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"
"$loggen" "$lines" "$seed" > LOG.TXT
: > EMPTY.TXT

# A report data file of 10000 station records over 500 call signs, each record's counters
# different, and its END record with the column totals.
awk -v n="$records" 'BEGIN {
    printf "\"START\"\r\n"
    for (i = 0; i < n; i++) {
        s = i % 500
        v[1] = 1 + i % 3; v[2] = i % 2; v[3] = i % 4; v[4] = i % 60; v[5] = i % 5
        v[6] = i % 7; v[7] = i % 3; v[8] = i % 2; v[9] = i % 11; v[10] = i % 13
        printf "\"K%dST%c\"", s, 65 + s % 26
        for (j = 1; j <= 10; j++) { printf ",%d", v[j]; t[j] += v[j] }
        printf "\r\n"
    }
    printf "\"END\""
    for (j = 1; j <= 10; j++) printf ",%d", t[j]
    printf "\r\n"
}' > REPORT.DAT

log_answers() { printf 'OUT.DAT\nn\nl\n%s\nn\n' "$1"; }
merge_answers() { printf 'MERGED.DAT\nn\nr\nREPORT.DAT\nn\nn\n'; }

# The answers are typed from files, as a nightly job would feed them, so that no extra
# process of the pipeline is timed with logtally.
log_answers LOG.TXT > log.answers
log_answers EMPTY.TXT > empty.answers
merge_answers > merge.answers

# The inputs just written are still on their way to the disk; a run's fsync would wait for
# them too. Let them land before anything is timed.
sync

# time_rounds runs them one after the other in every round, the order turned by one each
# round, and clocks each from its fork to its exit, so neither a shell nor a timing process is
# counted with any of them.
"$time_rounds" "$runs" \
    - wc -l LOG.TXT -- \
    - awk -f "$bench/awk_tally.awk" LOG.TXT -- \
    log.answers "$logtally" > medians
"$time_rounds" "$runs" \
    - wc -l LOG.TXT -- \
    merge.answers "$logtally" -- \
    empty.answers "$logtally" > other_medians
[ -s OUT.DAT ] || { echo "logtally wrote no OUT.DAT: the log pass did not end normally" >&2; exit 1; }
[ -s MERGED.DAT ] || { echo "logtally wrote no MERGED.DAT: the merge did not end normally" >&2; exit 1; }
wc_ns=$(sed -n 1p medians)
awk_ns=$(sed -n 2p medians)
log_ns=$(sed -n 3p medians)
other_wc_ns=$(sed -n 1p other_medians)
merge_ns=$(sed -n 2p other_medians)
empty_ns=$(sed -n 3p other_medians)

ir_line="not measured (no valgrind)"
alloc_line=$ir_line
if command -v valgrind > /dev/null 2>&1; then
    instructions() {
        log_answers "$1" | valgrind --tool=callgrind --callgrind-out-file=callgrind.out \
            "$logtally" > /dev/null 2> callgrind.log
        awk '/^(summary|totals):/ { print $2; exit }' callgrind.out
    }
    log_ir=$(instructions LOG.TXT)
    empty_ir=$(instructions EMPTY.TXT)
    ir_line=$(awk -v l="$log_ir" -v e="$empty_ir" -v n="$lines" \
        'BEGIN { printf "%.0f per line (%d with the log, %d with an empty log)", (l - e) / n, l, e }')

    # Heap allocations beyond those of an empty log: none per line. Counted on the same
    # program linked against the shared C library, where valgrind can see malloc.
    allocations() {
        log_answers "$1" | valgrind --tool=memcheck "$logtally_shared" > /dev/null 2> memcheck.log
        sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' memcheck.log | tr -d ,
    }
    log_allocs=$(allocations LOG.TXT)
    empty_allocs=$(allocations EMPTY.TXT)
    alloc_line=$(awk -v l="$log_allocs" -v e="$empty_allocs" -v n="$lines" \
        'BEGIN { printf "%.4f per line (%d with the log, %d with an empty log)", (l - e) / n, l, e }')
fi

pty_line="not measured (no python3)"
if command -v python3 > /dev/null 2>&1; then
    rm -f OUT.DAT
    pty_bytes=$(python3 "$bench/pty_bytes.py" "$logtally" "OUTPUT filename" OUT.DAT "(y/N)" n \
        "(R/L)" l "LOG Filename" LOG.TXT "(P/f/b/n)" n | sed -n 's/^pty_bytes \([0-9]*\) exit 0$/\1/p')
    [ -n "$pty_bytes" ] && [ -s OUT.DAT ] || { echo "the pseudo-terminal session failed" >&2; exit 1; }
    pty_line=$(awk -v b="$pty_bytes" 'BEGIN { printf "%d bytes (%.1f KiB) for the whole session", b, b / 1024 }')
fi

rss_line="not measured"
if [ -x "$peak_rss" ]; then
    rss=$(log_answers LOG.TXT | "$peak_rss" "$logtally" 2>&1 > /dev/null | sed -n 's/^peak_rss_kib //p')
    [ -n "$rss" ] && rss_line=$(awk -v k="$rss" 'BEGIN { printf "%d KiB (%.1f MiB)", k, k / 1024 }')
fi

echo "log: $lines lines, $(wc -c < LOG.TXT) bytes, seed $seed; report data file: $records records; $runs rounds"
awk -v w="$wc_ns" -v a="$awk_ns" -v l="$log_ns" -v w2="$other_wc_ns" -v m="$merge_ns" \
    -v e="$empty_ns" 'BEGIN {
    printf "%-34s %10s  %s\n", "measurement", "median", "ratio"
    printf "%-34s %7.2f ms  %s\n", "wc -l on the log", w / 1e6, "1.00"
    printf "%-34s %7.2f ms  %.2f x wc -l\n", "awk tally of the log", a / 1e6, a / w
    printf "%-34s %7.2f ms  %.2f x wc -l, %.2f x awk tally\n", "logtally log pass (scripted)", l / 1e6, l / w, l / a
    printf "%-34s %7.2f ms  %s\n", "wc -l on the log, other rounds", w2 / 1e6, "1.00"
    printf "%-34s %7.2f ms  %.2f x wc -l\n", "logtally merge of 10000 records", m / 1e6, m / w2
    printf "%-34s %7.2f ms  %.2f x wc -l\n", "logtally pass of an empty log", e / 1e6, e / w2
}'
echo "instructions: $ir_line"
echo "heap allocations: $alloc_line"
echo "terminal output: $pty_line"
echo "peak resident memory of the log pass: $rss_line"
