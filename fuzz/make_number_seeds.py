#!/usr/bin/env python3
"""Seeds of fuzz_numbers with long operands.

Usage: make_number_seeds.py OUTDIR

The target's short operations grow their operands slowly from small inputs,
so its corpus starts with inputs that reach every fast method at the sizes
where the calculator uses it: the long operations of fuzz_numbers.cpp
(opcode 12, measured thresholds) on operands of a ladder of sizes from 8 to
16384 digits (steps of a quarter, so every threshold has a seed within 25 %
of it, whatever its tuned value), in several patterns, and the BoringSSL
cases of tests/data/bignum carried in the input's own digits. Seeds are named
by their SHA-1, so running this again adds only what is new.
"""
import csv
import hashlib
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VECTORS = os.path.join(ROOT, "tests", "data", "bignum")

LONG = 12  # opcode of the long operations
MUL, DIVMOD, ROOTS, TEXT, GCDINV, POWMOD, COMBIN = range(7)
RANDOM, ONES, POW2, SPARSE, DIGITS, HARD, ALTERNATING = 0, 1, 2, 4, 5, 6, 7

# Thresholds low (unused by the long operations) and a fixed generator word.
HEADER = bytes([0] * 10) + b"\x5a\xa5\x3c\xc3"


def op(what, body):
    return bytes([0, LONG, what]) + body


def long_operand(n, pattern=RANDOM, extra=b""):
    return bytes([n >> 8 & 0xFF, n & 0xFF, pattern]) + extra


def digits_operand(value):
    """A long operand carrying value's digits: the least significant digit
    first, each one big-endian, as the target's reader.word reads them."""
    words = []
    while value:
        words.append(value & 0xFFFFFFFF)
        value >>= 32
    return long_operand(len(words), DIGITS, b"".join(struct.pack(">I", w) for w in words))


def short_operand(value):
    """An operand of the short operations (at most 4 digits here), pattern 5."""
    words = []
    while value:
        words.append(value & 0xFFFFFFFF)
        value >>= 32
    return bytes([len(words), DIGITS]) + b"".join(struct.pack(">I", w) for w in words)


def ladder(top):
    n, sizes = 8, []
    while n <= top:
        sizes.append(n)
        n = max(n + 1, n * 5 // 4)
    return sizes


def crafted():
    shapes = [long_operand, lambda n: long_operand(n, ONES), lambda n: long_operand(n, HARD, b"\x01"),
              lambda n: long_operand(n, ALTERNATING)]
    for i, n in enumerate(ladder(16384)):
        shape = shapes[i % len(shapes)]
        yield op(MUL, shape(n) + long_operand(n))
        yield op(MUL, long_operand(n) + long_operand(max(1, n // 3)))  # unbalanced
        yield op(DIVMOD, long_operand(2 * n) + shape(n))
        yield op(DIVMOD, long_operand(n + n // 4) + long_operand(n, HARD, b"\x00"))
        yield op(ROOTS, shape(n))
        if n <= 8192:
            yield op(TEXT, shape(n))
        if n <= 12288:
            yield op(GCDINV, long_operand(n) + long_operand(n))
            yield op(GCDINV, long_operand(n, ONES) + long_operand(max(1, n - 3), ONES))
        if n <= 1024:
            e = short_operand(0xFFFF) + short_operand(0x1234567)
            yield op(POWMOD, long_operand(n) + e + long_operand(n, RANDOM))
            yield op(POWMOD, long_operand(n) + e + long_operand(n, ALTERNATING))
    for n in (300, 1000, 3000, 10000, 30000, 65535):
        for k in (2, n // 10, n // 2):
            yield op(COMBIN, struct.pack(">H", n) + struct.pack(">I", k))


def vectors():
    def rows(name):
        with open(os.path.join(VECTORS, name)) as f:
            for row in csv.reader(f, delimiter="\t"):
                yield [int(x) for x in row]
    for a, b, _ in rows("product.tsv"):
        yield op(MUL, digits_operand(a) + digits_operand(b))
    for a, b, _, _ in rows("quotient.tsv"):
        yield op(DIVMOD, digits_operand(a) + digits_operand(b))
    for a, b, _, _ in rows("gcd.tsv"):
        yield op(GCDINV, digits_operand(a) + digits_operand(b))
    for a, m, _ in rows("mod_inv.tsv"):
        yield op(GCDINV, digits_operand(a) + digits_operand(m))
    for a, e, m, _ in rows("mod_exp.tsv"):
        if e < 1 << 128:
            yield op(POWMOD, digits_operand(a) + short_operand(e) + short_operand(0) + digits_operand(m))
    for a, _, _ in rows("exp.tsv"):
        yield op(ROOTS, digits_operand(a))
        yield op(TEXT, digits_operand(a))


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    written = 0
    for body in list(crafted()) + list(vectors()):
        data = HEADER + body
        name = os.path.join(out, hashlib.sha1(data).hexdigest())
        if not os.path.exists(name):
            with open(name, "wb") as f:
                f.write(data)
            written += 1
    print(f"make_number_seeds: {written} new seeds in {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
