#!/usr/bin/env python3
"""The whole-program cases under valgrind's memcheck (`make memcheck`).

Usage: memcheck.py ZOLT [CASEFILE ...] [-k TEXT] [-j JOBS] [-v]

Runs the cases of run_e2e.py (every tests/e2e/cases/*.txt without case files;
-k and -v as there) with each zolt process under memcheck, through run_e2e's
ZOLT_E2E_WRAPPER, JOBS cases at a time (default: the number of processors).
A case passes when its output is as expected and its memcheck log is clean:

  - no error: invalid read or write, use of an uninitialised value, invalid
    or mismatched free, overlapping copy, fishy allocation size;
  - nothing definitely, indirectly or possibly lost;
  - nothing still reachable at exit, unless the process ended through a fatal
    path ("Numerion Error: ...", "FATAL ERROR: ...", or the scanner's own fatal
    messages, status 1 or 2). Those end the process at once from wherever they
    happen, so whatever was live then (symbols, trees, temporaries, input
    buffers, the digits being computed) is still reachable by design.

Valgrind runs at most 5 times slower than the native process here, usually
far slower on arithmetic; every case's timeout is multiplied by
TIMEOUT_FACTOR. Cases that start the calculator again through
/proc/$PPID/exe are left out (their names are listed): under valgrind that
path is valgrind's tool, not zolt.

The interpreter thread's 1 GiB stack costs memcheck about 300 MB of shadow
memory and three seconds of start-up per run; no option of valgrind avoids
that, so keep JOBS within memory / 400 MB.

Extra valgrind options can be given in VALGRIND_OPTS (valgrind reads it
itself), for instance VALGRIND_OPTS=--track-origins=yes to find where an
uninitialised value came from. A suppressions file tests/e2e/memcheck.supp is
used when it exists. The logs of failing cases are kept and their folder
printed.
"""
import multiprocessing
import os
import re
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_e2e  # noqa: E402

TIMEOUT_FACTOR = 10
# Address space (MiB) below which valgrind cannot start zolt: its own heap and
# the shadow of the 1 GiB thread stack.
MIN_MEMORY = 3072
VALGRIND = [
    "valgrind", "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
    "--show-leak-kinds=definite,indirect,possible",
    "--errors-for-leak-kinds=definite,indirect,possible",
    "--num-callers=40", "--child-silent-after-fork=yes",
]
SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "memcheck.supp")
# An interactive session writes its prompts before the report, on the same line.
FATAL = re.compile(rb"^(?:> |\.\.\.> )*(Numerion Error: |FATAL ERROR: |input in flex scanner failed|"
                   rb"out of dynamic memory in |fatal flex scanner internal error)", re.M)


def skip_reason(case):
    """Why the case cannot run under valgrind, or None."""
    texts = [case.input or b""] + list(case.files.values())
    if any(b"/proc/$PPID/exe" in t for t in texts):
        return "runs /proc/$PPID/exe"
    if getattr(case, "memory", None) is not None and case.memory < MIN_MEMORY:
        return f"memory: {case.memory}"
    return None


def wrapper(log):
    words = list(VALGRIND)
    if os.path.exists(SUPPRESSIONS):
        words.append("--suppressions=" + SUPPRESSIONS)
    words.append("--log-file=" + log)
    return " ".join(words)


def run_one(job):
    """Runs one case in this worker; (index, out, err, status, seconds)."""
    index, zolt, case, logdir = job
    os.environ["ZOLT_E2E_WRAPPER"] = wrapper(os.path.join(logdir, f"{index:04d}.%p.log"))
    start = time.monotonic()
    out, err, status = run_e2e.run_case(zolt, case)
    return index, out, err, status, time.monotonic() - start


def number(pattern, text):
    m = re.search(pattern, text)
    return int(m.group(1).replace(",", "")) if m else 0


