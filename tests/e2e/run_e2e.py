#!/usr/bin/env python3
"""Whole-program cases for zolt: run the calculator, compare its output.

Usage: run_e2e.py ZOLT [CASEFILE ...] [-k TEXT] [-v]

ZOLT is the calculator binary. Without case files every tests/e2e/cases/*.txt
is run. -k runs only the cases whose name contains TEXT; -v names every case.
The exit status is 0 when every case passed, 1 otherwise. Each failure prints
the case file, line and name and a unified diff of each stream that differs.

Case file format
================

A case file is a sequence of cases. Between cases, blank lines and lines that
begin with '#' are ignored; inside a case they are ignored too (text that must
contain them is written as a block, below).

Full case: a header line, then field lines.

    === name of the case
    mode: script
    input:
    | x = 6 * 7
    | puts x
    stdout: 42

One-line case, for error cases (one per line):

    >> INPUT ==> STDERR LINE
    >> INPUT ==> STDERR LINE ==> STDOUT LINE

    INPUT followed by a newline is run in the file's current default mode;
    standard error must be STDERR LINE and a newline, standard output empty
    (or STDOUT LINE and a newline), the status 0. The name is the input.
    " ==> " (with its blanks) separates the parts, so it cannot occur in them.

Directive, between cases:

    @mode script        default mode of the cases that follow (initially args)

Modes (the field "mode"):

    args    zolt INPUT ARGS...   INPUT is the statement argument, without its
                                 final newline; without an input field the
                                 command line is just ARGS. stdin is empty.
    script  zolt -file script.zs ARGS...   INPUT is written to script.zs.
    stdin   zolt ARGS...         INPUT is piped to standard input, so zolt
                                 runs interactively on a pipe: banner and
                                 prompts go to standard error.

Every case runs in a fresh temporary directory, which is also the current
directory of the process.

Fields (KEY, an operator, a value):

    mode: args|script|stdin
    args: WORDS              extra arguments, split like a POSIX shell does
    input                    the text fed to zolt (see the operators)
    file NAME                an extra file written into the directory first
    stdout, stderr           expected streams (default: empty)
    status: N | any          expected exit status (default 0); a negative N
                             is death by signal -N
    banner: yes              expected stderr begins with the interactive
                             banner ("ZOLT: v2.3.0 " and the information
                             address, then the "Enter commands" line); the
                             stderr field holds what follows it
    timeout: SECONDS         default 60
    memory: MIB              run zolt with at most MIB mebibytes of address
                             space (RLIMIT_AS, as `ulimit -v` sets it; it
                             covers ZOLT_E2E_WRAPPER too), so that a huge
                             allocation fails at once. A sanitizer build
                             cannot run under that limit (its shadow memory
                             is terabytes of address space): there the
                             sanitizer's allocator is held to MIB instead
                             (allocator_may_return_null, max_allocation_size_mb
                             and soft_rss_limit_mb added to ASAN_OPTIONS), and
                             its warnings about the allocations it refused are
                             dropped from stderr before the comparison.
    or                       (alone on a line) starts another set of expected
                             stdout/stderr/status; the case passes when any
                             set matches (unset fields default as above)

Operators and values (one blank after the operator is dropped):

    KEY: TEXT     TEXT and a newline. "KEY: any" (stdout/stderr) accepts
                  anything. "KEY:" with nothing after it starts a block:
                  the lines that follow and begin with '|', each without
                  the '|' (and one blank after it) and with a newline, up to
                  the first line that does not begin with '|'. No block lines
                  means the empty text.
    KEY= TEXT     TEXT exactly, with no newline added, after escapes:
                  \\n \\t \\r \\0 \\\\ \\xHH (a raw byte). For a missing final
                  newline, control bytes and bytes above 127.
    KEY$ EXPR     the value of a Python expression (a str or bytes), for
                  generated text such as a line of 200000 characters. The
                  names "sys" and "re" are available.
    KEY~ TEXT     a pattern: TEXT and a newline (or a block, as for ':'),
                  where "{*}" matches any run of characters other than a
                  newline, "{url}" the information address (below) and
                  everything else matches itself. For the version text and
                  the address, which the build fixes.

Text from a case file is UTF-8; output is compared byte for byte.

Environment:
  ZOLT_E2E_INFO_URL the information address the build was configured with
                    (ZOLT_INFO_URL; CTest sets it). Unset: "{url}" and the
                    banner accept any address without blanks.
  ZOLT_E2E_WRAPPER  a command put before ZOLT in every run, split like a POSIX
                    shell does; for `make memcheck`, for instance,
                    ZOLT_E2E_WRAPPER="valgrind -q --error-exitcode=99
                    --leak-check=full --log-file=/tmp/vg.%p.log". Empty or
                    unset: ZOLT runs by itself.
"""
import difflib
import os
import re
import resource
import shlex
import subprocess
import sys
import tempfile

