#!/usr/bin/env python3
"""Full disks and temporary files, on a small tmpfs of the test's own.

The test enters a mount namespace of its own (unshare --mount, with --map-root-user when it
is not root) and mounts a small tmpfs there, so that filling the disk touches nothing else.
Then, with the real program and typed answers:

  - a data file or a text report that does not fit fails with error 61 at the trap, and the
    earlier file of that name is left as it was, with no temporary file beside it;
  - at each question of such a run (the start questions, the input and output questions, the
    report's name and the trap's own question after the failure), each of ENDINGS (the end
    of the typed answers, SIGINT, SIGTERM, SIGHUP) ends the program, by the signal or with
    status 130, and
    leaves the directory as it was before the run: the earlier files whole, no temporary
    file;
  - all of it once with files written as unnamed files (the usual way on a tmpfs) and once
    with the named temporary files the program falls back on where a file system has no
    unnamed files (strace fails that open with EOPNOTSUPP).

Usage: small_disk.py LOGTALLY
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

INSIDE = "LOGTALLY_SMALL_DISK_NAMESPACE"
DISK_SIZE = "256k"
PAGE = 4096
STATIONS = 300
# The ways a run is ended at a question: the end of the typed answers, or a signal by name.
ENDINGS = ("end of answers", "INT", "TERM", "HUP")


def fail(message):
    print("small_disk: " + message, file=sys.stderr)
    sys.exit(1)


def enter_namespace():
    """Runs this script again inside a mount namespace of its own."""
    if shutil.which("unshare") is None:
        fail("needs unshare (Debian: util-linux) for a mount namespace")
    command = ["unshare", "--mount"]
    if os.geteuid() != 0:
        command.append("--map-root-user")
    probe = subprocess.run(command + ["true"], capture_output=True)
    if probe.returncode != 0:
        fail("needs a mount namespace (root, or user namespaces for --map-root-user): " +
             probe.stderr.decode(errors="replace").strip())
    env = dict(os.environ, **{INSIDE: "1"})
    sys.exit(subprocess.run(command + [sys.executable] + sys.argv, env=env).returncode)


def log_line(kind, stamp, call):
    return ("%c    %s   %s\r\n" % (kind, stamp, call)).encode()


def make_log():
    lines = []
    for i in range(STATIONS):
        call = "W%dAB%c" % (i, chr(65 + i % 26))
        lines.append(log_line("C", "0510%02d" % (i % 50), call))
        lines.append(log_line("X", "0511%02d" % (i % 50), call))
    return b"".join(lines)


class Disk:
    """The tmpfs and the files of one case on it."""

    def __init__(self, mountpoint):
        self.path = mountpoint

    def reset(self, files, free_pages):
        for entry in os.listdir(self.path):
            os.unlink(os.path.join(self.path, entry))
        for name, data in files.items():
            with open(os.path.join(self.path, name), "wb") as f:
                f.write(data)
        # Fill the disk, then give back the pages that are to stay free.
        filler = os.path.join(self.path, "FILLER")
        with open(filler, "wb") as f:
            chunk = b"\0" * (64 * 1024)
            size = 0
            try:
                while True:
                    size += f.write(chunk)
                    f.flush()
            except OSError:
                pass
            try:
                f.close()
            except OSError:
                pass
        size = os.path.getsize(filler)
        os.truncate(filler, max(0, size - size % PAGE - free_pages * PAGE))

    def contents(self):
        found = {}
        for entry in os.listdir(self.path):
            if entry == "FILLER":
                continue
            with open(os.path.join(self.path, entry), "rb") as f:
                found[entry] = f.read()
        return found


# The leak checker of a sanitizer build cannot work under ptrace and would fail every traced
# run; the program's own behaviour is what is tested here.
ENV = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
ENV.pop("LOGTALLY_PRINTER", None)


def find_unnamed_open(logtally, disk, case):
    """The number of the openat call that makes the run's first unnamed file."""
    trace = os.path.join(os.path.dirname(disk.path), "trace")
    disk.reset(case["files"], case["free_pages"])
    subprocess.run(["strace", "-f", "-qq", "-o", trace, "-e", "trace=openat", "--", logtally],
                   input=case["answers"], cwd=disk.path, capture_output=True, timeout=60,
                   env=ENV)
    with open(trace) as f:
        for n, line in enumerate(f, start=1):
            if "O_TMPFILE" in line:
                return n
    fail("%s: the program made no unnamed file on the tmpfs" % case["name"])


def command_for(logtally, named_at):
    if named_at is None:
        return [logtally]
    return ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=openat",
            "-e", "inject=openat:error=EOPNOTSUPP:when=%d" % named_at, "--", logtally]


def program_pid(process, traced, logtally):
    """The logtally process: the process itself, or the child of strace that runs it (strace
    forks short-lived children of its own to probe the kernel first)."""
    if not traced:
        return process.pid
    for _ in range(1000):
        try:
            with open("/proc/%d/task/%d/children" % (process.pid, process.pid)) as f:
                children = f.read().split()
            for child in children:
                with open("/proc/%s/cmdline" % child, "rb") as f:
                    if f.read().split(b"\0")[0] == os.fsencode(logtally):
                        return int(child)
        except OSError:
            pass
        time.sleep(0.01)
    return None


POLL_SYSCALLS = ("7", "271")  # poll, ppoll (x86-64)


