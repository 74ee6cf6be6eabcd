#!/usr/bin/env python3
"""Ctrl-C in zolt: an interactive session on a terminal keeps going, every
other mode ends as SIGINT's default action ends a process.

Usage: interrupt.py ZOLT [--memcheck] [--sanitized] [--latency]

ZOLT runs on a pseudo-terminal (its standard streams the slave, which is its
controlling terminal); Ctrl-C is the byte 0x03 written to the master, which
the terminal driver turns into SIGINT for the foreground process. For each
long computation the line is sent, Ctrl-C follows once it runs, and then
"ZOLT ERROR: interrupted" and "Undefined value!" must arrive, the variables
set before (one of them the target of the interrupted assignment) must hold
their old values and the session must go on (2+3 gives 5). The timeouts only
guard against a hang; --latency prints the time from Ctrl-C to the report.
Ctrl-C that arrives before the line is evaluated belongs to the prompt, so
it is sent again if no report comes within a few seconds.

Then script mode, statement mode and piped input must still die of SIGINT.

--sanitized (for the AddressSanitizer build) keeps the recursion within
64 MiB of stack: an exception leaving a deeper stack is more than ASan
unpoisons, and it reports the unwinding's own writes as an overflow
(google/sanitizers issue 189).

--memcheck runs the session (some computations shorter, others longer than
valgrind's slowdown would make them) under valgrind's
memcheck and requires a clean log: no error, nothing lost, nothing still
reachable after `quit`. (The sanitizer build's run of this test covers the
same under AddressSanitizer's leak check.)

Exit status 0 when all went as expected, 1 otherwise, 77 when --memcheck
finds no valgrind.
"""
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

ZOLT = os.path.abspath(sys.argv[1])
MEMCHECK = "--memcheck" in sys.argv
LATENCY = "--latency" in sys.argv
DEPTH = 2000 if MEMCHECK else 50000 if "--sanitized" in sys.argv else 200000
GUARD = 600 if MEMCHECK else 60  # seconds for any answer: a hang guard
RESEND = 30 if MEMCHECK else 4   # seconds without a report before Ctrl-C again
START = 3.0 if MEMCHECK else 0.4  # seconds of computing between the line and Ctrl-C

# (name, set-up lines, the interrupted line). x is 7 throughout; an
# interrupted `x = ...` must leave it so.
LOOP_SCRIPT = "while 1 do z = z + 1 done\nputs 99\n"
if MEMCHECK:
    CASES = [
        ("endless while", [], "while 1 do z = z + 1 done"),
        ("factorial", [], "x = factorial(10000000)"),
        ("pow", [], "x = pow(3, 1000000000)"),
        ("sqrt", ["s = pow(10, 20000000) + 1; 1"], "x = sqrt(s)"),
        ("genprime", [], "x = genprime(20000)"),
        ("deep recursion", ["define f(n) = if n > 0 then f(n - 1) else while 1 do n++ done fi"],
         f"x = f({DEPTH})"),
        ("printf", ["p = pow(3, 20000000); 1"], 'printf("%d\\n", p)'),
        ("load", [], "load 'loop.zs'"),
    ]
else:
    CASES = [
        ("endless while", [], "while 1 do z = z + 1 done"),
        ("factorial", [], "x = factorial(10000000)"),
        ("pow", [], "x = pow(3, 1000000000)"),
        ("sqrt", ["s = pow(10, 60000000) + 1; 1"], "x = sqrt(s)"),
        ("genprime", [], "x = genprime(20000)"),
        ("deep recursion", ["define f(n) = if n > 0 then f(n - 1) else while 1 do n++ done fi"],
         f"x = f({DEPTH})"),
        ("printf", ["p = pow(3, 40000000); 1"], 'printf("%d\\n", p)'),
        ("load", [], "load 'loop.zs'"),
    ]

failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text, file=sys.stderr)


class Session:
    """zolt on a pseudo-terminal, read as it writes."""

    def __init__(self, argv, cwd):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.chdir(cwd)
                os.execvp(argv[0], argv)
            finally:
                os._exit(127)
        self.buf = b""
        self.status = None

    def cpu_seconds(self):
        """User and system time the process has used so far (Linux /proc)."""
        with open(f"/proc/{self.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def wait_busy(self, seconds, timeout):
        """Reads the output until the process has computed for `seconds` of
        processor time since the call (it is past the prompt then, evaluating
        the line), or until the timeout."""
        start = self.cpu_seconds()
        deadline = time.monotonic() + timeout
        while self.cpu_seconds() - start < seconds and time.monotonic() < deadline:
            try:
                self.read_some(0.02)
            except EOFError:
                return

    def read_some(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], max(timeout, 0))
        if not ready:
            return False
        try:
            chunk = os.read(self.fd, 1 << 20)
        except OSError:  # EIO: the slave side closed
            chunk = b""
        if not chunk:
            raise EOFError
        self.buf += chunk
        return True

    def expect(self, pattern, timeout=GUARD):
        """The match of pattern in the output; what came before it is dropped."""
        regex = re.compile(pattern, re.S)
        deadline = time.monotonic() + timeout
        start = 0
        while True:
            m = regex.search(self.buf, start)
            if m:
                self.buf = self.buf[m.end():]
                return m
            # A long output is searched once: only its tail can still match.
            start = max(0, len(self.buf) - 4096)
            try:
                if not self.read_some(deadline - time.monotonic()) and time.monotonic() >= deadline:
                    return None
            except EOFError:
                return None

    def line(self, text):
        # A line editor shows its prompt before it puts the terminal in raw
        # mode; a line typed in between is echoed by the terminal as well.
        # Without an editor the terminal stays canonical: then type anyway.
        deadline = time.monotonic() + 2
        while termios.tcgetattr(self.fd)[3] & termios.ICANON and time.monotonic() < deadline:
            time.sleep(0.01)
        os.write(self.fd, text.encode() + b"\n")
        return self.expect(re.escape(text.encode()) + rb"\r\n")

    def ask(self, text):
        """The output of one line, up to the next prompt."""
        if not self.line(text):
            return None
        m = self.expect(rb"(.*?)> ")
        return m.group(1).decode(errors="replace").replace("\r\n", "\n") if m else None

    def wait(self):
        deadline = time.monotonic() + GUARD
        while time.monotonic() < deadline:
            try:
                self.read_some(0.2)
            except EOFError:
                pass
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = status
                return status
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        return None


