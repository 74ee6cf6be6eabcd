#!/usr/bin/env python3
"""Side-by-side benchmarks: the same tasks run by zolt, python3, bc, gp (PARI/GP) and a small C
program on GMP, timed with hyperfine, with peak memory from /usr/bin/time.

Every tool prints a checksum of its result: the result mod the Mersenne prime 2^61 - 1, or the
full decimal text for the text tasks (compared by length and SHA-256). A first pass runs every
task at a tiny size with all five tools and compares their checksums (so every script is checked,
bc's included); the measured pass compares them again at full size, then writes a table of
medians and ratios (zolt/peer) to docs/performance.md, keeping the scaling section that
scaling.py writes there.

    bench/peers/run.py [--zolt build/zolt] [--runs 3] [--warmup 1] [--timeout 60]
                       [--only mul_1e4,fib] [--out docs/performance.md] [--note TEXT] [--quick]

Inputs are generated once, deterministically (fixed seeds), by the GMP program into the work
directory (default build/peers). Operands reach zolt, gp and bc as literals inside their scripts
(hexadecimal for zolt and gp, decimal for bc, whose numbers are decimal), and python3 and the C
program read them from the hexadecimal files, so reading them costs every tool linear time
(bc's decimal reading is linear too). A tool that does not finish within --timeout seconds is
shown as "> N s"; for loop tasks bc runs fewer repetitions, and its time is scaled up to the full
count (marked "≈").
"""
import argparse
import datetime
import os
import shutil
import subprocess
import sys

from common import (CHECK, GP_HEAD, ROOT, Inputs, build_gmp_peer, checksum, hyperfine,
                    machine, run_once, text)
from scaling import SCALING_BEGIN, SCALING_END

TOOLS = ["zolt", "python3", "bc", "gp", "gmp"]
PEERS = TOOLS[1:]


class Task:
    """A benchmark task: `kind` selects the scripts, `full` and `small` the parameters of the
    measured and the checking pass, `bc` the parameters bc runs with when it needs fewer
    repetitions, `target` the issue target the row belongs to."""

    def __init__(self, name, label, kind, full, small, target, bc=None, extra=False):
        self.name, self.label, self.kind = name, label, kind
        self.full, self.small, self.target = full, small, target
        self.bc, self.extra = bc, extra


TASKS = [
    Task("start", "start-up: print 1 (reference only)", "start", {}, {}, None, extra=True),
    Task("mul_1e4", "product of two 10^4-digit numbers, 1000 times", "mul",
         dict(digits=10**4, reps=1000), dict(digits=40, reps=2), "gmp1.5",
         bc=dict(digits=10**4, reps=50)),
    Task("mul_1e5", "product of two 10^5-digit numbers, 10 times", "mul",
         dict(digits=10**5, reps=10), dict(digits=400, reps=2), "gmp1.5",
         bc=dict(digits=10**5, reps=1)),
    Task("mul_1e6", "product of two 10^6-digit numbers", "mul",
         dict(digits=10**6, reps=1), dict(digits=4000, reps=1), "gmp1.5"),
    Task("sqr_1e6", "square of a 10^6-digit number", "sqr",
         dict(digits=10**6, reps=1), dict(digits=4000, reps=1), "gmp1.5", extra=True),
    Task("div_1e5", "quotient of 2·10^5 by 10^5 digits, 10 times", "div",
         dict(digits=10**5, reps=10), dict(digits=300, reps=2), "gmp1.5",
         bc=dict(digits=10**5, reps=1), extra=True),
    Task("pow3", "3^2000000, the power alone (checksum mod p)", "pow3",
         dict(exp=2000000), dict(exp=3000), "gmp1.5", extra=True),
    Task("pow3text", "decimal text of 3^2000000 (954243 digits)", "pow3text",
         dict(exp=2000000), dict(exp=3000), "gmp1.5"),
    Task("readdec_1e5", "read a 10^5-digit decimal literal", "readdec",
         dict(digits=10**5), dict(digits=500), "gmp1.5"),
    Task("readdec_1e6", "read a 10^6-digit decimal literal", "readdec",
         dict(digits=10**6), dict(digits=5000), "gmp1.5"),
    Task("readhex_1e6", "read a 10^6-digit number as a hexadecimal literal", "readhex",
         dict(digits=10**6), dict(digits=5000), "gmp1.5", extra=True),
    Task("fact", "factorial(100000) with its decimal text", "fact",
         dict(n=100000), dict(n=300), "gmp1.5"),
    Task("powmod_2048", "modexp, 2048-bit modulus and exponent, 1000 times", "powmod",
         dict(bits=2048, reps=1000), dict(bits=96, reps=2), "gmp1.5",
         bc=dict(bits=2048, reps=5)),
    Task("powmod_4096", "modexp, 4096-bit modulus and exponent, 100 times", "powmod",
         dict(bits=4096, reps=100), dict(bits=160, reps=2), "gmp1.5",
         bc=dict(bits=4096, reps=1)),
    Task("isprime_2048", "isprime of a 2048-bit prime, 10 times (64 Miller-Rabin rounds)",
         "isprime", dict(bits=2048, reps=10), dict(bits=128, reps=2), "peers",
         bc=dict(bits=2048, reps=1)),
    Task("genprime_1024", "genprime(1024)", "genprime", dict(bits=1024), dict(bits=64), "peers"),
    Task("sqrt_1e5", "integer square root of a 10^5-digit number", "sqrt",
         dict(digits=10**5), dict(digits=301), "gmp2"),
    Task("sqrt_1e6", "integer square root of a 10^6-digit number", "sqrt",
         dict(digits=10**6), dict(digits=3001), "gmp2"),
    Task("gcd_1e5", "gcd of two 10^5-digit numbers (common factor of 10^4 digits)", "gcd",
         dict(digits=10**5, gdigits=10**4), dict(digits=200, gdigits=40), "gmp2"),
    Task("inv_4096", "modular inverse modulo a 4096-bit prime, 1000 times", "inv",
         dict(bits=4096, reps=1000), dict(bits=128, reps=2), "gmp2",
         bc=dict(bits=4096, reps=20)),
    Task("loop", "interpreter: s = s + i for i in 1..10^6", "loop",
         dict(n=10**6), dict(n=1000), "interp"),
    Task("fib", "interpreter: recursive fib(25)", "fib", dict(n=25), dict(n=12), "interp"),
]


