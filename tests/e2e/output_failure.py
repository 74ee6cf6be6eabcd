#!/usr/bin/env python3
"""Failed writes to standard output: zolt reports them and ends with status 1.

Usage: output_failure.py ZOLT

Standard output goes to /dev/full (every write fails with "No space left on
device"), to a file under a size limit (the writes fail part-way, as on a
full disk), to a pipe whose reader has gone, or nowhere (closed from the
start). In each mode and on every path that writes standard output, the run
must end with status 1 and one line "zolt: standard output: REASON" on
standard error, and the line after the one whose output failed must not run
(it would create the file "ran"). A reader that goes away with SIGPIPE at
its default still ends zolt by that signal, without a message.

Exit status 0 when every case passed, 1 otherwise; 77 (skipped) without
/dev/full.
"""
import os
import re
import resource
import signal
import subprocess
import sys
import tempfile

ZOLT = os.path.abspath(sys.argv[1])
FULL = "/dev/full"
BANNER = re.compile(rb"ZOLT: v2\.3\.0 [^\n]*\nEnter commands: type `quit` to finish or `help` for help\.\n")
NO_SPACE = b"zolt: standard output: No space left on device\n"
BIG = "pow(3, 100000)"  # 47,713 digits: more than one buffer of output
MARK = "system 'touch ran'"

# (name, arguments, script file text or None, standard input, stderr before the message)
# Each case writes standard output into /dev/full. A script is written to s.zs.
FULL_CASES = [
    ("a displayed value", [BIG], None, b"", b""),
    ("a value too small to fill the buffer, failing at the close", ["2 + 3"], None, b"", b""),
    ("-v", ["-v"], None, b"", b""),
    ("-h", ["-h"], None, b"", b""),
    ("the version command", ["version"], None, b"", b""),
    ("a failed write outvotes exit", [f"puts {BIG}; exit(6)"], None, b"", b""),
    ("a debug dump", ["_debug1 x = 1 + 2"], None, b"", b""),
    ("-file: puts, and the next line does not run", ["-file", "s.zs"],
     f"puts {BIG}\n{MARK}\n", b"", b""),
    ("-file: printf, and the next line does not run", ["-file", "s.zs"],
     f"printf('%d %x\\n', {BIG}, {BIG})\n{MARK}\n", b"", b""),
    ("-file: print with hex and bin items", ["-file", "s.zs"],
     f"println(hex({BIG}), bin({BIG}))\n{MARK}\n", b"", b""),
    ("-file: help all, and the next line does not run", ["-file", "s.zs"],
     f"help all\n{MARK}\n", b"", b""),
    ("-file: a loaded script stops the outer one too", ["-file", "s.zs"],
     f"load 'inner.zs'\n{MARK}\n", b"", b""),
    ("interactive on a pipe: the first line's value", [], None,
     f"2 + 3\n{MARK}\n".encode(), b"> "),
    ("interactive on a pipe: help", [], None, f"help\n{MARK}\n".encode(), b"> "),
    ("interactive on a pipe: a definition's line", [], None,
     f"define f(x) = x\n{MARK}\n".encode(), b"> "),
    ("interactive on a pipe: a command, then a syntax error", [], None,
     f"version 2 +\n{MARK}\n".encode(), b"> ZOLT ERROR: syntax error\n"),
    ("interactive on a pipe: verbose off, output only at the end", [], None,
     b"verbose off\nx = 5\nputs x\n", b"> > > "),
]

failures = []


def check(name, ok, detail):
    if not ok:
        failures.append(f"{name}: {detail}")


def run(args, stdin, out, cwd, **extra):
    with open(out, "wb") if isinstance(out, str) else out as sink:
        return subprocess.run([ZOLT] + args, input=stdin, stdout=sink, stderr=subprocess.PIPE,
                              cwd=cwd, timeout=120, **extra)