def interrupted_session(work):
    with open(os.path.join(work, "loop.zs"), "w") as f:
        f.write(LOOP_SCRIPT)
    log = os.path.join(work, "memcheck.log")
    argv = [ZOLT]
    if MEMCHECK:
        # The line editor's own blocks are suppressed (libedit.supp); every
        # other block still held at the end is an error.
        supp = os.path.join(os.path.dirname(os.path.abspath(__file__)), "libedit.supp")
        argv = ["valgrind", "--leak-check=full", "--show-leak-kinds=all", "--errors-for-leak-kinds=all",
                "--suppressions=" + supp, "--error-exitcode=99", "--log-file=" + log, ZOLT]
    s = Session(argv, work)
    if not s.expect(rb"> "):
        fail("no first prompt")
        return
    for setup in ["x = 7", "n = 5"]:
        s.ask(setup)
    latencies = []
    for name, setups, text in CASES:
        for setup in setups:
            if s.ask(setup) is None:
                fail(f"{name}: set-up {setup!r} got no prompt")
                return
        print(f"{name}: {text}", flush=True)
        if not s.line(text):
            fail(f"{name}: the line was not echoed")
            return
        # Ctrl-C once the line runs: the statement loop drops a request from
        # before its evaluation starts (it belongs to the prompt), and a
        # computation that then finished before the resend would leave
        # nothing to interrupt.
        s.wait_busy(START, GUARD)
        sends = 0
        m = None
        while m is None and sends * RESEND < GUARD:
            sent = time.monotonic()
            os.write(s.fd, b"\x03")
            sends += 1
            m = s.expect(rb"ZOLT ERROR: interrupted[^\n]*\r\n", RESEND)
        if m is None:
            fail(f"{name}: no report after Ctrl-C")
            return
        latencies.append((name, time.monotonic() - sent, sends))
        rest = s.expect(rb"(.*?)> ")
        if rest is None:
            fail(f"{name}: no prompt after the interrupt")
            return
        # A line of the session shows the error flag; a loaded script is
        # silent (verbose off) and must not go on to its next line.
        if name != "load" and b"Undefined value!\r\n" not in rest.group(1):
            fail(f"{name}: no 'Undefined value!'")
        if name == "load" and b"99" in rest.group(1):
            fail("load: the script went on after the interrupt")
        for var, want in [("x", "7"), ("n", "5"), ("2+3", "5")]:
            got = s.ask(var)
            if got is None or got.strip() != want:
                fail(f"{name}: {var} gives {got!r} after the interrupt, not {want}")
    os.write(s.fd, b"quit\n")
    status = s.wait()
    if status is None or not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        fail(f"the session did not end with status 0 after quit ({status})")
    if MEMCHECK:
        text = open(log).read()
        if not re.search(r"ERROR SUMMARY: 0 errors", text):
            fail("memcheck log not clean:\n" + text)
        elif LATENCY:
            print("memcheck: clean")
    if LATENCY:
        for name, seconds, sends in latencies:
            print(f"{name:16s} {seconds * 1000:8.1f} ms" + (f"  ({sends} Ctrl-C)" if sends > 1 else ""))


def dies_of_sigint(name, argv, stdin_text, work):
    """The process must end by SIGINT (a shell shows status 130)."""
    p = subprocess.Popen(argv, cwd=work, stdin=subprocess.PIPE if stdin_text is not None else subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if stdin_text is not None:
        p.stdin.write(stdin_text.encode())
        p.stdin.flush()
    time.sleep(0.5)
    p.send_signal(signal.SIGINT)
    try:
        status = p.wait(timeout=GUARD)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        status = "no end"
    if status != -signal.SIGINT:
        fail(f"{name}: SIGINT gave {status}, not death by the signal")


def main():
    if MEMCHECK and shutil.which("valgrind") is None:
        print("valgrind not found", file=sys.stderr)
        return 77
    with tempfile.TemporaryDirectory() as work:
        interrupted_session(work)
        if not MEMCHECK:
            loop = "while 1 do z = z + 1 done\n"
            with open(os.path.join(work, "loop1.zs"), "w") as f:
                f.write(loop)
            dies_of_sigint("script mode", [ZOLT, "-file", "loop1.zs"], None, work)
            dies_of_sigint("statement mode", [ZOLT, loop.strip()], None, work)
            dies_of_sigint("piped input", [ZOLT], loop, work)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