def log_faults(logdir, index, err):
    """(faults, bytes still reachable) of the logs of one case."""
    logs = sorted(f for f in os.listdir(logdir) if f.startswith(f"{index:04d}."))
    if not logs:
        return ["no memcheck log: valgrind did not run"], 0
    faults, reachable = [], 0
    for name in logs:
        with open(os.path.join(logdir, name), encoding="utf-8", errors="replace") as f:
            text = f.read()
        if "HEAP SUMMARY" not in text:
            faults.append(f"{name}: the process did not reach its end (killed?)")
            continue
        errors = number(r"ERROR SUMMARY: ([\d,]+) errors", text)
        lost = {kind: number(kind + r" lost: ([\d,]+) bytes", text)
                for kind in ("definitely", "indirectly", "possibly")}
        still = number(r"still reachable: ([\d,]+) bytes", text)
        reachable += still
        found = [f"{name}: {errors} errors"] if errors else []
        found += [f"{name}: {n} bytes {kind} lost" for kind, n in lost.items() if n]
        if still and not FATAL.search(err):
            found.append(f"{name}: {still} bytes still reachable after an ordinary end")
        if found:
            faults += found + ["  " + line for line in text.splitlines()[:200]]
    return faults, reachable


def main(argv):
    files, select, verbose, jobs = [], None, False, os.cpu_count() or 2
    it = iter(argv[1:])
    for a in it:
        if a == "-k":
            select = next(it, None)
        elif a == "-j":
            jobs = int(next(it, "1"))
        elif a == "-v":
            verbose = True
        else:
            files.append(a)
    if not files:
        print(__doc__.split("\n\n")[1])
        return 2
    if shutil.which("valgrind") is None:
        print("memcheck: valgrind is not installed")
        return 2
    zolt = os.path.abspath(files.pop(0))
    if not files:
        here = os.path.dirname(os.path.abspath(__file__))
        cases_dir = os.path.join(here, "cases")
        files = sorted(os.path.join(cases_dir, f) for f in os.listdir(cases_dir)
                       if f.endswith(".txt"))
        files.append(os.path.join(here, "memcheck_cases.txt"))

    cases, skipped, broken = [], [], 0
    for path in files:
        try:
            for case in run_e2e.parse_file(path):
                if select and select not in case.name:
                    continue
                reason = skip_reason(case)
                if reason:
                    skipped.append((case, reason))
                    continue
                case.timeout *= TIMEOUT_FACTOR
                cases.append(case)
        except run_e2e.CaseError as e:
            print(f"BROKEN CASE FILE {e}")
            broken += 1

    logdir = tempfile.mkdtemp(prefix="zolt-memcheck-")
    failed, fatal_ends, slowest = broken, [], []
    work = [(i, zolt, c, logdir) for i, c in enumerate(cases)]
    with multiprocessing.get_context("fork").Pool(max(1, jobs)) as pool:
        for index, out, err, status, seconds in pool.imap_unordered(run_one, work):
            case = cases[index]
            slowest.append((seconds, case.where()))
            ok = status is not None and any(
                not run_e2e.check(case, e, out, err)[0] and (e.status is None or e.status == status)
                for e in case.expects)
            faults, reachable = log_faults(logdir, index, err)
            if reachable and FATAL.search(err):
                fatal_ends.append((case.where(), reachable))
            if ok and not faults:
                if verbose:
                    print(f"ok   {case.where()} ({seconds:.0f} s)")
                continue
            failed += 1
            if not ok:
                many = len(case.expects) > 1
                for n, e in enumerate(case.expects, 1):
                    run_e2e.report(case, e, f" (expectation {n} of {len(case.expects)})"
                                   if many else "", out, err, status)
            if faults:
                print(f"MEMCHECK {case.where()}")
                for line in faults:
                    print("  " + line)
            sys.stdout.flush()

    for case, reason in skipped:
        print(f"skipped under valgrind ({reason}): {case.where()}")
    for where, reachable in fatal_ends:
        print(f"still reachable after a fatal end: {reachable} bytes: {where}")
    if verbose:
        for seconds, where in sorted(slowest, reverse=True)[:5]:
            print(f"slowest: {seconds:.0f} s {where}")
    print(f"{len(cases)} cases under memcheck, {failed} failed, {len(skipped)} skipped")
    if failed:
        print(f"memcheck logs kept in {logdir}")
    else:
        shutil.rmtree(logdir)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
