#!/usr/bin/env python3
"""The scaling section of docs/performance.md: how zolt's cost grows with the operand size, for
each operation family, against GMP and against PARI/GP.

    bench/peers/scaling.py [--zolt build/zolt] [--side build/bench/side/zolt_side]
                           [--work build/peers] [--out docs/performance.md] [--charts docs/perf]
                           [--families mul,gcd] [--reuse-side] [--report-only] [--quick]
                           [--note TEXT]

With --families only those families are measured again; the report keeps the other families'
figures of the last run (build/peers/side.tsv and build/peers/scaling/calc.json), and
--report-only writes the report from those figures without measuring.

Two passes, then the report:

1. zolt's library against GMP in one process: zolt_side --tsv (bench/side), which times both
   libraries on the same operand values in alternating samples and keeps the median of the
   per-round ratios. Every family that a side_<family>.cpp registers lands in the report.
2. The calculator against gp, whole processes timed in alternating rounds (zolt's scripts, then
   gp's, --runs times; zolt/gp the median of the rounds' ratios). For each family and size a
   zolt script and a gp script do the operation on the same operands (literals in the scripts,
   from the operand files that common.Inputs makes once), in a loop of R repetitions chosen so
   that the faster tool spends at least a quarter of a second on the operation; both print the
   same checksum (common.checksum). zolt has no clock, so each tool also runs the same script
   with the operation removed (the loop kept, the operation replaced by a copy of an operand),
   and the time of one operation is the difference of the two medians divided by R. Peak memory
   (maximum resident set size, /usr/bin/time) of zolt, gp and the GMP program (gmp_peer.c) is
   taken on the rows of 10^6 digits and more; there R is 1.

A tool that does not finish within --timeout seconds is shown as "> N s" and not run on the
larger sizes of that family. The report replaces the part of --out between SCALING_BEGIN and
SCALING_END (or is appended), and draws one SVG chart per family into --charts with
matplotlib (Debian's python3-matplotlib; without it the tables are written alone).
"""
import argparse
import csv
import datetime
import json
import math
import os
import re
import shutil
import subprocess
import statistics
import sys
import time

from common import (CHECK, GP_HEAD, ROOT, Inputs, build_gmp_peer, cpu, machine, run_once,
                    text)

SCALING_BEGIN = "<!-- scaling: written by bench/peers/scaling.py, do not edit by hand -->"
SCALING_END = "<!-- end of scaling -->"

DECIMAL = [10**e for e in range(2, 8)]
BITS = [256, 512, 1024, 2048, 4096, 8192]
COUNTS = [10**e for e in range(2, 7)]
ONE_DIGIT = 4294967291  # the largest prime below 2^32: a one-digit divisor
LARGE = 10**6  # rows from here on get their peak memory
TARGET = 0.25  # seconds of work of the faster tool per measured run
SLOWEST = 3.0  # ... and at most about this for the slower one


def decimal_label(x):
    """The row label zolt_side gives a decimal size: 100, 1e3, 1e4, ..."""
    if x < 1000:
        return str(x)
    e = int(math.floor(math.log10(x) + 1e-9))
    m = x / 10**e
    return f"{round(m)}e{e}" if abs(m - round(m)) < 1e-9 else f"{m:.1f}e{e}"


class Op:
    """One family at one size: the operand assignments of each tool, the operation, the copy
    that replaces it in the baseline, and the GMP program's task for the memory rows. `shape`
    is "loop" (c = op, R times), "print" (the decimal text written R times) or "literal" (R
    assignments of a decimal literal)."""

    def __init__(self, zhead, ghead, zop, gop, zbase="a", gbase="a", shape="loop", gmp=None,
                 literal=None):
        self.zhead, self.ghead, self.zop, self.gop = zhead, ghead, zop, gop
        self.zbase, self.gbase, self.shape, self.gmp, self.literal = zbase, gbase, shape, gmp, \
            literal


def hexes(names, files, gp):
    end = ";" if gp else ""
    return "".join(f"{n} = 0x{text(f, 'hex')}{end}\n" for n, f in zip(names, files))


def binary(zop, gop, seeds, size_of):
    """a op b (or op a) on random numbers; size_of gives each operand's digit count."""
    def make(inp, d):
        files = [inp.num(size_of[i](d), s) for i, s in enumerate(seeds)]
        names = ["a", "b"][: len(files)]
        return Op(hexes(names, files, False), hexes(names, files, True), zop, gop,
                  gmp=None if zop is None else [f + ".hex" for f in files])
    return make


def with_gmp(make, task, tail=()):
    def wrapped(inp, x):
        op = make(inp, x)
        op.gmp = [task] + op.gmp + list(tail)
        return op
    return wrapped


