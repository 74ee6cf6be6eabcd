#!/usr/bin/env python3
"""Differential test: zolt against Python's integers.

Usage: differential.py ZOLT

Builds one script of random expressions and built-in calls over operands from
0 to a few thousand digits, in the patterns that break carries and quotient
estimates (2^k - 1, 2^k, 2^k + 1 near multiples of 32, 10^k +- 1, sparse digit
arrays with many zero digits), each printed by its own statement (println,
puts, puthex or println(hex(...))), runs it with `zolt -file`, and compares
the output line by line with the values Python computes for the same trees.

The expressions are printed with zolt's precedence table and only the
parentheses it needs, so operator precedence is under test too. Operations
that zolt rejects are kept valid by construction: a subtraction never has the
smaller number on the left, a divisor or modulus is never zero, shift counts
and exponents stay small enough that every value fits in MAX_BITS bits.

Environment:
  ZOLT_TEST_SEED   the seed (default 20240611); printed on failure
  ZOLT_DIFF_COUNT  the number of printed expressions (default 3000)
The script of a failing run is kept and its path printed.
"""
import math
import os
import random
import subprocess
import sys
import tempfile

if hasattr(sys, "set_int_max_str_digits"):
    sys.set_int_max_str_digits(0)

DEFAULT_SEED = 20240611
DEFAULT_COUNT = 3000
MAX_BITS = 24000          # bound on every value in a tree
MAX_OPERAND_BITS = 10000  # about 3000 decimal digits
DECIMAL_BITS = 3400       # larger values are printed in hexadecimal
MODEXP_BUDGET = 3_000_000  # exponent bits times digits squared
POOL = 12                 # variables assigned at the start

# zolt's binding levels (tighter is higher); atoms bind tightest.
LEVEL = {"or": 3, "xor": 3, "and": 4, "|": 5, "^": 6, "&": 7,
         ">": 8, "<": 8, ">=": 8, "<=": 8, "==": 8, "!=": 8,
         "<<": 9, ">>": 9, "+": 10, "-": 10, "*": 11, "/": 11, "%": 11, "not": 12}
ATOM = 100
# Keyword spellings of the same operators.
WORDS = {"%": "mod", "/": "div", "<<": "shl", ">>": "shr", "&": "band", "^": "bxor",
         "|": "bor", ">": "gt", "<": "lt", "!=": "ne", "==": "eq", ">=": "ge", "<=": "le"}


