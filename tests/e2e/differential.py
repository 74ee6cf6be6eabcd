#!/usr/bin/env python3
"""Differential test: zolt against Python's integers.

Usage: differential.py ZOLT [--count N]

Builds one script of random expressions and built-in calls, each printed by
its own statement, runs it with `zolt -file`, and compares the output line by
line with the values Python computes for the same trees.

Operands run from 0 to about 5*10^4 decimal digits. Most statements are small
and medium (up to about 7000 digits); a few percent are big: their operands
have 10^4 to 5*10^4 digits, so that the fast algorithms run through the
calculator (Karatsuba, Toom-3 and the number-theoretic transform in products
and squares, Burnikel-Ziegler division, divide-and-conquer decimal input and
output, Montgomery powers with the separate product, Lehmer gcd and inverse).
Operands come in the patterns that break carries and quotient estimates:
2^k - 1, 2^k, 2^k + 1 near multiples of 32, 10^k +- 1, sparse digit arrays
with many zero digits, a top digit of 0x80000000 or all ones.

Covered: + - * div mod, shifts, the bitwise and logical operators and the
comparisons (with their keyword spellings); sqrt, cbrt, square, gcd, modexp,
modinv, modmul, pow, max, min, iif, factorial, binomial, permutations,
bitlen, getbit, setbit, compl, modpowof2, bytelen, getbyte, setbyte,
fillbytes, revbytes; printing by puts, println (with hex, bin and bool
items), puthex, putbin, putbool, their shorthands, and printf's %d %i %u %x
%X %b %B with flags, widths, precisions and '*' counts. The models follow
the calculator's rules: integer arguments are exact below 2^32, positions
beyond a number read 0 (also from 2^32 on), byte values are the whole
number mod 256, the setbit flag and the conditions are the whole number,
modinv without an inverse is 0.

The expressions are printed with zolt's precedence table and only the
parentheses it needs, so operator precedence is under test too. Operations
that zolt rejects are kept valid by construction: a subtraction never has the
smaller number on the left, a divisor or modulus is never zero (modinv's
excepted: modulus 0 has its own rule), a left shift count, an exponent or a
count stays small enough that every value fits its size bound.

Environment:
  ZOLT_TEST_SEED   the seed (default 20240611); printed on failure
  ZOLT_DIFF_COUNT  the number of printed statements (default: --count N,
                   else 4000); larger for longer runs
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
DEFAULT_COUNT = 4000
POOL = 12        # medium variables v0 ... assigned at the start
BIG_POOL = 4     # big variables w0 ...: two decimal literals, two hexadecimal
BIG_SHARE = 0.08   # the share of big statements
U32 = 1 << 32


class Limits:
    """The size rules of one tier of statements."""

    def __init__(self, big, max_bits, decimal_bits, modexp_budget, root_bits, inv_bits):
        self.big = big
        self.max_bits = max_bits          # bound on every value in a tree
        self.decimal_bits = decimal_bits  # larger values are printed in hexadecimal
        self.modexp_budget = modexp_budget  # exponent bits times modulus digits squared
        self.root_bits = root_bits        # bound on the argument of sqrt and cbrt
        self.inv_bits = inv_bits          # bound on the operands of modinv


# Medium: decimal output up to about 3600 digits, past the divide-and-conquer
# threshold of the conversion (256 digits of 32 bits).
MEDIUM = Limits(False, 24000, 12000, 3_000_000, 24000, 4000)
# Big: values up to 400000 bits (products of two 5*10^4-digit operands).
BIG = Limits(True, 400_000, 200_000, 40_000_000, 200_000, 60_000)

# zolt's binding levels (tighter is higher); atoms bind tightest.
LEVEL = {"or": 3, "xor": 3, "and": 4, "|": 5, "^": 6, "&": 7,
         ">": 8, "<": 8, ">=": 8, "<=": 8, "==": 8, "!=": 8,
         "<<": 9, ">>": 9, "+": 10, "-": 10, "*": 11, "/": 11, "%": 11, "not": 12}
ATOM = 100
# Keyword spellings of the same operators.
WORDS = {"%": "mod", "/": "div", "<<": "shl", ">>": "shr", "&": "band", "^": "bxor",
         "|": "bor", ">": "gt", "<": "lt", "!=": "ne", "==": "eq", ">=": "ge", "<=": "le",
         "and": "&&", "or": "||"}
# Counts of 2^32 and more: positions beyond any number.
HUGE_COUNTS = [U32, U32 + 1, 1 << 40, 1 << 64, 10 ** 30]


# ---- Models of the built-ins ---------------------------------------------------

def icbrt(n):
    """Floor of the cube root, by Newton's method from above, started from the
    root of n's top half so that a few steps suffice."""
    if n < 2:
        return n
    if n.bit_length() < 200:
        x = 1 << -(-n.bit_length() // 3)
    else:
        k = n.bit_length() // 6
        x = (icbrt(n >> (3 * k)) + 1) << k  # at least the root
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
    """x^-1 mod m, 0 when there is none; modulus 0 has the inverse 1 of 1 only."""
    if m == 0:
        return 1 if x == 1 else 0
    try:
        return pow(x, -1, m)
    except ValueError:
        return 0


def bytelen(x):
    return (x.bit_length() + 7) // 8


def compl(x, n):
    return ((1 << n) - 1) ^ (x & ((1 << n) - 1))


def setbyte(x, n, b):
    return (x & ~(0xFF << (8 * n))) | ((b & 0xFF) << (8 * n))


def fillbytes(n, b):
    return int.from_bytes(bytes([b & 0xFF]) * n, "big")


def revbytes(x, n=None):
    if n is None:
        n = bytelen(x)
    if n < 2:
        return x
    return int.from_bytes((x & ((1 << (8 * n)) - 1)).to_bytes(n, "big")[::-1], "big")


def permutations(n, k):
    return math.perm(n, k) if k <= n else 0


def star_count(v):
    """A '*' count: the low 32 bits read as a signed 32-bit value."""
    v &= U32 - 1
    return v - U32 if v >= 1 << 31 else v


def format_number(v, conv, flags, width, prec):
    """printf's number layout: prefix, leading zeros, padding."""
    digits = {"d": str, "i": str, "u": str, "x": lambda t: format(t, "x"),
              "X": lambda t: format(t, "X")}.get(conv, lambda t: format(t, "b"))(v)
    prefix = "0" + conv if "#" in flags and v != 0 and conv in "xXbB" else ""
    n = len(digits)
    zeros = max(0, prec - n) if prec is not None else 0
    pad = max(0, width - max(n, prec if prec is not None else n) - len(prefix))
    if "-" in flags:
        return prefix + "0" * zeros + digits + " " * pad
    if "0" in flags and prec is None:
        return prefix + "0" * (pad + zeros) + digits
    return " " * pad + prefix + "0" * zeros + digits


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
        self.pool = []      # (name, value) of the medium variables
        self.big_pool = []  # (name, value) of the big variables
        self.lim = MEDIUM

    # ---- operands ----------------------------------------------------------

    def bit_size(self):
        rng = self.rng
        r = rng.random()
        if self.lim.big:
            if r < 0.1:  # around the transform threshold of 1300 digits
                return 32 * 1300 + rng.randint(-64, 64)
            if r < 0.2:  # Toom-3 from 800 digits
                return rng.randint(25_000, 41_600)
            if r < 0.3:  # medium factors of big ones: unbalanced products
                return rng.randint(700, 25000)
            if r < 0.75:
                return rng.randint(33_000, 70_000)
            return rng.randint(70_000, 166_000)
        if r < 0.3:
            return rng.randint(0, 70)
        if r < 0.6:
            return rng.choice([31, 32, 33, 63, 64, 65, 95, 96, 97, 127, 128, 129,
                               rng.randint(70, 700)])
        if r < 0.8:
            return rng.randint(700, 3500)
        return rng.randint(3500, 12000)  # Karatsuba from 160 digits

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

    def literal(self, v, decimal=None):
        rng = self.rng
        r = rng.random()
        if decimal is None:
            if v.bit_length() <= 128 and r < 0.15:
                return Node("0b" + format(v, "b"), ATOM, v)
            # Big decimal literals are dear to make on both sides: a few.
            decimal = v.bit_length() <= 3400 and r >= 0.45 or \
                v.bit_length() <= 70_000 and r < 0.03
        if decimal:
            return Node(str(v), ATOM, v)
        return Node(rng.choice(["0x", "0X"]) + format(v, rng.choice(["x", "X"])), ATOM, v)

    def leaf(self):
        rng = self.rng
        if self.lim.big and self.big_pool and rng.random() < 0.5:
            name, v = rng.choice(self.big_pool)
            return Node(name, ATOM, v)
        if self.pool and rng.random() < 0.35:
            name, v = rng.choice(self.pool)
            return Node(name, ATOM, v)
        return self.literal(self.operand())

    def count(self, lo, hi):
        """A literal count in [lo, hi], with its value."""
        v = self.rng.randint(lo, max(lo, hi))
        return Node(str(v), ATOM, v)

    def position(self, x, extra):
        """A bit or byte position: mostly within x's size plus extra, now and
        then one of 2^32 or more."""
        if self.rng.random() < 0.05:
            v = self.rng.choice(HUGE_COUNTS)
            return Node(str(v), ATOM, v)
        return self.count(0, x + extra)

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

    def nonzero(self, node):
        """node, or node + 1 when it is zero."""
        if node.value != 0:
            return node
        return self.binary("+", node, Node("1", ATOM, 1), 1)

    def expr(self, depth, top=False):
        if depth <= 0 or not top and self.rng.random() < 0.25:
            return self.leaf()
        for _ in range(20):
            node = self.try_node(depth)
            if node is not None and node.bits() <= self.lim.max_bits:
                return node
        return self.leaf()

    def try_node(self, depth):
        r = self.rng.random()
        if r < 0.5:
            return self.try_operator(depth)
        if r < 0.56:
            x = self.expr(depth - 1)
            return Node("not " + self.wrap(x, LEVEL["not"]), LEVEL["not"], int(x.value == 0))
        return self.try_builtin(depth)

    def try_operator(self, depth):
        rng = self.rng
        op = rng.choice(self.BIG_OPERATORS if self.lim.big else self.OPERATORS)
        a = self.expr(depth - 1)
        if op == "<<":
            hi = self.lim.max_bits - a.bits()
            n = self.count(0, min(hi, 3000) if rng.random() < 0.9 else hi)
            return self.binary(op, a, n, a.value << n.value)
        if op == ">>":
            if rng.random() < 0.05:  # any count at or beyond the bit length gives 0
                n = Node(str(v := rng.choice(HUGE_COUNTS)), ATOM, v)
            else:
                n = self.count(0, a.bits() + 70)
            return self.binary(op, a, n, a.value >> n.value)
        b = self.expr(depth - 1)
        x, y = a.value, b.value
        if op == "+":
            return self.binary(op, a, b, x + y)
        if op == "-":
            if x < y:
                a, b, x, y = b, a, y, x
            return self.binary(op, a, b, x - y)
        if op == "*":
            return self.binary(op, a, b, x * y) if a.bits() + b.bits() <= self.lim.max_bits else None
        if op in ("/", "%"):
            b = self.nonzero(b)
            y = b.value
            if rng.random() < 0.2:
                # A dividend made of the divisor: q·y + r with a patterned
                # quotient and a remainder of 0, 1, y − 1 or any below y, for
                # the quotient estimates and their corrections.
                q = self.operand()
                r = rng.choice([0, 1, y - 1, rng.randrange(y)])
                if q.bit_length() + b.bits() <= self.lim.max_bits:
                    a = self.literal(q * y + r)
                    x = a.value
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

    OPERATORS = ["+", "-", "*", "/", "%", "<<", ">>", "&", "|", "^",
                 "+", "-", "*", "/", "%",
                 ">", "<", ">=", "<=", "==", "!=", "and", "or", "xor"]
    # Big operands: mostly the operations with fast algorithms.
    BIG_OPERATORS = ["+", "-", "*", "*", "*", "*", "/", "/", "/", "%", "%", "%",
                     "<<", ">>", "&", "|", "^", "==", "<"]

    BUILTINS = ["sqrt", "cbrt", "square", "gcd", "modexp", "modinv", "modmul", "pow",
                "max", "min", "iif", "factorial", "binomial", "permutations",
                "bitlen", "getbit", "setbit", "compl", "modpowof2",
                "bytelen", "getbyte", "setbyte", "fillbytes", "revbytes"]
    BIG_BUILTINS = BUILTINS + ["sqrt", "cbrt", "square", "square", "gcd", "gcd", "modexp",
                               "modexp", "modinv", "modmul", "factorial", "permutations"]

    def try_builtin(self, depth):
        rng = self.rng
        lim = self.lim
        fn = rng.choice(self.BIG_BUILTINS if lim.big else self.BUILTINS)
        d = depth - 1
        if fn in ("sqrt", "cbrt", "square", "bitlen", "bytelen"):
            x = self.expr(d)
            if fn == "square" and 2 * x.bits() > lim.max_bits:
                return None
            if fn in ("sqrt", "cbrt") and x.bits() > lim.root_bits:
                return None
            if fn in ("sqrt", "cbrt") and rng.random() < 0.25:
                # A power and its neighbours: where Newton's method must stop.
                e = 2 if fn == "sqrt" else 3
                r = math.isqrt(x.value) if e == 2 else icbrt(x.value)
                x = self.literal(max(0, r ** e + rng.choice([-1, 0, 1])))
            v = {"sqrt": math.isqrt, "cbrt": icbrt, "square": lambda t: t * t,
                 "bitlen": lambda t: t.bit_length(), "bytelen": bytelen}[fn](x.value)
            return self.call(fn, [x], v)
        if fn == "gcd":
            args = [self.expr(d) for _ in range(rng.choice([2, 2, 2, 3, 4]))]
            if rng.random() < 0.25:
                # A large common factor: long runs of Lehmer steps, then a
                # gcd of many digits.
                g = self.operand() | 1
                if all(a.bits() + g.bit_length() <= lim.max_bits for a in args):
                    args = [self.literal(a.value * g) for a in args]
            return self.call(fn, args, math.gcd(*(a.value for a in args)))
        if fn in ("max", "min"):
            args = [self.expr(d) for _ in range(rng.choice([1, 2, 2, 3, 5]))]
            if rng.random() < 0.3 and len(args) > 1:  # equal values: the last one wins
                args[-1] = Node(args[0].text, args[0].level, args[0].value)
            pick = max if fn == "max" else min
            return self.call(fn, args, pick(a.value for a in args))
        if fn == "iif":
            b, x, y = self.expr(d), self.expr(d), self.expr(d)
            return self.call(fn, [b, x, y], x.value if b.value else y.value)
        if fn in ("modexp", "modmul", "modinv"):
            m = self.expr(d)
            x = self.expr(d)
            if fn == "modinv":
                if max(x.bits(), m.bits()) > lim.inv_bits:
                    return None
                if m.value == 0 and rng.random() < 0.7:
                    m = self.nonzero(m)
                return self.call(fn, [x, m], modinv(x.value, m.value))
            m = self.nonzero(m)
            y = self.expr(d)
            if fn == "modmul":
                if x.bits() + y.bits() > 2 * lim.max_bits:
                    return None
                return self.call(fn, [x, y, m], x.value * y.value % m.value)
            n = max(ndig(x.value % m.value), ndig(m.value))
            if y.bits() * n * n > lim.modexp_budget:
                e = rng.getrandbits(max(1, min(4000, lim.modexp_budget // (n * n))))
                y = Node(str(e), ATOM, e)
            return self.call(fn, [x, y, m], pow(x.value, y.value, m.value))
        if fn == "pow":
            x = self.expr(d)
            if x.value in (0, 1) and rng.random() < 0.5:
                n = self.count(0, 200000)  # the whole exponent counts, also above 65535
            else:
                n = self.count(0, min(lim.max_bits // max(1, x.bits()), 400))
            if x.bits() * n.value > lim.max_bits:
                return None
            return self.call(fn, [x, n], x.value ** n.value)
        if fn == "getbit":
            x = self.expr(d)
            n = self.position(x.bits(), 40)
            return self.call(fn, [x, n], (x.value >> n.value) & 1)
        if fn == "setbit":
            x = self.expr(d)
            n = self.count(0, min(x.bits() + 100, lim.max_bits - 1))
            b = self.expr(d) if rng.random() < 0.5 else self.count(0, 1)  # the whole number
            v = x.value | (1 << n.value) if b.value else x.value & ~(1 << n.value)
            return self.call(fn, [x, n, b], v)
        if fn == "compl":
            x = self.expr(d)
            n = self.count(0, min(x.bits() + 100, lim.max_bits))
            return self.call(fn, [x, n], compl(x.value, n.value))
        if fn == "modpowof2":
            x = self.expr(d)
            n = self.position(x.bits(), 40)
            return self.call(fn, [x, n], x.value & ((1 << n.value) - 1) if n.value < U32 else x.value)
        if fn == "getbyte":
            x = self.expr(d)
            n = self.position(bytelen(x.value), 4)
            return self.call(fn, [x, n], (x.value >> (8 * n.value)) & 0xFF)
        if fn == "setbyte":
            x = self.expr(d)
            n = self.count(0, min(bytelen(x.value) + 8, lim.max_bits // 8 - 1))
            b = self.expr(d)  # the whole number mod 256
            return self.call(fn, [x, n, b], setbyte(x.value, n.value, b.value))
        if fn == "fillbytes":
            n = self.count(0, rng.choice([0, 1, 2, 5, 40, lim.max_bits // 8 // 4]))
            b = self.expr(d)
            return self.call(fn, [n, b], fillbytes(n.value, b.value))
        if fn == "revbytes":
            x = self.expr(d)
            if rng.random() < 0.4:
                return self.call(fn, [x], revbytes(x.value))
            n = self.count(0, min(bytelen(x.value) + 6, lim.max_bits // 8))
            return self.call(fn, [x, n], revbytes(x.value, n.value))
        big = lim.big
        if fn == "factorial":
            n = self.count(0, rng.choice([30, 400, 12000 if big else 1500]))
            return self.call(fn, [n], math.factorial(n.value))
        if fn == "binomial":
            n = self.count(0, rng.choice([40, 600, 20000 if big else 3000]))
            k = self.count(0, n.value + 3)
            return self.call(fn, [n, k], math.comb(n.value, k.value))
        n = self.count(0, rng.choice([40, 600, 16000 if big else 2000]))
        k = self.count(0, n.value + 3)
        return self.call(fn, [n, k], permutations(n.value, k.value))

    # ---- statements --------------------------------------------------------

    def depth(self):
        return self.rng.choice([1, 1, 2] if self.lim.big else [1, 2, 2, 3, 3, 4])

    def show(self, v):
        """A statement form that prints v, and the text it prints."""
        rng = self.rng
        forms = ["puthex {}", "! {}", "println(hex({}))"]
        if v.bit_length() <= self.lim.decimal_bits:
            forms += ["println({})", "puts {}", "? {}", "println({})"]
        if v.bit_length() <= 2000:
            forms += ["putbin {}", "println(bin({}))"]
        if v.bit_length() <= 1:
            forms += ["putbool {}", "?? {}"]
        form = rng.choice(forms)
        if "hex" in form or "!" in form:
            return form, hex(v)
        if "bin" in form or "`" in form:
            return form, "0b" + format(v, "b")
        if "bool" in form or "??" in form:
            return form, "true" if v else "false"
        return form, str(v)

    def print_list(self):
        """println over several items of each kind."""
        rng = self.rng
        texts, outs = [], []
        for _ in range(rng.randint(2, 4)):
            r = rng.random()
            if r < 0.15:
                s = rng.choice(["", "x", "a b", "%d", "=", "0x"])
                texts.append(f"'{s}'")
                outs.append(s)
                continue
            node = self.expr(self.depth())
            v = node.value
            if r < 0.4:
                texts.append(f"hex({node.text})")
                outs.append(hex(v))
            elif r < 0.55 and v.bit_length() <= 2000:
                texts.append(f"bin({node.text})")
                outs.append("0b" + format(v, "b"))
            elif r < 0.65:
                texts.append(f"bool({node.text})")
                outs.append("true" if v else "false")
            elif v.bit_length() <= self.lim.decimal_bits:
                texts.append(node.text)
                outs.append(str(v))
            else:
                texts.append(f"hex({node.text})")
                outs.append(hex(v))
        return f"println({', '.join(texts)})", " ".join(outs)

    def printf(self):
        """printf of one to three numbers, its format built from random
        directives, and the text it prints."""
        rng = self.rng
        fmt, args, out = [], [], []
        for _ in range(rng.choice([1, 1, 2, 3])):
            lead = rng.choice(["", "", " ", "|", "v=", "%%"])
            fmt.append(lead)
            out.append(lead.replace("%%", "%"))
            node = self.expr(self.depth())
            v = node.value
            if v.bit_length() > self.lim.decimal_bits:
                conv = rng.choice("xXbB")
            else:
                conv = rng.choice("dddiuxxXbB")
            flags = "".join(rng.choice("#-0") for _ in range(rng.choice([0, 0, 1, 1, 2, 3])))
            size = len(format_number(v, conv, "", 0, None))
            width, wtext = 0, ""
            r = rng.random()
            if r < 0.35:
                width = rng.randint(0, size + 12)
                wtext = str(width)
            elif r < 0.5:  # '*': the low 32 bits of the argument, read as signed
                w = rng.choice([rng.randint(0, size + 12), U32 + rng.randint(0, 20), 0xFFFFFFFF,
                                1 << 31])
                args.append(str(w))
                width = max(0, star_count(w))
                wtext = "*"
            prec, ptext = None, ""
            r = rng.random()
            if r < 0.25:
                prec = rng.randint(0, size + 8)
                ptext = "." + (str(prec) if prec or rng.random() < 0.5 else "")
            elif r < 0.33:
                p = rng.choice([rng.randint(0, size + 8), 0xFFFFFFFF, U32 + 3])
                args.append(str(p))
                prec = star_count(p)
                ptext = ".*"
            fmt.append(f"%{flags}{wtext}{ptext}{conv}")
            args.append(node.text)
            out.append(format_number(v, conv, flags, width, prec))
        text = "".join(fmt)
        return f"printf('{text}\\n', {', '.join(args)})", "".join(out)

    def statement(self):
        """One printing statement and the line it prints."""
        rng = self.rng
        self.lim = BIG if rng.random() < BIG_SHARE else MEDIUM
        r = rng.random()
        if r < 0.1:
            return self.printf()
        if r < 0.15:
            return self.print_list()
        node = self.expr(self.depth(), top=True)
        form, out = self.show(node.value)
        return form.format(node.text), out

    def script(self, count):
        lines, expected = [], []
        for i in range(POOL):
            lit = self.literal(self.operand())
            lines.append(f"v{i} = {lit.text}")
            self.pool.append((f"v{i}", lit.value))
        # The big variables: two decimal literals of 2*10^4 to 5*10^4 digits,
        # read by the divide-and-conquer conversion, and two hexadecimal ones.
        self.lim = BIG
        for i in range(BIG_POOL):
            if i < 2:
                v = self.rng.randint(10 ** 20000, 10 ** 50000) if i == 0 else \
                    10 ** self.rng.randint(20000, 50000) - self.rng.choice([0, 1])
                lit = self.literal(v, decimal=True)
            else:
                lit = self.literal(self.operand() | 1 << 40000, decimal=False)
            lines.append(f"w{i} = {lit.text}")
            self.big_pool.append((f"w{i}", lit.value))
        for _ in range(count):
            line, out = self.statement()
            lines.append(line)
            expected.append(out)
        return lines, expected


def main(argv):
    args = argv[1:]
    count = DEFAULT_COUNT
    if len(args) == 3 and args[1] == "--count":
        count = int(args[2])
        args = args[:1]
    if len(args) != 1:
        print(__doc__)
        return 2
    zolt = os.path.abspath(args[0])
    seed = int(os.environ.get("ZOLT_TEST_SEED", DEFAULT_SEED))
    count = int(os.environ.get("ZOLT_DIFF_COUNT", count))
    gen = Gen(random.Random(seed))
    lines, expected = gen.script(count)
    head = POOL + BIG_POOL
    stmts = lines[head:]

    fd, path = tempfile.mkstemp(prefix="zolt-diff-", suffix=".zs")
    with os.fdopen(fd, "w") as f:
        f.write("\n".join(lines) + "\n")
    try:
        p = subprocess.run([zolt, "-file", path], capture_output=True, timeout=1200)
        out, err, status = p.stdout, p.stderr, p.returncode
    except subprocess.TimeoutExpired as e:
        out, err, status = e.stdout or b"", e.stderr or b"", "timeout"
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
        print(f"{count} statements agree (seed {seed})")
        return 0

    print(f"FAIL: seed {seed}, {count} statements; replay with "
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
        print(f"statement {i + 1} (script line {head + i + 1}): {cut(stmts[i], n=300)}")
        print(f"  expected {cut(want, at)}")
        print(f"  actual   {cut(have, at)}")
        if len(want) > 150 or len(have) > 150:
            print(f"  first difference at character {at}")
    if len(failures) > 10:
        print(f"... {len(failures) - 10} more differences")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