def one_digit(zop, gop, task):
    def make(inp, d):
        a = inp.num(d, 1)
        return Op(hexes(["a"], [a], False) + f"m = {ONE_DIGIT}\n",
                  hexes(["a"], [a], True) + f"m = {ONE_DIGIT};\n", zop, gop,
                  gmp=[task, a + ".hex", str(ONE_DIGIT)])
    return make


def to_decimal(inp, d):
    a = inp.num(d, 3)
    return Op(hexes(["a"], [a], False), hexes(["a"], [a], True), "puts a", "print(a)",
              shape="print", gmp=["todec", a + ".hex"])


def from_decimal(inp, d):
    a = inp.num(d, 3)
    return Op("", "", None, None, shape="literal", literal=text(a, "dec"),
              gmp=["readdec", a + ".dec"])


def gcd_pair(inp, d):
    a, b = inp.gcd_pair(d, max(2, d // 10), 9)
    return Op(hexes("ab", [a, b], False), hexes("ab", [a, b], True), "gcd(a, b)", "gcd(a, b)",
              gmp=["gcd", a + ".hex", b + ".hex", "1"])


def modular(even):
    def make(inp, bits):
        x, e, m = inp.bits(bits, 4), inp.bits(bits, 5), inp.bits(bits, 6)
        # The generated modulus is odd with its top bit set; minus one keeps the bit length.
        less = " - 1" if even else ""
        z = f"x = 0x{text(x, 'hex')}\ne = 0x{text(e, 'hex')}\nm = 0x{text(m, 'hex')}{less}\n"
        g = f"x = 0x{text(x, 'hex')}; e = 0x{text(e, 'hex')}; m = 0x{text(m, 'hex')}{less};\n"
        return Op(z, g, "modexp(x, e, m)", "lift(Mod(x, m)^e)", zbase="x", gbase="x")
    return make


def inverse(inp, bits):
    x, m = inp.bits(bits, 10), inp.prime(bits, 11)
    return Op(hexes("xm", [x, m], False), hexes("xm", [x, m], True), "modinv(x, m)",
              "lift(Mod(x, m)^(-1))", zbase="x", gbase="x")


def counted(zop, gop, task):
    def make(inp, n):
        return Op("", "", zop.format(n=n, k=n // 2), gop.format(n=n, k=n // 2), zbase="1",
                  gbase="1", gmp=[task, str(n)])
    return make


same = lambda d: d  # noqa: E731
double = lambda d: 2 * d  # noqa: E731


class Family:
    def __init__(self, name, title, unit, sizes, make, quick):
        self.name, self.title, self.unit, self.sizes, self.make = name, title, unit, sizes, make
        self.quick = quick  # the sizes of --quick

    def label(self, x):
        return f"{x}b" if self.unit == "bits" else decimal_label(x)


FAMILIES = [
    Family("mul", "product of two n-digit numbers", "digits", DECIMAL,
           with_gmp(binary("a * b", "a * b", [1, 2], [same, same]), "mul", ["1"]), 10**5),
    Family("sqr", "square of an n-digit number", "digits", DECIMAL,
           with_gmp(binary("square(a)", "sqr(a)", [1], [same]), "sqr", ["1"]), 10**5),
    Family("div", "quotient of 2n by n digits", "digits", DECIMAL,
           with_gmp(binary("a / b", "a \\ b", [1, 2], [double, same]), "div", ["1"]), 10**5),
    Family("mod1", "remainder of an n-digit number by one digit (2^32 − 5)", "digits", DECIMAL,
           one_digit("a % m", "a % m", "mod1"), 10**5),
    Family("div1", "quotient of an n-digit number by one digit (2^32 − 5)", "digits", DECIMAL,
           one_digit("a / m", "a \\ m", "div1"), 10**5),
    Family("todec", "decimal text of an n-digit number", "digits", DECIMAL, to_decimal, 10**5),
    Family("fromdec", "an n-digit decimal literal read", "digits", DECIMAL, from_decimal,
           10**5),
    Family("sqrt", "integer square root of an n-digit number", "digits", DECIMAL,
           with_gmp(binary("sqrt(a)", "sqrtint(a)", [8], [same]), "sqrt"), 10**5),
    Family("cbrt", "integer cube root of an n-digit number", "digits", DECIMAL,
           with_gmp(binary("cbrt(a)", "sqrtnint(a, 3)", [8], [same]), "cbrt"), 10**5),
    Family("gcd", "gcd of two n-digit numbers (common factor of n/10 digits)", "digits",
           DECIMAL, gcd_pair, 10**5),
    Family("modinv", "inverse modulo a prime of n bits", "bits", BITS, inverse, 1024),
    Family("modexp-odd", "x^e mod m, all n bits, m odd", "bits", BITS, modular(False), 1024),
    Family("modexp-even", "x^e mod m, all n bits, m even", "bits", BITS, modular(True), 1024),
    Family("factorial", "factorial(n)", "n", COUNTS,
           counted("factorial({n})", "{n}!", "factorial"), 10**4),
    Family("binomial", "binomial(n, n/2)", "n", COUNTS,
           counted("binomial({n}, {k})", "binomial({n}, {k})", "binomial"), 10**4),
]
UNITS = {"digits": "decimal digits", "bits": "bits", "n": "n"}


# ---------------------------------------------------------------------------------------------
# The calculator against gp


def script(tool, op, reps, base):
    """The script text of one tool: the operation R times, or the baseline without it."""
    z = tool == "zolt"
    if op.shape == "literal":
        lit = "1" if base else op.literal
        lines = [f"x = {lit}" + ("" if z else ";")] * reps
        return ("" if z else GP_HEAD) + "\n".join(
            lines + [f"puts x % {CHECK}" if z else f"print(x % {CHECK});"])
    head = op.zhead if z else GP_HEAD + op.ghead
    if op.shape == "print" and not base:
        body = (f"for i in (1..{reps}) do {op.zop} done" if z
                else f"for(i = 1, {reps}, {op.gop});")
        return head + body
    expr = (op.zbase if base else op.zop) if z else (op.gbase if base else op.gop)
    if z:
        return head + f"for i in (1..{reps}) do c = {expr} done\nputs c % {CHECK}"
    return head + f"for(i = 1, {reps}, c = {expr});\nprint(c % {CHECK});"


def argv_of(cfg, tool, body, name):
    path = os.path.join(cfg.work, "scaling", name + (".zolt" if tool == "zolt" else ".gp"))
    with open(path, "w") as f:
        f.write(body + ("\n" if tool == "zolt" else "\nquit\n"))
    return [cfg.zolt, "-file", path] if tool == "zolt" else ["gp", "-q", "-f", path]


def wall(argv):
    """Seconds of one run of argv, its output discarded."""
    start = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def measure(cfg, fam, x, op, alive):
    """zolt and gp (those still in `alive`) on one family and size. Returns the cells
    {tool: {"time": seconds per operation, "rss": KiB} or {"timeout": True}}, the repetition
    count and whether the checksums agree."""
    cells = {}
    stem = f"{fam.name}_{fam.label(x)}"

    def pair(tool, reps):
        op_argv = argv_of(cfg, tool, script(tool, op, reps, False), f"{stem}_{tool}")
        base_argv = argv_of(cfg, tool, script(tool, op, reps, True), f"{stem}_{tool}_base")
        got = run_once(op_argv, cfg.timeout)
        if got is None:
            return None
        return got, run_once(base_argv, cfg.timeout), op_argv, base_argv

    tools = [t for t in ("zolt", "gp") if t in alive]
    for t in ("zolt", "gp"):
        if t not in alive:
            cells[t] = {"timeout": True, "skipped": True}
    # R grows tenfold until the faster tool's work is long enough to scale from (the clock of
    # /usr/bin/time counts hundredths), then once more to the final count.
    cap = 10**7 if op.shape != "literal" else max(1, 2 * 10**7 // len(op.literal))
    reps, runs = 1, {}
    while tools:
        runs = {t: pair(t, reps) for t in tools}
        for t in [t for t in tools if runs[t] is None]:
            cells[t] = {"timeout": True}
            alive.discard(t)
        tools = [t for t in tools if runs[t] is not None]
        if not tools:
            break
        work = {t: max(0.0, runs[t][0][1] - runs[t][1][1]) for t in tools}
        fast, slow = min(work.values()), max(work.values())
        if fast >= TARGET or reps >= cap:
            break
        if fast >= 0.05:
            want = min(cap, math.ceil(reps * TARGET / fast))
            if slow * want / reps > SLOWEST:
                want = max(reps + 1, math.floor(reps * SLOWEST / slow))
            reps = want
            runs = {t: pair(t, reps) for t in tools}
            break
        grown = min(cap, reps * 10, math.floor(reps * SLOWEST / max(slow, 1e-9)))
        if grown <= reps:  # the slower tool is at its limit already
            break
        reps = grown
    sums = {t: runs[t][0][0] for t in tools if runs.get(t)}
    # Rounds alternate the tools: each round times zolt's script and its loop, then gp's, so
    # that both meet the same moment of a shared machine; the ratio is the median of the
    # rounds' ratios. Runs longer than --single are timed by their checking run alone.
    timed = [t for t in tools if runs.get(t) and runs[t][0][1] <= cfg.single]
    rounds = {t: [] for t in timed}
    if timed:
        longest = max(runs[t][0][1] for t in timed)
        for _ in range(cfg.runs if longest < 2 else max(1, cfg.runs - 1)):
            for t in timed:
                rounds[t].append((wall(runs[t][2]), wall(runs[t][3])))
    for t in tools:
        if not runs.get(t):
            cells[t] = {"timeout": True}
            continue
        (_, op_secs, kib), (_, base_secs, _), op_argv, base_argv = runs[t]
        if t in rounds:
            t_op = statistics.median(r[0] for r in rounds[t])
            t_base = statistics.median(r[1] for r in rounds[t])
        else:
            t_op, t_base = op_secs, base_secs
        if x >= LARGE and reps > 1:
            # The peak of one operation: in a loop of R the previous result is still held
            # while the next is computed.
            once = run_once(argv_of(cfg, t, script(t, op, 1, False), f"{stem}_{t}_once"),
                            cfg.timeout)
            if once is not None:
                kib = once[2]
        cells[t] = {"time": max(t_op - t_base, 1e-9) / reps, "whole": t_op, "base": t_base,
                    "rss": kib}
    if "zolt" in rounds and "gp" in rounds:
        cells["zolt"]["vs_gp"] = statistics.median(
            max(zo - zb, 1e-9) / max(go - gb, 1e-9)
            for (zo, zb), (go, gb) in zip(rounds["zolt"], rounds["gp"]))
    if x >= LARGE and fam.unit != "bits" and op.gmp:
        got = run_once([cfg.gmp] + op.gmp, cfg.timeout)
        if got is not None:
            cells["gmp"] = {"rss": got[2]}
            if reps == 1 or op.shape != "print":
                sums["gmp"] = got[0]
    agree = len(set(sums.values())) <= 1
    return cells, reps, agree, sums


def calculator_pass(cfg, inp, families):
    """The rows of the given families; the other families' rows are those of the last run
    (kept in the work directory), so that one family can be measured again alone."""
    saved = os.path.join(cfg.work, "scaling", "calc.json")
    rows = {}
    try:
        with open(saved) as f:
            names = {fam.name for fam in families}
            rows = {tuple(k.split("/", 1)): v for k, v in json.load(f).items()
                    if k.split("/", 1)[0] not in names}
    except (OSError, ValueError):
        pass
    for fam in families:
        alive = {"zolt", "gp"}
        for x in fam.sizes:
            if cfg.quick and x > fam.quick:
                continue
            op = fam.make(inp, x)
            t0 = time.time()
            cells, reps, agree, sums = measure(cfg, fam, x, op, alive)
            rows[(fam.name, fam.label(x))] = dict(cells=cells, reps=reps, agree=agree, x=x)
            desc = "  ".join(
                f"{t} " + ("> timeout" if c.get("timeout") else f"{c['time'] * 1e3:.4g} ms")
                for t, c in cells.items() if "time" in c or c.get("timeout"))
            print(f"calc {fam.name:12} {fam.label(x):6} R={reps:<8} {desc}  "
                  f"{'agree' if agree else 'DIFFER ' + str(sums)}  ({time.time() - t0:.0f} s)",
                  flush=True)
            if not agree:
                cfg.disagree.append(f"{fam.name}/{fam.label(x)}")
    with open(saved, "w") as f:
        json.dump({"/".join(k): v for k, v in rows.items()}, f)
    return rows


# ---------------------------------------------------------------------------------------------
# zolt's library against GMP


def side_pass(cfg):
    """The rows of zolt_side; with --families, the other families' rows of the last run."""
    tsv = os.path.join(cfg.work, "side.tsv")
    if not cfg.reuse_side:
        fresh = tsv + ".new"
        argv = [cfg.side, "--tsv", fresh]
        pattern = "^"
        if cfg.quick:  # no 10^6 and 10^7 rows
            argv += ["--rounds", "3", "--sample", "0.01"]
            pattern += r"(?!.*/[0-9.]+e[67]$)"
        if cfg.families:
            pattern += "(" + "|".join(cfg.families) + ")/"
        # zolt_side takes anchored substrings, not regular expressions: pick
        # the case names here and hand them over whole.
        names = subprocess.run([cfg.side, "--list"], check=True, capture_output=True,
                               text=True).stdout.split()
        chosen = [n for n in names if re.search(pattern, n)]
        argv += ["--filter", "|".join("^" + n + "$" for n in chosen)]
        subprocess.run(argv, check=True)
        kept = []
        if cfg.families and os.path.exists(tsv):
            with open(tsv) as f:
                kept = [line for line in f.readlines()[1:]
                        if line.split("\t", 1)[0] not in cfg.families]
        with open(fresh) as f:
            lines = f.readlines()
        with open(tsv, "w") as f:
            f.writelines(lines[:1] + kept + lines[1:])
        os.remove(fresh)
    rows = {}
    with open(tsv) as f:
        for r in csv.DictReader(f, delimiter="\t"):
            rows[(r["family"], r["size"])] = dict(x=float(r["x"]), zolt=float(r["zolt_s"]),
                                                  gmp=float(r["gmp_s"]),
                                                  ratio=float(r["ratio"]))
    return rows


# The kernel variants and threads: a few rows of zolt_side again under each setting of the
# environment. The main pass is the default kernels on one thread.
VARIANTS = [
    ("portable", "portable C", {"ZOLT_KERNELS": "portable", "ZOLT_THREADS": "1"}),
    ("x86-64", "mul/adc", {"ZOLT_KERNELS": "x86-64", "ZOLT_THREADS": "1"}),
    ("threads", "default + threads", {}),
]
VARIANT_ROWS = [f"{f}/{x}" for f in ("mul", "sqr", "div", "todec", "fromdec")
                for x in ("1e3", "1e5", "1e6", "1e7")] + [
    "basecase-mul/8L", "basecase-sqr/8L", "sqrt/1e6", "gcd/1e5", "factorial/1e6",
    "binomial/1e6/5e5", "modexp-odd/1024b", "modexp-odd/2048b", "modexp-odd/4096b"]


def variant_pass(cfg):
    """{variant: {(family, size): ratio}} for the rows of VARIANT_ROWS."""
    tsv = os.path.join(cfg.work, "variants.json")
    if cfg.reuse_side or cfg.quick:
        try:
            with open(tsv) as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}
    names = set(subprocess.run([cfg.side, "--list"], check=True, capture_output=True,
                               text=True).stdout.split())
    chosen = [n for n in VARIANT_ROWS if n in names]
    out = {}
    for key, _, env in VARIANTS:
        fresh = os.path.join(cfg.work, f"variant-{key}.tsv")
        run_env = {k: v for k, v in os.environ.items() if k not in ("ZOLT_KERNELS", "ZOLT_THREADS")}
        run_env.update(env)
        subprocess.run([cfg.side, "--tsv", fresh, "--filter",
                        "|".join("^" + n + "$" for n in chosen)], check=True, env=run_env)
        with open(fresh) as f:
            out[key] = {f"{r['family']}/{r['size']}": float(r["ratio"])
                        for r in csv.DictReader(f, delimiter="\t")}
    with open(tsv, "w") as f:
        json.dump(out, f)
    return out


def variant_table(side, variants):
    if not variants:
        return []
    threads = os.cpu_count() or 1
    heads = [label if key != "threads" else f"{label} ({threads})" for key, label, _ in VARIANTS]
    lines = ["### Kernel variants and threads: zolt/GMP", "",
             "The same cases under each kernel set (`ZOLT_KERNELS`) and with threads "
             "(`ZOLT_THREADS` unset: every processor); every other table is the default kernels "
             "(mulx/adcx/adox where the processor has them, the AVX-512 IFMA transform and "
             "Montgomery products) on one thread (`ZOLT_THREADS=1`). GMP runs on one thread "
             "throughout.", "",
             "| case | " + heads[0] + " | " + heads[1] + " | default (one thread) | " +
             heads[2] + " |", "|---|---:|---:|---:|---:|"]
    for name in VARIANT_ROWS:
        fam, size = name.split("/", 1)
        main = side.get((fam, size))
        cells = [variants.get(k, {}).get(name) for k, _, _ in VARIANTS]
        if main is None and not any(cells):
            continue
        fmt = [f"{c:.2f}" if c is not None else "–" for c in cells]
        default = f"{main['ratio']:.2f}" if main else "–"
        lines.append(f"| {name} | {fmt[0]} | {fmt[1]} | {default} | {fmt[2]} |")
    return lines + [""]


# ---------------------------------------------------------------------------------------------
# Report


def fmt_time(s):
    if s is None:
        return "–"
    if s < 1e-6:
        return f"{s * 1e9:.0f} ns"
    if s < 1e-3:
        return f"{s * 1e6:.3g} µs"
    if s < 1:
        return f"{s * 1e3:.3g} ms"
    return f"{s:.3g} s"


def family_order(side, calc):
    known = [f.name for f in FAMILIES]
    names = {k[0] for k in side} | {k[0] for k in calc}
    return [n for n in known if n in names] + sorted(names - set(known))


def family_rows(name, side, calc):
    """(x, label, side row, calculator row) of one family, by size."""
    labels = {k[1] for k in side if k[0] == name} | {k[1] for k in calc if k[0] == name}
    out = []
    for label in labels:
        s, c = side.get((name, label)), calc.get((name, label))
        x = s["x"] if s else c["x"]
        out.append((x, label, s, c))
    return sorted(out, key=lambda r: r[0])


# An operation whose script took less than this share more than its loop alone is lost in the
# timing noise of the two runs: its time per operation is not shown as a figure.
NOISE_SHARE = 0.03


def in_noise(cell):
    return "whole" in cell and cell["whole"] - cell["base"] < NOISE_SHARE * cell["whole"]


def gp_ratio(c, cfg):
    """zolt/gp of a calculator row as (value, text), or (None, text) when unknown."""
    if not c:
        return None, "–"
    z, g = c["cells"].get("zolt", {}), c["cells"].get("gp", {})
    if "time" in z and "time" in g:
        if in_noise(z) or in_noise(g):
            return None, "(noise)"
        ratio = z.get("vs_gp", z["time"] / g["time"])
        return ratio, f"{ratio:.2f}"
    if z.get("timeout") and "time" in g:
        return None, "> " + f"{(cfg.timeout / c['reps']) / g['time']:.2f}"
    if g.get("timeout") and "time" in z:
        return None, "< " + f"{z['time'] / (cfg.timeout / c['reps']):.2f}"
    return None, "?"


def unit_of(name, label):
    fam = next((f for f in FAMILIES if f.name == name), None)
    if fam:
        return fam.unit
    return "bits" if label.endswith("b") else "digits"


def chart(cfg, name, rows, plt):
    xs_g, ys_g, xs_p, ys_p = [], [], [], []
    for x, _, s, c in rows:
        if s:
            xs_g.append(x)
            ys_g.append(s["ratio"])
        r, _ = gp_ratio(c, cfg)
        if r is not None:
            xs_p.append(x)
            ys_p.append(r)
    fig, ax = plt.subplots(figsize=(6.4, 3.6))
    if xs_g:
        ax.plot(xs_g, ys_g, "o-", label="zolt/GMP (library, one process)")
    if xs_p:
        ax.plot(xs_p, ys_p, "s--", label="zolt/gp (calculator)")
    ax.axhline(1.0, color="grey", linewidth=1)
    ax.set_xscale("log")
    ax.set_yscale("log")
    ys = ys_g + ys_p + [1.0]
    ax.set_ylim(min(0.5, min(ys) / 1.3), max(4.0, max(ys) * 1.3))
    ticks = [t for t in (0.25, 0.5, 1, 1.5, 2, 3, 5, 10, 20, 50, 100, 200)
             if ax.get_ylim()[0] <= t <= ax.get_ylim()[1]]
    ax.set_yticks(ticks)
    ax.set_yticklabels([f"{t:g}" for t in ticks])
    ax.minorticks_off()
    # One tick a size; two rows at one size (labels of the two passes) share it.
    labels = {}
    for x, lab, *_ in rows:
        labels.setdefault(x, lab)
    ax.set_xticks(sorted(labels))
    ax.set_xticklabels([labels[x] for x in sorted(labels)])
    ax.set_xlabel(UNITS[unit_of(name, rows[0][1])])
    ax.set_ylabel("time ratio (log scale)")
    fam = next((f for f in FAMILIES if f.name == name), None)
    ax.set_title(f"{name}: {fam.title}" if fam else name, fontsize=10)
    ax.grid(True, which="major", alpha=0.3)
    ax.legend(fontsize=8)
    fig.tight_layout()
    path = os.path.join(cfg.charts, f"{name}.svg")
    fig.savefig(path, format="svg", metadata={"Date": None})
    plt.close(fig)
    return path


def glance(cfg, order, side, calc, what, value):
    """Two small tables of one ratio, family by size: the decimal sizes, then the bits."""
    out = []
    for bits in (False, True):
        names = [n for n in order if (unit_of(n, "") == "bits") == bits]
        labels = []
        for name in names:
            for _, label, s, c in family_rows(name, side, calc):
                if label not in labels and value(s, c):
                    labels.append(label)
        if not names or not labels:
            continue
        out += ["| family | " + " | ".join(labels) + " |", "|---|" + "---:|" * len(labels)]
        for name in names:
            cells = {lab: value(s, c) for _, lab, s, c in family_rows(name, side, calc)}
            out.append(f"| [{name}](#{name}) | " +
                       " | ".join(cells.get(lab) or "–" for lab in labels) + " |")
        out.append("")
    return out


def report(cfg, side, calc, started, took):
    try:
        import matplotlib
        matplotlib.use("Agg")
        matplotlib.rcParams["svg.hashsalt"] = "zolt"
        matplotlib.rcParams["svg.fonttype"] = "none"
        import matplotlib.pyplot as plt
    except ImportError:
        plt = None
        print("scaling.py: no matplotlib (python3-matplotlib): tables without charts",
              file=sys.stderr)
    os.makedirs(cfg.charts, exist_ok=True)
    model, have, lack = cpu()
    gpv = subprocess.run(["gp", "-q", "-f"], capture_output=True, input=
                         "print(Strprintf(\"%d.%d.%d\", version()[1], version()[2], version()[3]))",
                         text=True).stdout.strip()
    zv = subprocess.run([cfg.zolt, "-v"], capture_output=True, text=True).stdout.strip()
    gmpv = subprocess.run([cfg.gmp, "version"], capture_output=True, text=True).stdout.strip()
    rel = os.path.relpath(cfg.charts, os.path.dirname(os.path.abspath(cfg.out)))
    lines = [SCALING_BEGIN, "", "## Scaling", "",
             f"Measured {started:%Y-%m-%d %H:%M} UTC by `make bench` (bench/peers/scaling.py"
             f"{', --quick' if cfg.quick else ''}); the measurement took {took / 60:.1f} min.", ""]
    if cfg.note:
        lines += [f"**Note:** {cfg.note}", ""]
    lines += [
        f"- Processor: {model}; flags: " +
        ", ".join([f"{f} yes" for f in have] + [f"{f} no" for f in lack]) +
        f". Machine: {machine()}.",
        f"- zolt: {zv.splitlines()[0] if zv else '?'}; GMP {gmpv}; PARI/GP {gpv}.",
        "- **zolt/GMP**: zolt's library against GMP in one process (build/bench/side/zolt_side, "
        "bench/side/side_*.cpp): the same operand values, alternating samples, the median of "
        "the per-round ratios; the two times beside it are the median times of one call.",
        "- **zolt/gp**: the calculator (on one thread) against gp, whole processes: a "
        "script repeats the operation R times (R chosen so that the faster tool works at least "
        f"{TARGET:g} s), and the same script with the operation replaced by a copy of an "
        "operand is subtracted, so start-up and reading the operands do not count; the times "
        "are per operation (medians). The tools alternate: each of "
        f"{cfg.runs} rounds runs zolt's two scripts, then gp's, and zolt/gp is the median of "
        "the rounds' ratios. Both tools print the same checksum on every row (✓). Reading a "
        "decimal literal (fromdec) is R lines `x = literal`, less R lines `x = 1`, so it counts "
        "the scanning of the text too; the decimal text (todec) is `puts a` / `print(a)` into "
        "/dev/null, less the loop.",
        f"- **Peak memory**: maximum resident set size (/usr/bin/time) of one process doing the "
        f"operation once, zolt · gp · GMP (the C program of bench/peers/gmp_peer.c, reading the "
        f"same operand file), on the rows of 10^6 digits (or n = 10^6) and more. It includes "
        f"the operands, the script text and each tool's base size (about 3, 7 and 1 MiB).",
        f"- \"(noise)\": the operation's script took less than {NOISE_SHARE:.0%} longer than "
        "its loop alone, too little for the two timings to resolve; no ratio is given.",
        f"- A tool stopped after {cfg.timeout:g} s shows \"> {cfg.timeout:g} s\" and is not run on "
        "that family's larger sizes; a blank (–) is a size the source does not cover.",
        "",
        "### At a glance: zolt/GMP", ""]
    order = family_order(side, calc)
    lines += glance(cfg, order, side, calc, "zolt/GMP", lambda s, c: s and f"{s['ratio']:.2f}")
    lines += variant_table(side, cfg.variants)
    lines += ["", "### At a glance: zolt/gp", ""]
    lines += glance(cfg, order, side, calc, "zolt/gp",
                    lambda s, c: c and "time" in c["cells"].get("zolt", {}) and
                    gp_ratio(c, cfg)[1])
    for name in order:
        rows = family_rows(name, side, calc)
        if not rows:
            continue
        fam = next((f for f in FAMILIES if f.name == name), None)
        lines += [f"### {name}", ""]
        if fam:
            lines += [f"{fam.title[0].upper() + fam.title[1:]}; size: "
                      f"{UNITS[fam.unit]}.", ""]
        if plt:
            path = chart(cfg, name, rows, plt)
            lines += [f"![{name}: zolt/GMP and zolt/gp against size]"
                      f"({rel}/{os.path.basename(path)})", ""]
        lines += ["| size | zolt (library) | GMP | zolt/GMP | zolt (calculator) | gp | zolt/gp "
                  "| R | ✓ | peak MiB zolt · gp · GMP |",
                  "|---|---:|---:|---:|---:|---:|---:|---:|:-:|---|"]
        for x, label, s, c in rows:
            z = c["cells"].get("zolt", {}) if c else {}
            g = c["cells"].get("gp", {}) if c else {}
            m = c["cells"].get("gmp", {}) if c else {}

            def calc_time(cell):
                if cell.get("timeout"):
                    return f"> {cfg.timeout:g} s" if not cell.get("skipped") else "(skipped)"
                if in_noise(cell):
                    return "(noise)"
                return fmt_time(cell.get("time"))
            mem = "–"
            if c and any("rss" in v for v in (z, g, m)) and x >= LARGE:
                mem = " · ".join(f"{v['rss'] / 1024:.1f}" if "rss" in v else "–"
                                 for v in (z, g, m))
            lib = (f"{fmt_time(s['zolt'])} | {fmt_time(s['gmp'])} | {s['ratio']:.2f}" if s
                   else "– | – | –")
            if c:
                mark = "✓" if c["agree"] else "✗"
                cal = (f"{calc_time(z)} | {calc_time(g)} | {gp_ratio(c, cfg)[1]} | {c['reps']} | "
                       f"{mark}")
            else:
                cal = "– | – | – | – | –"
            lines.append(f"| {label} | {lib} | {cal} | {mem} |")
        lines.append("")
    lines.append(SCALING_END)
    section = "\n".join(lines)
    try:
        with open(cfg.out) as f:
            old = f.read()
    except OSError:
        old = ""
    if SCALING_BEGIN in old and SCALING_END in old:
        new = old[:old.index(SCALING_BEGIN)] + section + \
            old[old.index(SCALING_END) + len(SCALING_END):]
    else:
        new = old.rstrip("\n") + ("\n\n" if old else "") + section + "\n"
    with open(cfg.out, "w") as f:
        f.write(new)
    print(f"wrote the scaling section of {cfg.out}" + (f" and charts in {cfg.charts}" if plt
                                                         else ""))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--zolt", default=os.path.join(ROOT, "build", "zolt"))
    ap.add_argument("--side", default=os.path.join(ROOT, "build", "bench", "side", "zolt_side"))
    ap.add_argument("--work", default=os.path.join(ROOT, "build", "peers"))
    ap.add_argument("--out", default=os.path.join(ROOT, "docs", "performance.md"))
    ap.add_argument("--charts", default=os.path.join(ROOT, "docs", "perf"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--timeout", type=float, default=30.0)
    ap.add_argument("--single", type=float, default=10.0,
                    help="runs slower than this are timed by their checking run alone")
    ap.add_argument("--families", default="", help="comma-separated family names")
    ap.add_argument("--reuse-side", action="store_true",
                    help="take the side-by-side figures from the last run's side.tsv")
    ap.add_argument("--quick", action="store_true",
                    help="sizes up to 10^5 digits (1024 bits, n = 10^4), fewer rounds and runs")
    ap.add_argument("--report-only", action="store_true",
                    help="no measurement: the report from the last run's figures")
    ap.add_argument("--note", default="")
    cfg = ap.parse_args()
    if cfg.report_only:
        cfg.reuse_side, cfg.families = True, "-"
    cfg.families = [f for f in cfg.families.split(",") if f]
    if cfg.quick:
        cfg.runs = 1
    cfg.zolt, cfg.side = os.path.abspath(cfg.zolt), os.path.abspath(cfg.side)
    for tool in ("gp", "cc", "/usr/bin/time", cfg.zolt, cfg.side):
        if not shutil.which(tool):
            sys.exit(f"scaling.py: {tool} is missing (make bench installs what it needs)")
    os.makedirs(os.path.join(cfg.work, "scaling"), exist_ok=True)
    cfg.gmp = build_gmp_peer(cfg.work)
    cfg.disagree = []
    started = datetime.datetime.now(datetime.timezone.utc)
    t0 = time.time()
    # Threads are the variants table's business: the rest runs on one thread, as GMP and gp do.
    os.environ["ZOLT_THREADS"] = "1"
    os.environ.pop("ZOLT_KERNELS", None)
    side = side_pass(cfg)
    cfg.variants = variant_pass(cfg)
    families = [f for f in FAMILIES if not cfg.families or f.name in cfg.families]
    calc = calculator_pass(cfg, Inputs(cfg.gmp, os.path.join(cfg.work, "inputs")), families)
    took, meta = time.time() - t0, os.path.join(cfg.work, "scaling", "meta.json")
    if cfg.report_only:  # the date and duration of the measurement itself
        try:
            with open(meta) as f:
                m = json.load(f)
            started = datetime.datetime.fromisoformat(m["started"])
            took = m["took"]
        except (OSError, ValueError, KeyError):
            pass
    else:
        with open(meta, "w") as f:
            json.dump({"started": started.isoformat(), "took": took}, f)
    report(cfg, side, calc, started, took)
    if cfg.disagree:
        sys.exit("scaling.py: checksums differ on " + ", ".join(cfg.disagree))


if __name__ == "__main__":
    main()