def icbrt(n):
    """Floor of the cube root, by Newton's method from above."""
    if n < 2:
        return n
    x = 1 << -(-n.bit_length() // 3)
    while True:
        y = (2 * x + n // (x * x)) // 3
        if y >= x:
            break
        x = y
    while x * x * x > n:
        x -= 1
    while (x + 1) ** 3 <= n:
        x += 1
    return x


def modinv(x, m):
    try:
        return pow(x, -1, m)
    except ValueError:
        return 0


def ndig(v):
    return max(1, (v.bit_length() + 31) // 32)


class Node:
    """An expression: its zolt text at a binding level, and its value."""

    def __init__(self, text, level, value):
        self.text, self.level, self.value = text, level, value

    def bits(self):
        return self.value.bit_length()


class Gen:
    def __init__(self, rng):
        self.rng = rng
        self.pool = []

    # ---- operands ----------------------------------------------------------

    def bit_size(self):
        r = self.rng.random()
        if r < 0.35:
            return self.rng.randint(0, 70)
        if r < 0.75:
            return self.rng.choice([31, 32, 33, 63, 64, 65, 95, 96, 97, 127, 128, 129,
                                    self.rng.randint(70, 700)])
        if r < 0.93:
            return self.rng.randint(700, 3500)
        return self.rng.randint(3500, MAX_OPERAND_BITS)

    def operand(self):
        rng = self.rng
        k = self.bit_size()
        kind = rng.randrange(9)
        if kind == 0:
            return (1 << k) - 1
        if kind == 1:
            return 1 << k
        if kind == 2:
            return (1 << k) + 1
        if kind == 3:  # sparse digits: most 32-bit digits zero
            v = 0
            for i in range((k + 31) // 32):
                if rng.random() < 0.25:
                    v |= rng.getrandbits(32) << (32 * i)
            return v | (1 << k) if k else v
        if kind == 4:  # powers of ten and their neighbours: many zero decimal digits
            t = 10 ** max(0, int(k * 0.30103))
            return t + rng.choice([-1, 0, 1]) if t > 1 else t
        if kind == 5:
            return rng.choice([0, 1, 2, 3, 0xFFFFFFFF, 1 << 32, (1 << 64) - 1])
        if kind == 6:  # top digit 0x80000000 or all ones, low part random
            return (rng.choice([0x80000000, 0xFFFFFFFF]) << (32 * (k // 32))) | rng.getrandbits(32 * (k // 32))
        return rng.getrandbits(k) | (1 << k >> 1) if k else 0

    def literal(self, v):
        rng = self.rng
        r = rng.random()
        if v.bit_length() <= 128 and r < 0.15:
            return Node("0b" + format(v, "b"), ATOM, v)
        if v.bit_length() > DECIMAL_BITS or r < 0.45:
            return Node(rng.choice(["0x", "0X"]) + format(v, rng.choice(["x", "X"])), ATOM, v)
        return Node(str(v), ATOM, v)

    def leaf(self):
        if self.pool and self.rng.random() < 0.35:
            name, v = self.rng.choice(self.pool)
            return Node(name, ATOM, v)
        return self.literal(self.operand())

    def small(self, lo, hi):
        """A literal count in [lo, hi]."""
        return Node(str(self.rng.randint(lo, max(lo, hi))), ATOM, None)

    # ---- trees -------------------------------------------------------------

    def wrap(self, node, level, right=False):
        """node's text as an operand at level: parenthesised when it binds looser
        (or equally, on the right of a left-associative operator)."""
        if node.level < level or (right and node.level == level) or self.rng.random() < 0.05:
            return "(" + node.text + ")"
        return node.text

    def binary(self, op, a, b, value):
        spelled = WORDS[op] if op in WORDS and self.rng.random() < 0.2 else op
        lv = LEVEL[op]
        return Node(f"{self.wrap(a, lv)} {spelled} {self.wrap(b, lv, right=True)}", lv, value)

    def call(self, name, args, value):
        return Node(f"{name}({', '.join(a.text for a in args)})", ATOM, value)

    def expr(self, depth):
        if depth <= 0 or self.rng.random() < 0.25:
            return self.leaf()
        for _ in range(20):
            node = self.try_node(depth)
            if node is not None and node.bits() <= MAX_BITS:
                return node
        return self.leaf()

    def try_node(self, depth):
        rng = self.rng
        r = rng.random()
        if r < 0.55:
            return self.try_operator(depth)
        if r < 0.62:
            x = self.expr(depth - 1)
            return Node("not " + self.wrap(x, LEVEL["not"]), LEVEL["not"], int(x.value == 0))
        return self.try_builtin(depth)

    def try_operator(self, depth):
        rng = self.rng
        op = rng.choice(["+", "-", "*", "/", "%", "<<", ">>", "&", "|", "^",
                         "+", "-", "*", "/", "%",
                         ">", "<", ">=", "<=", "==", "!=", "and", "or", "xor"])
        a = self.expr(depth - 1)
        if op in ("<<", ">>"):
            hi = (MAX_BITS - a.bits()) if op == "<<" else a.bits() + 70
            n = self.small(0, min(hi, 3000) if rng.random() < 0.9 else hi)
            k = int(n.text)
            return self.binary(op, a, n, a.value << k if op == "<<" else a.value >> k)
        b = self.expr(depth - 1)
        x, y = a.value, b.value
        if op == "+":
            return self.binary(op, a, b, x + y)
        if op == "-":
            if x < y:
                a, b, x, y = b, a, y, x
            return self.binary(op, a, b, x - y)
        if op == "*":
            return self.binary(op, a, b, x * y) if a.bits() + b.bits() <= MAX_BITS else None
        if op in ("/", "%"):
            if y == 0:
                b = self.binary("+", b, Node("1", ATOM, 1), 1)
                y = 1
            return self.binary(op, a, b, x // y if op == "/" else x % y)
        if op in ("&", "|", "^"):
            return self.binary(op, a, b, {"&": x & y, "|": x | y, "^": x ^ y}[op])
        if op in (">", "<", ">=", "<=", "==", "!="):
            # Equal operands are the interesting comparisons: make some.
            if rng.random() < 0.3:
                b, y = Node(a.text, a.level, x), x
            v = {">": x > y, "<": x < y, ">=": x >= y, "<=": x <= y, "==": x == y, "!=": x != y}[op]
            return self.binary(op, a, b, int(v))
        v = {"and": bool(x) and bool(y), "or": bool(x) or bool(y), "xor": bool(x) != bool(y)}[op]
        return self.binary(op, a, b, int(v))

    def try_builtin(self, depth):
        rng = self.rng
        fn = rng.choice(["sqrt", "cbrt", "square", "gcd", "modexp", "modinv", "modmul",
                         "pow", "bitlen", "getbit", "factorial", "binomial"])
        if fn in ("sqrt", "cbrt", "square", "bitlen"):
            x = self.expr(depth - 1)
            if fn == "square" and 2 * x.bits() > MAX_BITS:
                return None
            v = {"sqrt": math.isqrt, "cbrt": icbrt, "square": lambda t: t * t,
                 "bitlen": lambda t: t.bit_length()}[fn](x.value)
            return self.call(fn, [x], v)
        if fn == "gcd":
            args = [self.expr(depth - 1) for _ in range(rng.choice([2, 2, 2, 3, 4]))]
            return self.call(fn, args, math.gcd(*(a.value for a in args)))
        if fn in ("modexp", "modmul", "modinv"):
            m = self.expr(depth - 1)
            if m.value == 0:
                m = self.binary("+", m, Node("1", ATOM, 1), 1)
            x = self.expr(depth - 1)
            if fn == "modinv":
                if max(x.bits(), m.bits()) > 4000:
                    return None
                return self.call(fn, [x, m], modinv(x.value, m.value))
            y = self.expr(depth - 1)
            if fn == "modmul":
                return self.call(fn, [x, y, m], x.value * y.value % m.value)
            n = max(ndig(x.value), ndig(y.value), ndig(m.value))
            if y.bits() * n * n > MODEXP_BUDGET:
                y = self.small(0, 5000 if n <= 8 else 300)
                y.value = int(y.text)
            return self.call(fn, [x, y, m], pow(x.value, y.value, m.value))
        if fn == "pow":
            x = self.expr(depth - 1)
            if x.value in (0, 1) and rng.random() < 0.5:
                n = self.small(0, 200000)  # the whole exponent counts, also above 65535
            else:
                n = self.small(0, min(MAX_BITS // max(1, x.bits()), 400))
            k = int(n.text)
            if x.bits() * k > MAX_BITS:
                return None
            return self.call(fn, [x, n], x.value ** k)
        if fn == "getbit":
            x = self.expr(depth - 1)
            n = self.small(0, x.bits() + 40)
            return self.call(fn, [x, n], (x.value >> int(n.text)) & 1)
        if fn == "factorial":
            n = self.small(0, 400 if rng.random() < 0.3 else 30)
            return self.call(fn, [n], math.factorial(int(n.text)))
        n = self.small(0, 600 if rng.random() < 0.3 else 40)
        k = self.small(0, int(n.text) + 3)
        return self.call(fn, [n, k], math.comb(int(n.text), int(k.text)))

    # ---- the script --------------------------------------------------------

    def script(self, count):
        lines, expected = [], []
        for i in range(POOL):
            lit = self.literal(self.operand())
            name = f"v{i}"
            lines.append(f"{name} = {lit.text}")
            self.pool.append((name, lit.value))
        for _ in range(count):
            node = self.expr(self.rng.choice([1, 2, 2, 3, 3, 4]))
            v = node.value
            forms = ["puthex {}", "println(hex({}))"]
            if v.bit_length() <= DECIMAL_BITS:
                forms += ["println({})", "puts {}", "println({})"]
            form = self.rng.choice(forms)
            lines.append(form.format(node.text))
            expected.append(hex(v) if "hex" in form else str(v))
        return lines, expected


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    zolt = os.path.abspath(argv[1])
    seed = int(os.environ.get("ZOLT_TEST_SEED", DEFAULT_SEED))
    count = int(os.environ.get("ZOLT_DIFF_COUNT", DEFAULT_COUNT))
    gen = Gen(random.Random(seed))
    lines, expected = gen.script(count)
    stmts = lines[POOL:]

    fd, path = tempfile.mkstemp(prefix="zolt-diff-", suffix=".zs")
    with os.fdopen(fd, "w") as f:
        f.write("\n".join(lines) + "\n")
    try:
        p = subprocess.run([zolt, "-file", path], capture_output=True, timeout=600)
        out, err, status = p.stdout, p.stderr, p.returncode
    except subprocess.TimeoutExpired:
        out, err, status = b"", b"", "timeout"
    got = out.decode("ascii", "replace").split("\n")
    if got and got[-1] == "":
        got.pop()

    failures = []
    for i, want in enumerate(expected):
        have = got[i] if i < len(got) else "<missing>"
        if have != want:
            failures.append((i, want, have))
    extra = len(got) - len(expected)
    ok = not failures and extra <= 0 and not err and status == 0
    if ok:
        os.unlink(path)
        print(f"{count} expressions agree (seed {seed})")
        return 0

    print(f"FAIL: seed {seed}, {count} expressions; replay with "
          f"ZOLT_TEST_SEED={seed} ZOLT_DIFF_COUNT={count}")
    print(f"script kept at {path}")
    if status != 0:
        print(f"exit status {status}")
    if err:
        print("stderr:\n  " + err.decode("utf-8", "replace")[:2000].replace("\n", "\n  "))
    if extra > 0:
        print(f"{extra} more output lines than statements")

    def cut(s, at=0, n=150):
        """s around position at, with its length when it is long."""
        if len(s) <= n:
            return s
        lo = max(0, min(at - n // 2, len(s) - n))
        return ("..." if lo else "") + s[lo:lo + n] + ("..." if lo + n < len(s) else "") + \
            f" ({len(s)} chars)"

    for i, want, have in failures[:10]:
        at = next((j for j, (p, q) in enumerate(zip(want, have)) if p != q), min(len(want), len(have)))
        print(f"statement {i + 1} (script line {POOL + i + 1}): {cut(stmts[i], n=300)}")
        print(f"  expected {cut(want, at)}")
        print(f"  actual   {cut(have, at)}")
        if len(want) > 150 or len(have) > 150:
            print(f"  first difference at character {at}")
    if len(failures) > 10:
        print(f"... {len(failures) - 10} more differences")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