# ---------------------------------------------------------------------------------------------
# Scripts: for one task, parameters and tool, the command line and the script file it runs.

PY_HEAD = ("import sys, math, random\n"
           "if hasattr(sys, 'set_int_max_str_digits'): sys.set_int_max_str_digits(0)\n"
           "def rd(p): return int(open(p).read(), 16)\n")

PY_MR = """
SMALL = [q for q in range(3, 1000, 2) if all(q % d for d in range(3, int(q ** 0.5) + 1, 2))]
def isprime(n, rng):
    if n % 2 == 0 or any(n % q == 0 for q in SMALL): return 0
    d, s = n - 1, 0
    while d % 2 == 0: d, s = d // 2, s + 1
    for _ in range(64):
        y = pow(rng.randrange(2, n - 1), d, n)
        if y == 1 or y == n - 1: continue
        for _ in range(s - 1):
            y = y * y % n
            if y == n - 1: break
        else: return 0
    return 1
"""


BC_PM = """
define pm(b, e, m) {
  auto r
  r = 1; b = b % m
  while (e > 0) { if (e % 2 == 1) r = (r * b) % m; b = (b * b) % m; e = e / 2 }
  return (r)
}
"""

BC_MR = BC_PM + """
g = 1
define mr(n, k) {
  auto d, s, i, j, a, y, w, q
  if (n % 2 == 0) return (0)
  for (q = 3; q < 1000; q += 2) if (n % q == 0) return (0)
  d = n - 1; s = 0
  while (d % 2 == 0) { d = d / 2; s = s + 1 }
  for (i = 0; i < k; i++) {
    g = (g * 6364136223846793005 + 1442695040888963407) % 18446744073709551616
    a = 2 + g % (n - 3)
    y = pm(a, d, n)
    if (y != 1 && y != n - 1) {
      w = 1
      for (j = 1; j < s; j++) { y = (y * y) % n; if (y == n - 1) { w = 0; break } }
      if (w) return (0)
    }
  }
  return (1)
}
"""


