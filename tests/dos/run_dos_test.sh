#!/bin/sh
# Runs DVSTREAM.COM in the PC emulator dosbox, headless, and checks it against dvtrace:
#  - without FAKEDV, `DVSTREAM 65 > ABSENT.TXT` writes exactly the refusal line with CR LF and
#    ends with status 0;
#  - with FAKEDV playing each version below, the record FAKEDV keeps of each run equals,
#    call for call, what dvtrace prints for the same version and argument, and so do the
#    lines written to standard output and the exit status.
# The one thing that legitimately differs is where the streams lie: dvtrace places them at
# 1000:0100 and on, DOS at DVSTREAM's own DS:offset. So the first PUSHED value of messages
# 0500h and 0501h (the stream's far address) is masked in both; the STREAM line after each
# shows the bytes read through the real address, and every masked DOS address must have the
# same segment (the program's DS).
#
# usage: run_dos_test.sh DOSBOX DOS_DIR DVTRACE WORK_DIR
set -eu
dosbox=$1
dosdir=$2
dvtrace=$3
work=$4

rm -rf "$work"
mkdir -p "$work/c"
cp "$dosdir/DVSTREAM.COM" "$dosdir/FAKEDV.COM" "$work/c/"

# Each case: number, FAKEDV's arguments, dvtrace's options, DVSTREAM's arguments. Beyond the
# three versions: a detection reply with its bytes swapped, a first 110Bh reply of 2 (the
# retry), two arguments (only the first counts), and version 0, under which the detection must
# be the only call.
cases="1|0100|--dv 0100|65
2|0100|--dv 0100|\$ff
3|0100|--dv 0100|
4|0200|--dv 0200|65
5|0200|--dv 0200|\$ff
6|0200|--dv 0200|
7|0201|--dv 0201|65
8|0201|--dv 0201|\$ff
9|0201|--dv 0201|
10|0002|--dv 0002|65
11|0200 0002|--dv 0200 --ax110b 0002|\$ff
12|0200|--dv 0200|7 9
13|0000|--dv 0000|65"

crlf() { printf '%s\r\n' "$1"; }
{
    crlf '@ECHO OFF'
    crlf 'DVSTREAM 65 > ABSENT.TXT'
    crlf 'IF ERRORLEVEL 1 ECHO EXIT NONZERO > ABSENTX.TXT'
    crlf 'IF NOT ERRORLEVEL 1 ECHO EXIT 0 > ABSENTX.TXT'
    echo "$cases" | while IFS='|' read -r n fake trace arg; do
        crlf "FAKEDV $fake"
        crlf "DVSTREAM $arg > O$n.TXT"
        crlf "IF ERRORLEVEL 1 ECHO EXIT NONZERO > X$n.TXT"
        crlf "IF NOT ERRORLEVEL 1 ECHO EXIT 0 > X$n.TXT"
        crlf "FAKEDV /DUMP R$n.TXT"
    done
} > "$work/c/RUN.BAT"

cat > "$work/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
memsize=4
[cpu]
core=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[serial]
serial1=disabled
serial2=disabled
[autoexec]
mount c "$work/c"
c:
call RUN.BAT
exit
CONF

status=0
HOME="$work" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 120 "$dosbox" -conf "$work/dosbox.conf" > "$work/dosbox.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    echo "dosbox ended with status $status (124: killed by the time limit)"
    cat "$work/dosbox.log"
    exit 1
fi

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# dosbox's ECHO leaves the blank before '>' and a CR LF.
exitLine() { sed -e 's/\r$//' -e 's/ *$//' "$1"; }
mask() {
    sed -E 's/^(INT 15 AX=1200 BX=050[01] CX=[0-9A-F]{4} DX=[0-9A-F]{4} ES=[0-9A-F]{4} PUSHED=)[0-9A-F]{8}/\1<stream address>/'
}
segments() {
    sed -nE 's/^INT 15 AX=1200 BX=050[01] .* PUSHED=([0-9A-F]{4})[0-9A-F]{4}.*/\1/p' | sort -u
}

refusal=$(printf 'This program requires DESQview version 2.00 or later.\r\n' | od -An -c)
if [ ! -f "$work/c/ABSENT.TXT" ]; then
    fail "no ABSENT.TXT"
elif [ "$(od -An -c "$work/c/ABSENT.TXT")" != "$refusal" ]; then
    fail "without FAKEDV the output is not the refusal line:"
    od -c "$work/c/ABSENT.TXT"
fi
[ "$(exitLine "$work/c/ABSENTX.TXT" 2>/dev/null)" = "EXIT 0" ] || fail "without FAKEDV the status is not 0"

echo "$cases" | {
    while IFS='|' read -r n fake trace arg; do
        label="FAKEDV $fake, DVSTREAM $arg"
        rec="$work/c/R$n.TXT"
        if [ ! -f "$rec" ]; then
            fail "$label: no record R$n.TXT"
            continue
        fi
        # shellcheck disable=SC2086 # the options are words on purpose
        "$dvtrace" $trace -- $arg > "$work/expected$n.txt"
        grep -v -e '^STDOUT ' -e '^EXIT ' "$work/expected$n.txt" | mask > "$work/expected$n.rec"
        mask < "$rec" > "$work/actual$n.rec"
        if ! diff -u "$work/expected$n.rec" "$work/actual$n.rec"; then
            fail "$label: the record differs from dvtrace's"
        fi
        if [ "$(segments < "$rec" | wc -l)" -gt 1 ]; then
            fail "$label: the streams were not all sent from one data segment"
        fi
        sed -n 's/^STDOUT //p' "$work/expected$n.txt" | while IFS= read -r line; do
            printf '%s\r\n' "$line"
        done > "$work/expected$n.out"
        if ! cmp -s "$work/expected$n.out" "$work/c/O$n.TXT"; then
            fail "$label: standard output differs from dvtrace's STDOUT lines"
            od -c "$work/c/O$n.TXT" | head -5
        fi
        expectedExit=$(sed -n 's/^EXIT //p' "$work/expected$n.txt")
        [ "$expectedExit" = 0 ] || expectedExit=NONZERO
        if [ "$(exitLine "$work/c/X$n.TXT")" != "EXIT $expectedExit" ]; then
            fail "$label: exit status is not $expectedExit"
        fi
    done
    if [ "$failures" -ne 0 ]; then
        echo "$failures failure(s); files in $work"
        exit 1
    fi
}
echo "all DOS runs agree with dvtrace"
