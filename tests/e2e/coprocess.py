#!/usr/bin/env python3
"""zolt driven as a coprocess: each line is answered before the next is sent.

Usage: coprocess.py ZOLT

zolt runs interactively with pipes on standard input and output, as a
program that writes a line and waits for the answer drives it. Every answer
must arrive while the pipe stays open; the timeout only guards against a
hang (a line held back until 8192 bytes or the end of input arrive would
never be answered). Closing standard input then ends zolt with status 0.

Exit status 0 when the conversation went as expected, 1 otherwise.
"""
import os
import re
import select
import subprocess
import sys
import time

ZOLT = os.path.abspath(sys.argv[1])
TIMEOUT = 20  # seconds for one answer: a hang guard, not a measurement
BANNER = re.compile(rb"ZOLT: v2\.3\.0 [^\n]*\nEnter commands: type `quit` to finish or `help` for help\.\n")

# (what is written, in pieces sent one after another; the answer expected).
# A piece ending in a carriage return leaves the line open: zolt must wait
# for the line feed and drop the CR before it.
CONVERSATION = [
    ([b"2+3\n"], b"5\n"),
    ([b"x = 6 * 7\n"], b"42\n"),
    ([b"puts x\r", b"\n"], b"42\n"),
    ([b"if (x == 42) then\n", b"  puts 1\n", b"fi\r\n"], b"1\n1\n"),
    ([b"pow(2, 64)\n"], b"18446744073709551616\n"),
]


def answer(out, want):
    """Reads until the answer is complete; None when it does not come in time."""
    got = b""
    deadline = time.monotonic() + TIMEOUT
    while len(got) < len(want):
        left = deadline - time.monotonic()
        ready, _, _ = select.select([out], [], [], max(left, 0))
        if not ready:
            return None
        chunk = os.read(out, 4096)
        if not chunk:
            break
        got += chunk
    return got


def main():
    p = subprocess.Popen([ZOLT], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    out = p.stdout.fileno()
    failures = []
    try:
        for pieces, want in CONVERSATION:
            for piece in pieces:
                p.stdin.write(piece)
                p.stdin.flush()
                time.sleep(0.05)  # each piece arrives on its own
            got = answer(out, want)
            if got is None:
                failures.append(f"{pieces!r}: no answer within {TIMEOUT} s")
                break
            if got != want:
                failures.append(f"{pieces!r}: answer {got!r}, wanted {want!r}")
        p.stdin.close()
        rest = p.stdout.read()
        err = p.stderr.read()
        status = p.wait(timeout=TIMEOUT)
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
    if not failures:
        if rest != b"":
            failures.append(f"output after the end of input: {rest!r}")
        if status != 0:
            failures.append(f"status {status}, wanted 0")
        m = BANNER.match(err)
        prompts = b"> " * 3 + b"> ...> ...> " + b"> " * 2
        if m is None or err[m.end():] != prompts:
            failures.append(f"stderr {err!r}")
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
