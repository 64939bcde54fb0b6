#!/usr/bin/env python3
"""Fault sweep: every system call that reads or writes the run's files fails once, in turn.

A log run and a merge run in batch mode, each with both reports, are run under strace, which
fails the Nth call of one kind (write, fsync, rename, open, close, read, and the link and mode calls of the
final rename) for N = 1, 2, ... until the run makes no Nth such call. After every run:

  - each file the run writes is wholly as it was before or wholly the new file, byte for byte;
    the printer file holds what it held before and then whole lines of the new printout;
  - files are replaced in the order the run writes them: none is new after one that is old;
  - the inputs are untouched and no temporary file is left in the directory;
  - the exit status is 0 only when every file is new, otherwise 1 with one line on stderr
    (unless the injected failure was the write of that very line).

Usage: fault_sweep.py LOGTALLY FIXTURE_LOG
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

# The calls failed, each with the error it gets, and whether the run must still write every
# file: a link of an unnamed file that the system refuses (EPERM) is made good by a copy.
# "open" is openat on this system.
CALLS = [
    ("write", "ENOSPC", False),
    ("fsync", "EIO", False),
    ("rename", "EIO", False),
    ("openat", "EACCES", False),
    ("close", "EIO", False),
    ("read", "EIO", False),
    ("linkat", "ENOSPC", False),
    ("linkat", "EPERM", True),
    ("fchmod", "EPERM", False),
]

OLD = {
    "OUT.DAT": b'"START"\r\n"OLD",1,0,0,0,0,0,0,0,0,0\r\n"END",1,0,0,0,0,0,0,0,0,0\r\n',
    "REPORT.TXT": b"an earlier text report\r\n",
    "LPT1.PRN": b"an earlier printout\r\n",
}

MAX_CALLS = 2000
VERBOSE = os.environ.get("FAULT_SWEEP_VERBOSE") == "1"  # a sweep that never ends is a failure of its own


def fail(message):
    print("fault_sweep: " + message, file=sys.stderr)
    sys.exit(1)


class Run:
    """One run: its answers, the files it writes in the order it writes them, its inputs."""

    def __init__(self, name, arguments, outputs, inputs):
        self.name = name
        self.arguments = arguments
        self.outputs = outputs  # names, in the order the run commits them
        self.inputs = inputs  # name -> bytes


def prepare(directory, run):
    for entry in os.listdir(directory):
        os.unlink(os.path.join(directory, entry))
    for name, data in list(run.inputs.items()) + list(OLD.items()):
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)


def contents(directory):
    found = {}
    for entry in os.listdir(directory):
        with open(os.path.join(directory, entry), "rb") as f:
            found[entry] = f.read()
    return found


def run_logtally(logtally, directory, run, strace_args=None, trace=None):
    command = [logtally] + run.arguments
    if strace_args is not None:
        command = ["strace", "-f", "-qq", "-o", trace] + strace_args + ["--"] + command
    env = {k: v for k, v in os.environ.items() if k != "LOGTALLY_PRINTER"}
    env["LC_ALL"] = "C"
    result = subprocess.run(command, stdin=subprocess.DEVNULL, cwd=directory,
                            capture_output=True, env=env, timeout=60)
    return result


def injected_line(trace):
    with open(trace, "r", errors="replace") as f:
        for line in f:
            if "(INJECTED)" in line:
                return line.strip()
    return None


def check(run, reference, before, after, result, injected, batch):
    problems = []
    for name, data in run.inputs.items():
        if after.get(name) != data:
            problems.append(name + " (an input) was changed")
    extra = sorted(set(after) - set(before) - set(run.outputs))
    if extra:
        problems.append("left behind: " + ", ".join(extra))
    states = []
    for name in run.outputs:
        old = before.get(name)
        new = reference[name]
        now = after.get(name)
        if name == "LPT1.PRN":
            # A printer takes back nothing it printed: what was printed before the failure
            # stays after the old contents, in whole lines (each goes in one write).
            printed = now[len(old):] if now is not None and now.startswith(old) else None
            if printed is None or not new[len(old):].startswith(printed) or \
                    (printed and not printed.endswith(b"\r\n")):
                problems.append(name + " is not its old contents and whole lines printed")
            states.append("new" if now == new else "old")
            continue
        if now == new:
            states.append("new")
        elif now == old:
            states.append("old")
        else:
            states.append("mixed")
            problems.append(name + " is neither wholly old nor wholly new")
    if "new" in states and "old" in states[:max(i for i, s in enumerate(states) if s == "new")]:
        problems.append("a file was replaced after an earlier one failed: " +
                        ", ".join(n + " " + s for n, s in zip(run.outputs, states)))
    all_new = all(s == "new" for s in states)
    stderr = result.stderr.decode(errors="replace")
    if batch:
        if result.returncode == 0 and not all_new:
            problems.append("status 0 though not every file is new")
        if result.returncode not in (0, 1):
            problems.append("status %d" % result.returncode)
        if result.returncode == 1:
            lines = stderr.splitlines()
            stderr_write_failed = injected is not None and re.match(r"\d+\s+write\(2,", injected)
            if not stderr_write_failed and (len(lines) != 1 or
                                            not lines[0].startswith("logtally: ")):
                problems.append("stderr is not one failure line: %r" % stderr)
    else:
        # The dialogue ends by its own answers (0) or by the end of the answers at a question,
        # which is a break (130); a failed screen dump at the end is 1.
        if result.returncode not in (0, 1, 130):
            problems.append("status %d" % result.returncode)
        if result.returncode == 0 and not all_new and injected and "read(0," not in injected:
            # Status 0 with an old file is the trap's "N", which says so on the screen.
            if b"AN ERROR HAS OCCURRED" not in result.stdout:
                problems.append("status 0, a file not new, and no error shown")
    return problems


def sweep(logtally, directory, run, batch):
    prepare(directory, run)
    reference_run = run_logtally(logtally, directory, run)
    if reference_run.returncode != 0:
        fail("%s: the run without faults ended with %d: %s" %
             (run.name, reference_run.returncode, reference_run.stderr.decode(errors="replace")))
    reference = contents(directory)
    for name in run.outputs:
        if reference.get(name, b"") == OLD.get(name):
            fail("%s: the run without faults did not write %s" % (run.name, name))
    trace = os.path.join(os.path.dirname(directory), "trace")
    failures = []
    runs = 0
    for call, error, must_succeed in CALLS:
        n = 0
        while True:
            n += 1
            if n > MAX_CALLS:
                failures.append("%s: %s: more than %d calls" % (run.name, call, MAX_CALLS))
                break
            prepare(directory, run)
            before = contents(directory)
            result = run_logtally(logtally, directory, run,
                                  ["-e", "trace=" + call,
                                   "-e", "inject=%s:error=%s:when=%d" % (call, error, n)],
                                  trace)
            runs += 1
            injected = injected_line(trace)
            if injected is None:
                break  # the run makes fewer than n such calls: this call is done
            if VERBOSE:
                print("%s: %s #%d: status %d" % (run.name, call, n, result.returncode))
            after = contents(directory)
            problems = check(run, reference, before, after, result, injected, batch)
            if must_succeed and (result.returncode != 0 or
                                 any(after.get(name) != reference[name] for name in run.outputs)):
                problems.append("the run did not write every file")
            for problem in problems:
                failures.append("%s: %s #%d (%s): %s" % (run.name, call, n, injected, problem))
    return runs, failures


def main():
    if len(sys.argv) != 3:
        fail("usage: fault_sweep.py LOGTALLY FIXTURE_LOG")
    logtally, fixture = sys.argv[1], sys.argv[2]
    if shutil.which("strace") is None:
        fail("needs strace (Debian: strace; tools/install-deps installs it)")
    probe = subprocess.run(["strace", "-qq", "-o", "/dev/null", "-e", "inject=getpid:error=EIO:when=1",
                            "--", "true"], capture_output=True)
    if probe.returncode != 0:
        fail("needs strace with fault injection, which cannot trace here: " +
             probe.stderr.decode(errors="replace").strip())
    with open(fixture, "rb") as f:
        log = f.read()

    work = tempfile.mkdtemp(prefix="logtally-sweep-")
    try:
        directory = os.path.join(work, "run")
        os.mkdir(directory)
        prepare(directory, Run("log", b"", [], {"LOG.TXT": log}))
        first = run_logtally(logtally, directory, Run("log", ["-o", "IN.DAT", "LOG.TXT"], [], {}))
        data_file = contents(directory).get("IN.DAT")
        if first.returncode != 0 or not data_file:
            fail("could not make the merge run's input data file")

        # Both reports: the text report first, then the printout, then the data file.
        runs = [
            Run("log run", ["-o", "OUT.DAT", "-t", "REPORT.TXT", "-p", "LOG.TXT"],
                ["REPORT.TXT", "LPT1.PRN", "OUT.DAT"], {"LOG.TXT": log}),
            Run("merge run", ["-o", "OUT.DAT", "-m", "-t", "REPORT.TXT", "-p", "IN.DAT"],
                ["REPORT.TXT", "LPT1.PRN", "OUT.DAT"], {"IN.DAT": data_file}),
        ]
        total = 0
        failures = []
        for run in runs:
            count, found = sweep(logtally, directory, run, batch=True)
            total += count
            failures += found
        for line in failures:
            print(line, file=sys.stderr)
        print("fault_sweep: %d runs, %d problems" % (total, len(failures)))
        sys.exit(1 if failures else 0)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