INFO_URL = os.environ.get("ZOLT_E2E_INFO_URL", "").encode()
URL_PATTERN = re.escape(INFO_URL) if INFO_URL else rb"[^ \n]+"
BANNER = re.compile(rb"ZOLT: v2\.3\.0 " + URL_PATTERN +
                    rb"\nEnter commands: type `quit` to finish or `help` for help\.\n")
DEFAULT_TIMEOUT = 60
FIELD = re.compile(r"^([a-z]+(?: [^:=$~ ]+)?)([:=$~])(?: ?)(.*)$")
ESCAPES = {"n": b"\n", "t": b"\t", "r": b"\r", "0": b"\0", "\\": b"\\"}
# What AddressSanitizer writes when its allocator, held to a "memory" limit,
# refuses an allocation.
ASAN_REFUSAL = re.compile(rb"==\d+==(?:WARNING: AddressSanitizer failed to allocate 0x[0-9a-f]+ bytes"
                          rb"|AddressSanitizer: soft rss limit exhausted \(\d+Mb vs \d+Mb\))\n")


class CaseError(Exception):
    """A malformed case file."""


def unescape(text, where):
    """The bytes of an '=' value: escapes resolved, the rest UTF-8."""
    out = bytearray()
    i = 0
    while i < len(text):
        ch = text[i]
        if ch != "\\":
            out += ch.encode()
            i += 1
            continue
        nxt = text[i + 1 : i + 2]
        if nxt in ESCAPES:
            out += ESCAPES[nxt]
            i += 2
        elif nxt == "x" and re.fullmatch(r"[0-9a-fA-F]{2}", text[i + 2 : i + 4]):
            out.append(int(text[i + 2 : i + 4], 16))
            i += 4
        else:
            raise CaseError(f"{where}: unknown escape \\{nxt}")
    return bytes(out)


class Expect:
    """One set of expected results: stdout, stderr (None = any), status."""

    def __init__(self):
        self.streams = {"stdout": (b"", False), "stderr": (b"", False)}
        self.status = 0


class Case:
    def __init__(self, name, path, line, mode):
        self.name, self.path, self.line, self.mode = name, path, line, mode
        self.args = []
        self.input = None
        self.files = {}
        self.banner = False
        self.timeout = DEFAULT_TIMEOUT
        self.memory = None
        self.expects = [Expect()]

    def where(self):
        return f"{self.path}:{self.line}: {self.name}"


def glob_pattern(text):
    """A compiled byte pattern for a '~' value: '{*}' is any line text,
    '{url}' the information address."""
    parts = re.split(rb"(\{\*\}|\{url\})", text)
    wild = {b"{*}": b"[^\n]*", b"{url}": URL_PATTERN}
    return re.compile(b"".join(wild.get(p, re.escape(p)) for p in parts), re.DOTALL)


