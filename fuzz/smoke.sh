#!/bin/sh
# Builds the fuzz preset and gives every fuzz target a short run on a copy of its seeds (the
# committed ones under fuzz/seeds/<target>/ and the project's test fixtures, with the words of
# fuzz/dicts/<target>.dict where there is one), after replaying the inputs of earlier crashes
# under fuzz/regressions/<target>/. Fails on any crash, leak, time-out or failed property, and
# leaves the offending input in the work directory it names.
#
# FUZZ_SECONDS  time per target (default 20)
# FUZZ_BUILD_DIR  build directory instead of the preset's build-fuzz
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-20}
targets="text_to_number number_form line_editor report_merge log_pass dvstream_argument"

command -v clang++ >/dev/null 2>&1 || {
    echo "fuzz/smoke.sh: clang++ is needed (Debian: clang libclang-rt-14-dev)" >&2
    exit 1
}

cd "$root"
if [ -n "${FUZZ_BUILD_DIR:-}" ]; then
    build=$FUZZ_BUILD_DIR
    cmake --preset fuzz -B "$build" >/dev/null
else
    build=$root/build-fuzz
    cmake --preset fuzz >/dev/null
fi
cmake --build "$build" --target fuzzers -j "${FUZZ_BUILD_JOBS:-4}"

work=$(mktemp -d "${TMPDIR:-/tmp}/logtally-fuzz.XXXXXX")

# A fixture becomes a seed behind the choice bytes its target reads first (all zero).
add_fixtures() { # target, number of choice bytes, files...
    target=$1
    zeros=$2
    shift 2
    for file in "$@"; do
        [ -f "$file" ] || continue
        { head -c "$zeros" /dev/zero; cat "$file"; } >"$work/$target/fixture-$(basename "$file")"
    done
}

for target in $targets; do
    mkdir -p "$work/$target"
    cp "$root/fuzz/seeds/$target/"* "$work/$target/" 2>/dev/null || true
done
add_fixtures log_pass 1 "$root"/logtally/log/testdata/* "$root"/tests/data/*
add_fixtures report_merge 2 "$root"/tests/data/*.dat "$root"/tests/data/*.DAT

status=0
for target in $targets; do
    program=$build/fuzz/${target}_fuzz
    regressions=$root/fuzz/regressions/$target
    if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
        if ! "$program" "$regressions"/* >"$work/$target-regressions.log" 2>&1; then
            echo "fuzz/smoke.sh: $target fails on a regression input; see $work/$target-regressions.log" >&2
            status=1
        fi
    fi
done

pids=""
for target in $targets; do
    dict=$root/fuzz/dicts/$target.dict
    [ -f "$dict" ] && set -- -dict="$dict" || set --
    "$build/fuzz/${target}_fuzz" "$@" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$work/$target-" "$work/$target" \
        >"$work/$target.log" 2>&1 &
    pids="$pids $!:$target"
done
for entry in $pids; do
    pid=${entry%%:*}
    target=${entry#*:}
    if wait "$pid"; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
        echo "fuzz/smoke.sh: $target: $runs runs, nothing found"
    else
        echo "fuzz/smoke.sh: $target FAILED; log and input in $work" >&2
        tail -n 30 "$work/$target.log" >&2
        status=1
    fi
done

if [ "$status" -eq 0 ]; then
    rm -rf "$work"
fi
exit "$status"