def waits_for_a_key(pid):
    """Whether the process is blocked waiting for standard input: in a read of it, or in the
    poll without a time limit of a question, which watches it beside the signals' pipe."""
    try:
        with open("/proc/%d/syscall" % pid) as f:
            fields = f.read().split()
    except OSError:
        return False
    if len(fields) > 3 and fields[0] in POLL_SYSCALLS:
        return int(fields[2], 16) == 2 and int(fields[3], 16) & 0xFFFFFFFF in (0xFFFFFFFF, 0)
    return len(fields) > 1 and fields[0] == "0" and int(fields[1], 16) == 0


def wait_at_question(pid, process):
    deadline = time.monotonic() + 20
    settled = 0
    while time.monotonic() < deadline:
        if process.poll() is not None:
            return False
        settled = settled + 1 if waits_for_a_key(pid) else 0
        if settled >= 3:
            return True
        time.sleep(0.02)
    return False


def run_case(logtally, disk, case, named_at):
    """The whole run, answered to its end: error 61 at the trap, the old file whole."""
    problems = []
    disk.reset(case["files"], case["free_pages"])
    result = subprocess.run(command_for(logtally, named_at), input=case["answers"] + b"n\n",
                            cwd=disk.path, capture_output=True, timeout=60, env=ENV)
    screen = result.stdout
    if result.returncode != 0:
        problems.append("status %d" % result.returncode)
    if b" CAUSE NOT KNOWN, ERROR NUMBER IS  61 \n" not in screen.replace(b" \n", b" \n"):
        if b"ERROR NUMBER IS  61" not in screen:
            problems.append("no error 61 on the screen:\n" + screen.decode(errors="replace"))
    if disk.contents() != case["files"]:
        problems.append("the directory is not as it was: %s" % sorted(disk.contents()))
    return problems


def signal_at_questions(logtally, disk, case, named_at):
    problems = []
    answers = case["answers"].split(b"\n")[:-1]
    # Every question of the run: before the k-th answer, and the trap's after the last one.
    for k in range(len(answers) + 1):
        for how in ENDINGS:
            disk.reset(case["files"], case["free_pages"])
            process = subprocess.Popen(command_for(logtally, named_at), stdin=subprocess.PIPE,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                       cwd=disk.path, env=ENV)
            where = "question %d, %s" % (k + 1, how)
            try:
                for answer in answers[:k]:
                    process.stdin.write(answer + b"\n")
                process.stdin.flush()
                pid = program_pid(process, named_at is not None, logtally)
                if pid is None or not wait_at_question(pid, process):
                    ended = process.poll()
                    problems.append("%s: the program did not wait at the question (%s)" %
                                    (where, "running" if ended is None else
                                     "ended with %d: %s" % (ended, process.stderr.read())))
                    continue
                if how == "end of answers":
                    process.stdin.close()
                    expected = 130
                else:
                    number = getattr(signal, "SIG" + how)
                    os.kill(pid, number)
                    expected = 130 if how == "INT" else -number
                status = process.wait(timeout=20)
                if status != expected:
                    problems.append("%s: status %d, not %d" % (where, status, expected))
                left = disk.contents()
                if left != case["files"]:
                    changed = sorted(set(left) ^ set(case["files"]) |
                                     {n for n in left if left[n] != case["files"].get(n)})
                    problems.append("%s: the directory is not as it was: %s" % (where, changed))
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
                if process.stdin and not process.stdin.closed:
                    try:
                        process.stdin.close()
                    except BrokenPipeError:
                        pass
    return problems


def main():
    if len(sys.argv) != 2:
        fail("usage: small_disk.py LOGTALLY")
    if os.environ.get(INSIDE) != "1":
        enter_namespace()
    logtally = os.path.abspath(sys.argv[1])
    if shutil.which("strace") is None:
        fail("needs strace (Debian: strace; tools/install-deps installs it)")
    work = tempfile.mkdtemp(prefix="logtally-small-disk-")
    mountpoint = os.path.join(work, "disk")
    os.mkdir(mountpoint)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + DISK_SIZE, "tmpfs",
                              mountpoint], capture_output=True)
    if mounted.returncode != 0:
        fail("needs to mount a tmpfs in its mount namespace: " +
             mounted.stderr.decode(errors="replace").strip())
    try:
        disk = Disk(mountpoint)
        log = make_log()
        old_data = b'"START"\r\n"OLD",1,0,0,0,0,0,0,0,0,0\r\n"END",1,0,0,0,0,0,0,0,0,0\r\n'
        old_report = b"an earlier text report\r\n"
        cases = [
            {"name": "data file on a full disk",
             "answers": b"OUT.DAT\nn\nL\nLOG.TXT\nN\n",
             "files": {"LOG.TXT": log, "OUT.DAT": old_data},
             "free_pages": 1},
            {"name": "text report on a full disk",
             "answers": b"OUT.DAT\nn\nL\nLOG.TXT\nF\nREPORT.TXT\n",
             "files": {"LOG.TXT": log, "OUT.DAT": old_data, "REPORT.TXT": old_report},
             "free_pages": 1},
        ]
        problems = []
        for case in cases:
            named_at = find_unnamed_open(logtally, disk, case)
            for kind, at in (("unnamed files", None), ("named temporary files", named_at)):
                for problem in run_case(logtally, disk, case, at) + \
                        signal_at_questions(logtally, disk, case, at):
                    problems.append("%s, %s: %s" % (case["name"], kind, problem))
        for problem in problems:
            print(problem, file=sys.stderr)
        print("small_disk: %d problems" % len(problems))
        sys.exit(1 if problems else 0)
    finally:
        subprocess.run(["umount", mountpoint], capture_output=True)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
