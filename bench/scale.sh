#!/bin/sh
# The log pass at scale, in batch mode: a generated log of 1,000,000 lines over 20,000
# stations (limits raised with --max-lines and --max-stations) against the 100,000-line log of
# 500 stations that bench/run_all.sh times, and a 1,000,000-line log of the same 500 stations,
# all timed in the same rounds (tools/time_rounds), with the pass of an empty log for the fixed
# cost of a run. Prints the median of each, the time per line (raw, and less the fixed cost)
# with its ratio to the 100,000-line log, and the peak resident memory of each: memory is to
# grow with the stations, not with the lines.
# Builds nothing: give it a build directory in which logtally and the tools are built.
#
#   bench/scale.sh BUILD_DIR [RUNS]        (RUNS defaults to 7)
set -eu

build=${1:?usage: bench/scale.sh BUILD_DIR [RUNS]}
runs=${2:-7}
build=$(cd "$build" && pwd)
logtally=$build/bin/logtally
loggen=$build/tools/loggen
peak_rss=$build/tools/peak_rss
time_rounds=$build/tools/time_rounds
seed=20261222

for program in "$logtally" "$loggen" "$peak_rss" "$time_rounds"; do
    [ -x "$program" ] || { echo "missing $program: build it first" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/logtally_scale.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"
"$loggen" 100000 "$seed" > SMALL.LOG
"$loggen" 1000000 "$seed" > LONG.LOG
"$loggen" 1000000 "$seed" 20000 > BIG.LOG
: > EMPTY.LOG

small="$logtally -o SMALL.DAT SMALL.LOG"
long="$logtally --max-lines=1000000 -o LONG.DAT LONG.LOG"
big="$logtally --max-lines=1000000 --max-stations=20000 -o BIG.DAT BIG.LOG"
empty="$logtally -o EMPTY.DAT EMPTY.LOG"

# shellcheck disable=SC2086 # the commands are split into their words on purpose
"$time_rounds" "$runs" - $small -- - $long -- - $big -- - $empty > medians
for file in SMALL.DAT LONG.DAT BIG.DAT EMPTY.DAT; do
    [ -s "$file" ] || { echo "logtally wrote no $file: a pass did not end normally" >&2; exit 1; }
done
stations() { echo $(($(wc -l < "$1") - 2)); }

rss() {
    # shellcheck disable=SC2086
    $peak_rss $1 2>&1 > /dev/null | sed -n 's/^peak_rss_kib //p'
}

echo "$runs rounds; seed $seed; peak resident memory from tools/peak_rss"
awk -v s="$(sed -n 1p medians)" -v l="$(sed -n 2p medians)" -v b="$(sed -n 3p medians)" \
    -v e="$(sed -n 4p medians)" \
    -v ss="$(stations SMALL.DAT)" -v ls="$(stations LONG.DAT)" -v bs="$(stations BIG.DAT)" \
    -v sr="$(rss "$small")" -v lr="$(rss "$long")" -v br="$(rss "$big")" -v er="$(rss "$empty")" '
function row(name, lines, st, t, r) {
    raw = t / lines; net = (t - e) / lines
    printf "%-28s %8d %6d %9.2f ms %7.1f ns %7.1f ns  %5.2f x %5.2f x %7d KiB\n", name, lines, st,
        t / 1e6, raw, net, raw / (s / 100000), net / ((s - e) / 100000), r
}
BEGIN {
    printf "%-28s %8s %6s %12s %10s %10s %7s %7s %11s\n", "log", "lines", "calls", "median",
        "per line", "less fixed", "ratio", "ratio", "peak RSS"
    row("100000 lines, 500 stations", 100000, ss, s, sr)
    row("1000000 lines, 500 stations", 1000000, ls, l, lr)
    row("1000000 lines, 20000 stations", 1000000, bs, b, br)
    printf "%-28s %8d %6d %9.2f ms %54d KiB\n", "empty log (fixed cost)", 0, 0, e / 1e6, er
}'