def scripts(kind, p, inp):
    """Returns {tool: (argv tail for the GMP program or None, script text or None)} for the
    given kind and parameters. Script texts are completed by `command`."""
    R = p.get("reps", 1)
    z, py, bc, gp, gm = {}, {}, {}, {}, {}
    if kind == "start":
        z = "puts 1"
        py = "print(1)"
        bc = "1"
        gp = "print(1);"
        gm = ["start"]
    elif kind in ("mul", "sqr", "div"):
        a = inp.num(2 * p["digits"] if kind == "div" else p["digits"], 1)
        b = inp.num(p["digits"], 2)
        zop = {"mul": "a * b", "sqr": "square(a)", "div": "a / b"}[kind]
        pyop = {"mul": "a * b", "sqr": "a * a", "div": "a // b"}[kind]
        gpop = {"mul": "a * b", "sqr": "sqr(a)", "div": "a \\ b"}[kind]
        bcop = {"mul": "a * b", "sqr": "a ^ 2", "div": "a / b"}[kind]
        hb = kind != "sqr"
        z = (f"a = 0x{text(a, 'hex')}\n" + (f"b = 0x{text(b, 'hex')}\n" if hb else "") +
             f"for i in (1..{R}) do c = {zop} done\nputs c % {CHECK}")
        py = (f"a = rd('{a}.hex')\n" + (f"b = rd('{b}.hex')\n" if hb else "") +
              f"for _ in range({R}): c = {pyop}\nprint(c % {CHECK})")
        gp = (f"a = 0x{text(a, 'hex')};\n" + (f"b = 0x{text(b, 'hex')};\n" if hb else "") +
              f"for(i = 1, {R}, c = {gpop});\nprint(c % {CHECK});")
        bc = (f"a = {text(a, 'dec')}\n" + (f"b = {text(b, 'dec')}\n" if hb else "") +
              f"for (i = 1; i <= {R}; i++) c = {bcop}\nc % {CHECK}")
        gm = [kind, a + ".hex"] + ([b + ".hex"] if hb else []) + [str(R)]
    elif kind in ("pow3", "pow3text"):
        e = p["exp"]
        tail = f" % {CHECK}" if kind == "pow3" else ""
        z = f"x = pow(3, {e})\nputs x{tail}"
        py = f"x = 3 ** {e}\nprint(x{tail})"
        gp = f"x = 3^{e};\nprint(x{tail});"
        bc = f"x = 3^{e}\nx{tail}"
        gm = [kind, str(e)]
    elif kind == "fact":
        n = p["n"]
        z = f"puts factorial({n})"
        py = f"print(math.factorial({n}))"
        gp = f"print({n}!);"
        # A product tree, so that bc's Karatsuba gets balanced operands (as the others do).
        bc = ("define pr(a, b) {\n  auto m, r, i\n"
              "  if (b - a < 16) { r = 1; for (i = a; i <= b; i++) r = r * i; return (r) }\n"
              "  m = (a + b) / 2\n  return (pr(a, m) * pr(m + 1, b))\n}\n"
              f"pr(1, {n})")
        gm = ["fact", str(n)]
    elif kind in ("readdec", "readhex"):
        x = inp.num(p["digits"], 3)
        dec, lit = kind == "readdec", text(x, "dec" if kind == "readdec" else "hex")
        zl = lit if dec else "0x" + lit
        z = f"x = {zl}\nputs x % {CHECK}"
        py = f"x = int(open('{x}.{'dec' if dec else 'hex'}').read(), {10 if dec else 16})\n" \
             f"print(x % {CHECK})"
        gp = f"x = {zl};\nprint(x % {CHECK});"
        # bc reads decimal only (a hexadecimal literal would be converted digit by digit).
        bc = f"x = {text(x, 'dec')}\nx % {CHECK}"
        gm = [kind, f"{x}.{'dec' if dec else 'hex'}"]
    elif kind == "powmod":
        bits = p["bits"]
        x, e, m = inp.bits(bits, 4), inp.bits(bits, 5), inp.bits(bits, 6)
        X, E, M = (text(v, "hex") for v in (x, e, m))
        z = (f"x = 0x{X}\ne = 0x{E}\nm = 0x{M}\n"
             f"for i in (1..{R}) do c = modexp(x, e, m) done\nputs c % {CHECK}")
        py = (f"x, e, m = rd('{x}.hex'), rd('{e}.hex'), rd('{m}.hex')\n"
              f"for _ in range({R}): c = pow(x, e, m)\nprint(c % {CHECK})")
        gp = (f"x = 0x{X}; e = 0x{E}; m = 0x{M};\n"
              f"for(i = 1, {R}, c = lift(Mod(x, m)^e));\nprint(c % {CHECK});")
        bc = (BC_PM + f"x = {text(x, 'dec')}\ne = {text(e, 'dec')}\nm = {text(m, 'dec')}\n"
              f"for (i = 1; i <= {R}; i++) c = pm(x, e, m)\nc % {CHECK}")
        gm = ["powmod", x + ".hex", e + ".hex", m + ".hex", str(R)]
    elif kind == "isprime":
        q = inp.prime(p["bits"], 7)
        z = f"p = 0x{text(q, 'hex')}\nfor i in (1..{R}) do r = isprime(p) done\nputs r"
        py = (PY_MR + f"p = rd('{q}.hex')\nrng = random.Random(1)\n"
              f"for _ in range({R}): r = isprime(p, rng)\nprint(r)")
        gp = f"p = 0x{text(q, 'hex')};\nfor(i = 1, {R}, r = ispseudoprime(p, 64));\nprint(r);"
        bc = BC_MR + f"p = {text(q, 'dec')}\nfor (i = 1; i <= {R}; i++) r = mr(p, 64)\nr"
        gm = ["isprime", q + ".hex", str(R)]
    elif kind == "genprime":
        bits = p["bits"]
        z = f"puts bitlen(genprime({bits}))"
        py = (PY_MR + f"rng = random.Random(1)\nq = rng.getrandbits({bits}) | 1 | 1 << {bits - 1}"
              f"\nwhile not isprime(q, rng): q += 2\nprint(q.bit_length())")
        gp = (f"q = bitor(random(2^{bits - 1}) + 2^{bits - 1}, 1);\n"
              f"while(!ispseudoprime(q, 64), q += 2);\nprint(#binary(q));")
        bc = BC_MR + ("q = 0\nfor (i = 0; i < %d; i++) { g = (g * 6364136223846793005 + "
              "1442695040888963407) %% 18446744073709551616;\n"
              "  q = q * 65536 + g / 281474976710656 }\n"
              "t = 2 ^ %d; q = q %% t + t; if (q %% 2 == 0) q = q + 1\n"
              "while (mr(q, 64) == 0) q = q + 2\n"
              "for (b = 0; q > 0; b++) q = q / 2\nb") % ((bits + 15) // 16, bits - 1)
        gm = ["genprime", str(bits)]
    elif kind == "sqrt":
        x = inp.num(p["digits"], 8)
        z = f"x = 0x{text(x, 'hex')}\nputs sqrt(x) % {CHECK}"
        py = f"x = rd('{x}.hex')\nprint(math.isqrt(x) % {CHECK})"
        gp = f"x = 0x{text(x, 'hex')};\nprint(sqrtint(x) % {CHECK});"
        bc = f"x = {text(x, 'dec')}\nsqrt(x) % {CHECK}"
        gm = ["sqrt", x + ".hex"]
    elif kind == "gcd":
        a, b = inp.gcd_pair(p["digits"], p["gdigits"], 9)
        z = f"a = 0x{text(a, 'hex')}\nb = 0x{text(b, 'hex')}\nputs gcd(a, b) % {CHECK}"
        py = f"a, b = rd('{a}.hex'), rd('{b}.hex')\nprint(math.gcd(a, b) % {CHECK})"
        gp = f"a = 0x{text(a, 'hex')}; b = 0x{text(b, 'hex')};\nprint(gcd(a, b) % {CHECK});"
        bc = ("define gcd(a, b) {\n  auto t\n  while (b > 0) { t = a % b; a = b; b = t }\n"
              f"  return (a)\n}}\na = {text(a, 'dec')}\nb = {text(b, 'dec')}\ngcd(a, b) % {CHECK}")
        gm = ["gcd", a + ".hex", b + ".hex", "1"]
    elif kind == "inv":
        x, m = inp.bits(p["bits"], 10), inp.prime(p["bits"], 11)
        X, M = text(x, "hex"), text(m, "hex")
        z = f"x = 0x{X}\nm = 0x{M}\nfor i in (1..{R}) do c = modinv(x, m) done\nputs c % {CHECK}"
        py = (f"x, m = rd('{x}.hex'), rd('{m}.hex')\n"
              f"for _ in range({R}): c = pow(x, -1, m)\nprint(c % {CHECK})")
        gp = (f"x = 0x{X}; m = 0x{M};\nfor(i = 1, {R}, c = lift(Mod(x, m)^(-1)));\n"
              f"print(c % {CHECK});")
        bc = ("define inv(x, m) {\n  auto a, b, q, t, u, v\n  a = m; b = x % m; u = 0; v = 1\n"
              "  while (b > 0) { q = a / b; t = a - q * b; a = b; b = t; t = u - q * v; u = v;"
              " v = t }\n  if (a != 1) return (0)\n  if (u < 0) u = u + m\n  return (u)\n}\n"
              f"x = {text(x, 'dec')}\nm = {text(m, 'dec')}\n"
              f"for (i = 1; i <= {R}; i++) c = inv(x, m)\nc % {CHECK}")
        gm = ["inv", x + ".hex", m + ".hex", str(R)]
    elif kind == "loop":
        n = p["n"]
        z = f"s = 0; for i in (1..{n}) do s = s + i done; puts s"
        py = f"s = 0\nfor i in range(1, {n + 1}): s = s + i\nprint(s)"
        gp = f"s = 0; for(i = 1, {n}, s = s + i); print(s);"
        bc = f"s = 0; for (i = 1; i <= {n}; i++) s = s + i; s"
        gm = ["loop", str(n)]
    elif kind == "fib":
        n = p["n"]
        z = f"define fib(n) = if (n < 2) then n else fib(n - 1) + fib(n - 2) fi\nputs fib({n})"
        py = f"def fib(n): return n if n < 2 else fib(n - 1) + fib(n - 2)\nprint(fib({n}))"
        gp = f"f(n) = if(n < 2, n, f(n - 1) + f(n - 2));\nprint(f({n}));"
        bc = ("define f(n) {\n  if (n < 2) return (n)\n  return (f(n - 1) + f(n - 2))\n}\n"
              f"f({n})")
        gm = ["fib", str(n)]
    else:
        raise ValueError(kind)
    return {"zolt": z, "python3": PY_HEAD + py, "bc": bc, "gp": GP_HEAD + gp, "gmp": gm}


def command(tool, body, path, cfg):
    """Writes the script of `tool` to `path` (without extension) and returns its argv."""
    if tool == "gmp":
        return [cfg.gmp] + body
    ext = {"zolt": ".zolt", "python3": ".py", "bc": ".bc", "gp": ".gp"}[tool]
    end = {"zolt": "\n", "python3": "\n", "bc": "\nquit\n", "gp": "\nquit\n"}[tool]
    with open(path + ext, "w") as f:
        f.write(body + end)
    return {"zolt": [cfg.zolt, "-file", path + ext],
            "python3": [cfg.python, "-S", path + ext],
            "bc": ["bc", "-q", path + ext], "gp": ["gp", "-q", "-f", path + ext]}[tool]


# ---------------------------------------------------------------------------------------------
# Running


def check_pass(cfg, inp, tasks):
    """Every task at its small size, every tool: the checksums must agree."""
    ok = True
    for t in tasks:
        bodies = scripts(t.kind, t.small, inp)
        sums = {}
        for tool in TOOLS:
            argv = command(tool, bodies[tool], os.path.join(cfg.work, f"check_{t.name}"), cfg)
            res = run_once(argv, cfg.timeout)
            sums[tool] = res[0] if res else "timeout"
        if t.kind == "genprime":  # random primes: every tool must print the bit length
            agree = all(v == str(t.small["bits"]) for v in sums.values())
        else:
            agree = len(set(sums.values())) == 1
        ok &= agree
        print(f"check {t.name:14} {'ok' if agree else 'MISMATCH'}  {sums['gmp']}"
              + ("" if agree else f"  {sums}"), flush=True)
    return ok


def measure_pass(cfg, inp, tasks):
    rows = []
    for t in tasks:
        row = {"task": t, "cells": {}, "agree": True}
        full_bodies = scripts(t.kind, t.full, inp)
        sums = {}
        for tool in TOOLS:
            params, scale = t.full, 1.0
            if tool == "bc" and t.bc:
                params = t.bc
                scale = t.full.get("reps", 1) / t.bc.get("reps", 1)
            bodies = full_bodies if params is t.full else scripts(t.kind, params, inp)
            argv = command(tool, bodies[tool], os.path.join(cfg.work, f"run_{t.name}_{tool}"),
                           cfg)
            first = run_once(argv, cfg.timeout)
            cell = {"scale": scale}
            if first is None:
                cell.update(timeout=True)
                print(f"  {t.name:14} {tool:8} > {cfg.timeout} s", flush=True)
                row["cells"][tool] = cell
                continue
            sums[tool], secs, kib = first
            cell.update(rss=kib, sum=sums[tool])
            if secs > cfg.single:
                cell.update(time=secs, runs=1)
            else:
                runs, warm = (cfg.runs, cfg.warmup) if secs < 2 else (max(2, cfg.runs - 1), 0)
                med, n = hyperfine(argv, runs, warm,
                                   os.path.join(cfg.work, f"hf_{t.name}_{tool}.json"))
                cell.update(time=med, runs=n)
            cell["time"] *= scale
            row["cells"][tool] = cell
            print(f"  {t.name:14} {tool:8} {cell['time']:9.4f} s  {kib / 1024:8.1f} MiB  "
                  f"{sums[tool]}", flush=True)
        # A bc run with fewer repetitions repeats the same operation: its checksum must agree.
        if t.kind == "genprime":
            row["agree"] = all(v == str(t.full["bits"]) for v in sums.values())
        else:
            row["agree"] = len(set(sums.values())) <= 1
        row["sum"] = sums.get("gmp", next(iter(sums.values()), "-"))
        print(f"{t.name:14} checksums {'agree' if row['agree'] else 'DIFFER: ' + str(sums)}",
              flush=True)
        rows.append(row)
    return rows


# ---------------------------------------------------------------------------------------------
# Report


def fmt_time(cell, timeout):
    if cell is None:
        return "–"
    if cell.get("timeout"):
        return f"> {timeout:g} s"
    t = cell["time"]
    s = f"{t:.3f} s" if t < 10 else f"{t:.1f} s"
    if cell["scale"] != 1.0:
        s = "≈ " + s
    return s


def fmt_ratio(z, p, timeout):
    if not z or not p:
        return "–"
    if z.get("timeout") and p.get("timeout"):
        return "?"
    if z.get("timeout"):
        return f"> {timeout / p['time']:.2f}"
    if p.get("timeout"):
        return f"< {z['time'] / timeout:.2f}"
    return f"{z['time'] / p['time']:.2f}"


def ratio(z, p, timeout):
    """The ratio zolt/peer as a number, or a bound: (value, exact)."""
    if z.get("timeout") and p.get("timeout"):
        return None
    if z.get("timeout"):
        return (timeout / p["time"], "lower")
    if p.get("timeout"):
        return (z["time"] / timeout, "upper")
    return (z["time"] / p["time"], "exact")


def versions(cfg):
    def first_line(argv, stdin=None):
        try:
            r = subprocess.run(argv, input=stdin, capture_output=True, text=True, timeout=20)
            return (r.stdout or r.stderr).strip().splitlines()[0]
        except (OSError, IndexError, subprocess.TimeoutExpired):
            return "?"
    gpv = first_line(["gp", "-q", "-f"], "print(Strprintf(\"%d.%d.%d\", "
                     "version()[1], version()[2], version()[3]))")
    return {
        "zolt": first_line([cfg.zolt, "-v"]),
        "python3": first_line([cfg.python, "--version"]),
        "bc": first_line(["bc", "--version"]),
        "gp": f"PARI/GP {gpv} (" + first_line(["sh", "-c", "echo | gp --version-short"]) + ")",
        "gmp": "GMP " + first_line([cfg.gmp, "version"]) + ", compiled by " +
               first_line(["cc", "--version"]) + " with -O2",
        "hyperfine": first_line(["hyperfine", "--version"]),
    }


def targets(rows, timeout):
    """The issue's targets, each met or missed, with the ratios that decide it."""
    out = []

    def verdict(name, items, limit, strict):
        misses, unknown = [], []
        for label, r in items:
            if r is None:
                unknown.append(label)
                continue
            val, kind = r
            if kind == "exact" and (val < limit if strict else val <= limit):
                continue
            if kind == "upper" and val <= limit:  # the ratio is below val
                continue
            if kind == "lower" and val < limit:  # the ratio is above val: undecided
                unknown.append(label)
                continue
            misses.append(f"{label} {'> ' if kind == 'lower' else ''}{val:.2f}")
        state = "missed" if misses else ("unknown" if unknown else "met")
        text = f"- **{name}: {state}**"
        if misses:
            text += f" — missed on {len(misses)} of {len(items)}: {', '.join(misses)}"
        if unknown:
            text += f" — undecided (both timed out, or a loose bound): {', '.join(unknown)}"
        out.append(text)

    core = [r for r in rows if r["task"].target is not None]
    for peer in ("python3", "bc", "gp"):
        items = [(r["task"].name, ratio(r["cells"]["zolt"], r["cells"][peer], timeout))
                 for r in core if not r["task"].extra]
        verdict(f"zolt faster than {peer} on every task (zolt/{peer} < 1)", items, 1.0, True)
    for tgt, limit, what in (("gmp1.5", 1.5, "products, squares, divisions, conversions, "
                              "modular exponentiation"), ("gmp2", 2.0, "gcd, inverse, roots")):
        items = [(r["task"].name, ratio(r["cells"]["zolt"], r["cells"]["gmp"], timeout))
                 for r in core if r["task"].target == tgt]
        verdict(f"zolt/GMP ≤ {limit:g} on {what}", items, limit, False)
    items = [(r["task"].name, ratio(r["cells"]["zolt"], r["cells"]["python3"], timeout))
             for r in core if r["task"].target == "interp"]
    verdict("interpreter tasks at most Python's time (zolt/python3 ≤ 1)", items, 1.0, False)
    return out


def report(cfg, rows, started):
    vers = versions(cfg)
    lines = [
        "# Performance: zolt side by side with python3, bc, PARI/GP and GMP",
        "",
        f"Measured {started:%Y-%m-%d %H:%M} UTC by `make bench` (bench/peers/run.py); the "
        "micro-benchmarks of the digit routines are build/bench/zolt_bench.",
        "",
    ]
    if cfg.note:
        lines += [f"**Note:** {cfg.note}", ""]
    lines += [
        f"- Machine: {machine()}",
        f"- zolt: {vers['zolt']}",
        f"- python3: {vers['python3']}; bc: {vers['bc']}; gp: {vers['gp']}",
        f"- C peer: {vers['gmp']}",
        "- Threads: every tool runs on one thread (zolt with `ZOLT_THREADS=1`; its threaded "
        "products are in the Scaling section's variants table).",
        f"- Timing: {vers['hyperfine']}, median of {cfg.runs} runs after {cfg.warmup} warm-up "
        f"(commands over 2 s: {max(2, cfg.runs - 1)} runs, no warm-up; over {cfg.single:g} s: "
        f"the one checking run); a tool still running after {cfg.timeout:g} s is stopped and "
        f"shown as \"> {cfg.timeout:g} s\". Peak memory is the maximum resident set size "
        "reported by /usr/bin/time -v for the checking run.",
        "",
        "Each time is a whole process: start-up, reading the operands from the script or file, "
        "the work and printing the checksum (see the start-up row). Every tool prints the result "
        "mod 2^61 − 1, or its full decimal text for the text tasks (shown beside the memory), "
        "and "
        "all five tools' checksums agree on every row marked ✓ (a tiny version of every task is "
        "also checked with all five tools before the measurement). Rows in italics are extra rows "
        "beyond the issue's list.",
        "",
        "## Time (median) and ratio zolt/peer",
        "",
        "| Task | zolt | python3 | bc | gp | GMP | zolt/python3 | zolt/bc | zolt/gp | zolt/GMP "
        "| ✓ |",
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|:-:|",
    ]
    for r in rows:
        t, c = r["task"], r["cells"]
        label = f"*{t.label}*" if t.extra else t.label
        cells = [fmt_time(c.get(tool), cfg.timeout) for tool in TOOLS]
        ratios = [fmt_ratio(c.get("zolt"), c.get(p), cfg.timeout) for p in PEERS]
        lines.append(f"| {label} | " + " | ".join(cells + ratios) +
                     f" | {'✓' if r['agree'] else '✗'} |")
    lines += ["", "## Peak memory (maximum resident set size, MiB)", "",
              "| Task | zolt | python3 | bc | gp | GMP | checksum |",
              "|---|---:|---:|---:|---:|---:|---|"]
    for r in rows:
        c = r["cells"]
        mem = []
        for tool in TOOLS:
            cell = c.get(tool)
            mem.append("–" if not cell or "rss" not in cell else f"{cell['rss'] / 1024:.1f}")
        lines.append(f"| {r['task'].name} | " + " | ".join(mem) + f" | `{r['sum']}` |")
    lines += ["", "## How each tool runs the tasks", "",
              "- Loops (`for i in (1..N) do c = a * b done` in zolt, the same loop in each "
              "peer) repeat one operation on the same operands and keep the last result; the "
              "checksum is that result mod 2^61 − 1.",
              "- bc computes in decimal, schoolbook except for Karatsuba products; on the "
              "modular exponentiation, isprime, inverse and division rows it runs fewer "
              "repetitions (mul_1e4: 50, mul_1e5: 1, powmod_2048: 5, powmod_4096: 1, "
              "isprime_2048: 1, inv_4096: 20, div_1e5: 1) and its time is scaled to the full "
              "count (\"≈\"); its modular "
              "exponentiation, Miller-Rabin, gcd and inverse are bc functions in the script "
              "(square-and-multiply, Euclid, extended Euclid), and its factorial is a product "
              "tree. bc reads decimal literals, which for bc is no conversion at all.",
              "- isprime: zolt's isprime (trial division by the primes below 1000, then 64 "
              "Miller-Rabin rounds with random bases); python3, bc and the C program run the same "
              "64 rounds written out (on pow / pm / mpz_powm), gp runs ispseudoprime(p, 64).",
              "- genprime(1024): a random odd 1024-bit start stepped by 2 to the first number "
              "that passes that test (gp: ispseudoprime(q, 64)); zolt's start is random per run, "
              "the peers' is seeded, so the gap walked differs between tools: read this row as "
              "a rough comparison.",
              "- python3 runs as `python3 -S` (no site packages: only the standard library is "
              "used, and this machine's site packages cost 60 ms a start); "
              "int / math.isqrt / math.gcd / pow(x, e, m) / pow(x, -1, m) / "
              "math.factorial / str; gp: *, sqr, \\\\, sqrtint, gcd, Mod(x, m)^e, "
              "Mod(x, m)^-1, n!, print; GMP: mpz_mul, mpz_tdiv_q, mpz_powm, mpz_sqrt, mpz_gcd, "
              "mpz_invert, mpz_fac_ui, mpz_set_str, mpz_out_str (its interpreter rows are "
              "compiled C loops on mpz_t, for reference only).",
              "",
              "## Targets",
              ""]
    lines += targets(rows, cfg.timeout)
    lines += ["", "The targets are decided on the rows of the issue's task list "
              "(the extra rows in italics count for the GMP targets of their category); a bound "
              "from a timeout decides only when it is on the right side of the limit.", ""]
    # The scaling section (scaling.py) is kept as it was.
    try:
        with open(cfg.out) as f:
            old = f.read()
        if SCALING_BEGIN in old and SCALING_END in old:
            lines += [old[old.index(SCALING_BEGIN):old.index(SCALING_END) + len(SCALING_END)], ""]
    except OSError:
        pass
    with open(cfg.out, "w") as f:
        f.write("\n".join(lines))
    print(f"wrote {cfg.out}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--zolt", default=os.path.join(ROOT, "build", "zolt"))
    ap.add_argument("--work", default=os.path.join(ROOT, "build", "peers"))
    ap.add_argument("--out", default=os.path.join(ROOT, "docs", "performance.md"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--warmup", type=int, default=1)
    ap.add_argument("--timeout", type=float, default=60.0)
    ap.add_argument("--single", type=float, default=20.0,
                    help="commands slower than this are timed by their checking run alone")
    ap.add_argument("--only", default="", help="comma-separated task names")
    ap.add_argument("--check-only", action="store_true")
    ap.add_argument("--note", default="")
    ap.add_argument("--quick", action="store_true",
                    help="one run per command, no warm-up, a 10 s timeout: for trying it")
    cfg = ap.parse_args()
    if cfg.quick:
        cfg.runs, cfg.warmup, cfg.timeout = 1, 0, min(cfg.timeout, 10.0)
    cfg.zolt = os.path.abspath(cfg.zolt)
    os.makedirs(cfg.work, exist_ok=True)
    for tool in ("hyperfine", "python3", "bc", "gp", "cc", "/usr/bin/time", cfg.zolt):
        if not shutil.which(tool):
            sys.exit(f"run.py: {tool} is missing (scripts/setup.sh hyperfine pari-gp bc "
                     "libgmp-dev time)")
    # The interpreter itself, not a wrapper such as a pyenv shim (which costs 60 ms a start).
    cfg.python = subprocess.run(["python3", "-c", "import sys; print(sys.executable)"],
                                capture_output=True, text=True, check=True).stdout.strip()
    cfg.gmp = build_gmp_peer(cfg.work)
    os.environ["BC_LINE_LENGTH"] = "0"  # bc prints long numbers on one line
    os.environ["ZOLT_THREADS"] = "1"  # zolt on one thread, as every peer runs
    tasks = [t for t in TASKS if not cfg.only or t.name in cfg.only.split(",")]
    started = datetime.datetime.now(datetime.timezone.utc)
    inp = Inputs(cfg.gmp, os.path.join(cfg.work, "inputs"))
    if not check_pass(cfg, inp, tasks):
        sys.exit("run.py: the tools disagree on the small checks; no measurement")
    if cfg.check_only:
        return
    rows = measure_pass(cfg, inp, tasks)
    report(cfg, rows, started)
    if not all(r["agree"] for r in rows):
        sys.exit("run.py: checksums differ on some rows (marked ✗ in the report)")


if __name__ == "__main__":
    main()