def full_cases():
    for name, args, script, stdin, before in FULL_CASES:
        with tempfile.TemporaryDirectory() as tmp:
            if script is not None:
                with open(os.path.join(tmp, "s.zs"), "w") as f:
                    f.write(script)
                with open(os.path.join(tmp, "inner.zs"), "w") as f:
                    f.write(f"puts {BIG}\n{MARK}\n")
            r = run(args, stdin, FULL, tmp)
            check(name, r.returncode == 1, f"status {r.returncode}, wanted 1")
            err = r.stderr
            if args == [] and BANNER.match(err):
                err = err[BANNER.match(err).end():]
            check(name, err == before + NO_SPACE, f"stderr {r.stderr!r}")
            check(name, not os.path.exists(os.path.join(tmp, "ran")), "the next line ran")


def partial_write():
    # A file that may grow to 65536 bytes only: the first writes succeed, the
    # next fails with EFBIG (SIGXFSZ ignored), as a disk that fills up.
    name = "output cut short after 65536 of 95426 bytes"
    limit = 65536

    def limited():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.txt")
        with open(os.path.join(tmp, "s.zs"), "w") as f:
            f.write(f"puts pow(3, 200000)\n{MARK}\n")
        r = run(["-file", "s.zs"], b"", out, tmp, preexec_fn=limited)
        check(name, r.returncode == 1, f"status {r.returncode}, wanted 1")
        check(name, r.stderr == b"zolt: standard output: File too large\n", f"stderr {r.stderr!r}")
        check(name, not os.path.exists(os.path.join(tmp, "ran")), "the next line ran")
        written = open(out, "rb").read()
        whole = str(3**200000).encode() + b"\n"
        check(name, len(whole) == 95426 and written == whole[:limit],
              f"{len(written)} bytes written, not the first {limit} of {len(whole)}")


def closed_pipe():
    # `zolt 'pow(3,100000)' | head -c1` as before: a reader gone while the
    # output is still being written ends zolt by SIGPIPE; output that fits
    # into the pipe (64 KiB) may also all be written before that.
    for digits, statuses in (("100000", (-signal.SIGPIPE, 0)), ("1000000", (-signal.SIGPIPE,))):
        p = subprocess.Popen([ZOLT, f"pow(3,{digits})"], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        head = subprocess.run(["head", "-c1"], stdin=p.stdout, capture_output=True)
        p.stdout.close()
        err = p.stderr.read()
        p.wait(timeout=120)
        case = f"pow(3,{digits}) into head -c1"
        check(case, head.stdout == b"1", f"head read {head.stdout!r}")
        check(case, p.returncode in statuses, f"status {p.returncode}, wanted one of {statuses}")
        check(case, err == b"", f"stderr {err!r}")

    # With SIGPIPE ignored (inherited), the write fails with EPIPE instead:
    # an ordinary failed write.
    name = "a closed pipe with SIGPIPE ignored"
    p = subprocess.Popen([ZOLT, "pow(3,1000000)"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         restore_signals=False)
    p.stdout.read(1)
    p.stdout.close()
    err = p.stderr.read()
    p.wait(timeout=120)
    check(name, p.returncode == 1, f"status {p.returncode}, wanted 1")
    check(name, err == b"zolt: standard output: Broken pipe\n", f"stderr {err!r}")


def good_output():
    # Output that all arrives is no failure.
    name = "output into /dev/null"
    with tempfile.TemporaryDirectory() as tmp:
        for args in ([BIG], ["-v"], ["-h"]):
            r = run(args, b"", os.devnull, tmp)
            check(name, r.returncode == 0 and r.stderr == b"", f"{args}: {r.returncode} {r.stderr!r}")


def closed_stdout():
    # Started with standard output closed: output written there is lost, a
    # run that writes nothing loses nothing.
    for args, status, err in ((["2 + 3"], 1, b"zolt: standard output: Bad file descriptor\n"),
                              (["x = 1; y = 2"], 0, b"")):
        r = subprocess.run([ZOLT] + args, stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                           preexec_fn=lambda: os.close(1), timeout=120)
        name = f"{args[0]} with standard output closed"
        check(name, r.returncode == status, f"status {r.returncode}, wanted {status}")
        check(name, r.stderr == err, f"stderr {r.stderr!r}")


def main():
    if not os.path.exists(FULL):
        print(f"{FULL} is missing: skipped")
        return 77
    if hasattr(sys, "set_int_max_str_digits"):
        sys.set_int_max_str_digits(0)
    full_cases()
    partial_write()
    closed_pipe()
    good_output()
    closed_stdout()
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
