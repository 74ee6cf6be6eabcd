#!/usr/bin/env python3
"""zolt under every mix of address-space and stack limits: a report, never a crash.

Usage: stack_limits.py ZOLT

Runs three workloads that live on the machine stack (a user function
recursing without end, a line of 2,000,000 additions, a script that loads
itself) under `ulimit -v` in {200 MB, 400 MB, 600 MB, unlimited} and
`ulimit -s` in {128 KiB, 256 KiB, 8 MiB, 512 MiB, unlimited}, each in a
shell of its own. Every run must end by itself with the answer, with
"recursion too deep" or the nesting-limit report, or with a fatal memory
report and status 1; death by a signal fails the test. Sanitizer builds
cannot run under an address-space limit and do not register this test.
"""
import concurrent.futures
import os
import re
import shlex
import subprocess
import sys
import tempfile

ADDRESS_LIMITS = ["204800", "409600", "600000", "unlimited"]
STACK_LIMITS = ["128", "256", "8192", "524288", "unlimited"]
TERMS = 2_000_000

# The fatal end of a run that ran out of memory (interpreter or library).
FATAL = re.compile(rb"(?:FATAL ERROR: [^\n]*|Numerion Error: [^\n]*)\n")

WORKLOADS = {
    "recursion.zs": "define f(x) = f(x + 1)\nf(0)\nputs 1\n",
    "sum.zs": "x = " + "1+" * (TERMS - 1) + "1\nputs x\nputs 7\n",
    "self.zs": "n = n + 1\nload 'self.zs'\nputs n\n",
}


def recursion_ok(out, err):
    return out == b"1\n" and err == b"ZOLT ERROR: recursion too deep on line 2\n"


def sum_ok(out, err):
    if err == b"":
        return out == b"%d\n7\n" % TERMS
    return err == b"ZOLT ERROR: recursion too deep on line 1\n" and re.fullmatch(rb"\d+\n7\n", out)


def self_ok(out, err):
    # Every level prints the depth the nesting reached, once. The report says
    # line 1, as for the load on line 2 of any script (the command runs before
    # its newline is read).
    lines = out.split(b"\n")
    depth = len(lines) - 1
    return (err == b"self.zs: too many nested scripts\n"
            b"ZOLT ERROR: unable to load input file at symbol ''self.zs'' on line 1\n"
            and depth >= 1 and lines[-1] == b"" and all(l == b"%d" % depth for l in lines[:-1]))


CHECKS = {"recursion.zs": recursion_ok, "sum.zs": sum_ok, "self.zs": self_ok}


def run(zolt, folder, vlimit, slimit, script):
    """A failure text, or None when the run ended soundly."""
    command = f"ulimit -v {vlimit} && ulimit -s {slimit} && exec {shlex.quote(zolt)} -file {script}"
    where = f"ulimit -v {vlimit} -s {slimit}, {script}"
    try:
        p = subprocess.run(["bash", "-c", command], cwd=folder, capture_output=True, timeout=120)
    except subprocess.TimeoutExpired:
        return f"{where}: no end within 120 s"
    out, err = p.stdout, p.stderr
    if p.returncode < 0 or p.returncode >= 128:
        return f"{where}: status {p.returncode} (a signal), stderr {err[-300:]!r}"
    if p.returncode == 1 and FATAL.search(err):
        return None
    if p.returncode == 0 and CHECKS[script](out, err):
        return None
    return f"{where}: status {p.returncode}, stdout {out[-200:]!r}, stderr {err[-300:]!r}"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    zolt = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="zolt-stack-") as folder:
        for name, text in WORKLOADS.items():
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)
        runs = [(v, s, w) for v in ADDRESS_LIMITS for s in STACK_LIMITS for w in WORKLOADS]
        # Two at a time: the unlimited runs touch half a gigabyte each.
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            failures = [f for f in pool.map(lambda r: run(zolt, folder, *r), runs) if f]
    for f in failures:
        print(f)
    print(f"{len(runs)} runs, {len(failures)} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