def parse_file(path):
    """The cases of one file, in order."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    cases, names = [], set()
    mode = "args"
    case = None
    i = 0

    def add(c):
        if c.name in names:
            raise CaseError(f"{path}:{c.line}: duplicate case name {c.name!r}")
        names.add(c.name)
        cases.append(c)

    while i < len(lines):
        line = lines[i]
        where = f"{path}:{i + 1}"
        i += 1
        if line.startswith("==="):
            case = Case(line[3:].strip(), path, i, mode)
            if not case.name:
                raise CaseError(f"{where}: a case needs a name")
            add(case)
            continue
        if line.startswith(">>"):
            parts = line[2:].strip().split(" ==> ")
            if len(parts) not in (2, 3):
                raise CaseError(f"{where}: one-line case needs INPUT ==> STDERR [==> STDOUT]")
            c = Case(parts[0], path, i, mode)
            c.input = parts[0].encode() + b"\n"
            c.expects[0].streams["stderr"] = (parts[1].encode() + b"\n", False)
            if len(parts) == 3:
                c.expects[0].streams["stdout"] = (parts[2].encode() + b"\n", False)
            add(c)
            case = None
            continue
        if line.startswith("@"):
            words = line[1:].split()
            if len(words) == 2 and words[0] == "mode" and words[1] in ("args", "script", "stdin"):
                mode = words[1]
                case = None
                continue
            raise CaseError(f"{where}: unknown directive {line!r}")
        if not line.strip() or line.startswith("#"):
            continue
        if case is None:
            raise CaseError(f"{where}: field outside a case: {line!r}")
        if line.strip() == "or":
            case.expects.append(Expect())
            continue
        m = FIELD.match(line)
        if not m:
            raise CaseError(f"{where}: cannot read {line!r}")
        key, op, value = m.groups()
        if op in ":~" and value == "" and key not in ("mode", "args", "status", "banner", "timeout",
                                                       "memory"):
            block = []
            while i < len(lines) and lines[i].startswith("|"):
                text = lines[i][1:]
                block.append(text[1:] if text.startswith(" ") else text)
                i += 1
            data = "".join(t + "\n" for t in block).encode()
        elif op in ":~":
            data = value.encode() + b"\n"
        elif op == "=":
            data = unescape(value, where)
        else:
            try:
                data = eval(value, {"sys": sys, "re": re})  # noqa: S307 - the case files are ours
            except Exception as e:  # a broken expression is a broken case file
                raise CaseError(f"{where}: {e}") from e
            if isinstance(data, str):
                data = data.encode()
        set_field(case, key, op, value, data, where)
    return cases


def set_field(case, key, op, value, data, where):
    exp = case.expects[-1]
    if key == "mode":
        if value not in ("args", "script", "stdin"):
            raise CaseError(f"{where}: unknown mode {value!r}")
        case.mode = value
    elif key == "args":
        case.args = shlex.split(value)
    elif key == "input":
        case.input = data
    elif key.startswith("file "):
        case.files[key[5:]] = data
    elif key in ("stdout", "stderr"):
        if op == ":" and value == "any":
            exp.streams[key] = (None, False)
        else:
            exp.streams[key] = (data, op == "~")
    elif key == "status":
        exp.status = None if value == "any" else int(value)
    elif key == "banner":
        case.banner = value == "yes"
    elif key == "timeout":
        case.timeout = float(value)
    elif key == "memory":
        case.memory = int(value)
    else:
        raise CaseError(f"{where}: unknown field {key!r}")


def run_case(zolt, case):
    """(stdout, stderr, status) of one run; status None on a timeout."""
    with tempfile.TemporaryDirectory(prefix="zolt-e2e-") as tmp:
        for name, data in case.files.items():
            with open(os.path.join(tmp, name), "wb") as f:
                f.write(data)
        stdin = b""
        if case.mode == "args":
            argv = case.args
            if case.input is not None:
                arg = case.input[:-1] if case.input.endswith(b"\n") else case.input
                argv = [os.fsdecode(arg)] + argv
        elif case.mode == "script":
            with open(os.path.join(tmp, "script.zs"), "wb") as f:
                f.write(case.input or b"")
            argv = ["-file", "script.zs"] + case.args
        else:
            argv = case.args
            stdin = case.input or b""
        wrapper = shlex.split(os.environ.get("ZOLT_E2E_WRAPPER", ""))
        env, limit = memory_limit(zolt, case.memory)
        try:
            p = subprocess.run(wrapper + [zolt] + argv, input=stdin, capture_output=True,
                               cwd=tmp, timeout=case.timeout, env=env, preexec_fn=limit)
        except subprocess.TimeoutExpired as e:
            return e.stdout or b"", e.stderr or b"", None
        err = p.stderr
        if case.memory is not None and env is not None:
            err = ASAN_REFUSAL.sub(b"", err)
        return p.stdout, err, p.returncode


_sanitized = {}


def is_sanitized(zolt):
    """Whether the binary is built with AddressSanitizer."""
    if zolt not in _sanitized:
        with open(zolt, "rb") as f:
            _sanitized[zolt] = b"__asan_init" in f.read()
    return _sanitized[zolt]


def memory_limit(zolt, mib):
    """(environment, preexec function) of a run held to mib MiB; (None, None)
    without a limit."""
    if mib is None:
        return None, None
    if is_sanitized(zolt):
        env = dict(os.environ)
        opts = env.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = (opts + ":" if opts else "") + \
            f"allocator_may_return_null=1:max_allocation_size_mb={mib}:soft_rss_limit_mb={mib}"
        return env, None

    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (mib << 20, mib << 20))
    return None, limit


def stream_matches(expected, is_pattern, actual):
    if expected is None:
        return True
    if is_pattern:
        return glob_pattern(expected).fullmatch(actual) is not None
    return expected == actual


def check(case, expect, out, err):
    """The names of the streams of expect that the run does not match."""
    bad = []
    if case.banner and expect.streams["stderr"][0] is not None:
        m = BANNER.match(err)
        if not m:
            bad.append("stderr")
        err = err[m.end():] if m else err
    if not stream_matches(*expect.streams["stdout"], out):
        bad.append("stdout")
    if "stderr" not in bad and not stream_matches(*expect.streams["stderr"], err):
        bad.append("stderr")
    return bad, err


def show(data):
    """Lines for the diff: control bytes escaped, a missing newline marked."""
    text = data.decode("utf-8", "backslashreplace")
    lines = []
    for piece in text.split("\n"):
        lines.append("".join(c if c >= " " or c == "\t" else f"\\x{ord(c):02x}" for c in piece)
                     .replace("\t", "\\t"))
    if lines[-1] == "":
        lines.pop()
    elif lines:
        lines[-1] += "  <- no newline at end"
    return lines


def report(case, expect, label, out, err, status):
    print(f"FAIL {case.where()}{label}")
    if status is None:
        print(f"  timed out after {case.timeout:g} s")
    bad, err_rest = check(case, expect, out, err)
    actual = {"stdout": out, "stderr": err_rest}
    for name in bad:
        want, is_pattern = expect.streams[name]
        head = f"expected {name}" + (" (pattern)" if is_pattern else "")
        if case.banner and name == "stderr":
            head += " after the banner"
            if not BANNER.match(err):
                print("  stderr does not begin with the banner")
                actual[name] = err
        diff = difflib.unified_diff(show(want), show(actual[name]), head, f"actual {name}",
                                    lineterm="", n=2)
        lines = list(diff)
        for d in lines[:60]:
            print("  " + d[:300])
        if len(lines) > 60:
            print(f"  ... {len(lines) - 60} more diff lines")
    if expect.status is not None and status != expect.status:
        print(f"  status: expected {expect.status}, actual {status}")


def run_file(zolt, path, select, verbose):
    """(cases run, cases failed) of one file."""
    try:
        cases = parse_file(path)
    except CaseError as e:
        print(f"BROKEN CASE FILE {e}")
        return 1, 1
    run = failed = 0
    for case in cases:
        if select and select not in case.name:
            continue
        run += 1
        out, err, status = run_case(zolt, case)
        ok = status is not None and any(
            not check(case, e, out, err)[0] and (e.status is None or e.status == status)
            for e in case.expects)
        if verbose and ok:
            print("ok   " + case.where())
        if not ok:
            failed += 1
            many = len(case.expects) > 1
            for n, e in enumerate(case.expects, 1):
                report(case, e, f" (expectation {n} of {len(case.expects)})" if many else "",
                       out, err, status)
    return run, failed


def main(argv):
    args, select, verbose = [], None, False
    it = iter(argv[1:])
    for a in it:
        if a == "-k":
            select = next(it, None)
        elif a == "-v":
            verbose = True
        else:
            args.append(a)
    if not args:
        print(__doc__.split("\n\n")[1])
        return 2
    zolt = os.path.abspath(args[0])
    files = args[1:]
    if not files:
        here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cases")
        files = sorted(os.path.join(here, f) for f in os.listdir(here) if f.endswith(".txt"))
    total = failed = 0
    for path in files:
        r, f = run_file(zolt, path, select, verbose)
        total += r
        failed += f
    print(f"{total} cases, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
