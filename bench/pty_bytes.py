#!/usr/bin/env python3
"""Counts the bytes a program writes to its terminal during a whole interactive session.

Runs PROGRAM on a pseudo-terminal of 80x25 in the current directory, waits for each prompt
text in turn and types its answer followed by Enter, and reads everything from the master
side until the program exits. Prints "pty_bytes N exit S" on success.

    bench/pty_bytes.py PROGRAM PROMPT ANSWER [PROMPT ANSWER ...]

A bench helper only: neither the product nor its tests need Python.
"""
import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time

ROWS, COLUMNS = 25, 80
WAIT_SECONDS = 30.0


def main():
    if len(sys.argv) < 2 or len(sys.argv) % 2 != 0:
        sys.exit(__doc__)
    program = sys.argv[1]
    steps = [(sys.argv[i].encode(), sys.argv[i + 1].encode() + b"\r")
             for i in range(2, len(sys.argv), 2)]

    pid, master = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        os.environ["LINES"] = str(ROWS)
        os.environ["COLUMNS"] = str(COLUMNS)
        os.execv(program, [program])
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))

    total = 0
    seen = b""  # output since the last answer, searched for the next prompt
    deadline = time.monotonic() + WAIT_SECONDS
    while True:
        if steps and steps[0][0] in seen:
            os.write(master, steps[0][1])
            steps.pop(0)
            seen = b""
            continue
        left = deadline - time.monotonic()
        if left <= 0:
            os.kill(pid, 9)
            sys.exit("timed out waiting for %r" % (steps[0][0] if steps else b"the exit"))
        ready, _, _ = select.select([master], [], [], left)
        if not ready:
            continue
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO: the slave side is closed, the program has gone
            break
        if not chunk:
            break
        total += len(chunk)
        seen += chunk
    _, status = os.waitpid(pid, 0)
    code = os.waitstatus_to_exitcode(status)
    if steps:
        sys.exit("the program ended before the prompt %r" % steps[0][0])
    print("pty_bytes %d exit %d" % (total, code))


if __name__ == "__main__":
    main()
