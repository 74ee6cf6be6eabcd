// Modular exponentiation and the Jacobi symbol: fixed values and closed
// forms, agreement with right-to-left binary exponentiation across every
// window width, aliasing, the public vectors, Euler's criterion and the
// multiplicativity of the symbol.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "digits/cpu.h"
#include "digits/tuning.h"
#include "support/ref_core.h"
#include "support/ref_roots.h"
#include "support/testutil.h"
#include "support/tuning_scope.h"

namespace {

using PowFn = void (*)(digit*, const digit*, const digit*, const digit*, std::uint64_t);

void powWindowed(digit* w, const digit* x, const digit* e, const digit* m, std::uint64_t n) {
    mpPowMod(w, x, e, m, n);
}

struct PowCase {
    Digits x, e, m;  // all of one length
};

// Pads the three operands to a common length of at least `atLeast` digits.
PowCase powCase(Digits x, Digits e, Digits m, std::uint64_t atLeast = 0) {
    std::uint64_t n = std::max({x.size(), e.size(), m.size(), atLeast});
    return {padTo(x, n), padTo(e, n), padTo(m, n)};
}

Digits run(PowFn fn, const PowCase& c) {
    Digits w(c.x.size(), 0xDEADBEEFu);
    fn(w.data(), c.x.data(), c.e.data(), c.m.data(), c.x.size());
    return w;
}

// mpPowMod with its result written over x, over e and over m, each time
// giving `expect`.
void expectInPlace(const PowCase& c, const Digits& expect) {
    const char* names[] = {"w = x", "w = e", "w = m"};
    for (int which = 0; which < 3; ++which) {
        PowCase a = c;
        Digits* target[] = {&a.x, &a.e, &a.m};
        mpPowMod(target[which]->data(), a.x.data(), a.e.data(), a.m.data(), a.x.size());
        EXPECT_EQ(*target[which], expect) << names[which];
    }
}

// A random exponent of exactly `bits` bits.
Digits exponentOfBits(TestRng& rng, std::uint64_t bits) {
    std::uint64_t len = (bits + 31) / 32;
    Digits e = randomOperand(rng, len);
    if (bits % 32) e[len - 1] &= (digit{1} << (bits % 32)) - 1;
    e[len - 1] |= digit{1} << ((bits - 1) % 32);
    return e;
}

Digits nonZero(TestRng& rng, std::uint64_t len) {
    Digits d = randomOperand(rng, len);
    if (sigLen(d) == 0) d[0] = 1 + static_cast<digit>(rng.below(1000));
    return d;
}

struct PowRow {
    const char* what;
    Digits x, e, m;
    std::uint64_t n;     // array length, at least the operands' lengths
    const char* result;  // hexadecimal
};

TEST(PowMod, FixedValues) {
    const PowRow rows[] = {
        {"4^13 mod 497 = 445: square-and-multiply", {4}, {13}, {497}, 1, "1bd"},
        {"4^13 mod 497 in long arrays", {4}, {13}, {497}, 3, "1bd"},
        {"x^0 mod 0 = 1: zero modulus keeps 1", {5}, {0}, {0}, 1, "1"},
        {"x^0 mod 1 = 0: below the modulus", {5}, {0}, {1}, 1, "0"},
        {"x^0 mod 2 = 1", {5}, {0}, {2}, 1, "1"},
        {"0^0 mod 7 = 1", {0}, {0}, {7}, 2, "1"},
        {"x^1 mod 1 = 0", {5}, {1}, {1}, 1, "0"},
        {"x^13 mod 1 = 0: binary path", {5}, {13}, {1}, 1, "0"},
        {"x^(2^20) mod 1 = 0: window path", {5}, {0x100000}, {1}, 1, "0"},
        {"x^1 mod 0 = 0", {5}, {1}, {0}, 1, "0"},
        {"x^13 mod 0 = 0: binary path", {5}, {13}, {0}, 1, "0"},
        {"x^(2^16) mod 0 = 0: window path", {5}, {0x10000}, {0}, 1, "0"},
        {"1000^1 mod 7 = 6: e = 1 reduces x", {1000}, {1}, {7}, 1, "6"},
        {"x^1 mod x = 0", {0xFFFFFFFFu, 3}, {1}, {0xFFFFFFFFu, 3}, 2, "0"},
        {"(2^64+7)^2 mod 2^32: x above m on the binary path", {7, 0, 1}, {2}, {0, 1}, 3, "31"},
        // 2^(2^16) = 2^(65536 mod 61) = 2^22 modulo the Mersenne prime
        // 2^61 - 1; 17 exponent bits take windows of 2.
        {"2^(2^16) mod 2^61-1", {2}, {0x10000}, {0xFFFFFFFFu, 0x1FFFFFFFu}, 2, "400000"},
        // Fermat: 3^(p-1) = 1 modulo the prime p = 2^127 - 1; 127 bits, W = 3.
        {"3^(p-1) mod p, p = 2^127-1",
         {3},
         {0xFFFFFFFEu, ~0u, ~0u, 0x7FFFFFFFu},
         {~0u, ~0u, ~0u, 0x7FFFFFFFu},
         4,
         "1"},
        // x = p + 3 above p in the window path: the base is reduced first.
        {"(p+3)^(p-1) mod p, p = 2^127-1",
         {2, 0, 0, 0x80000000u},
         {0xFFFFFFFEu, ~0u, ~0u, 0x7FFFFFFFu},
         {~0u, ~0u, ~0u, 0x7FFFFFFFu},
         4,
         "1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        PowCase c = powCase(row.x, row.e, row.m, row.n);
        EXPECT_EQ(hexOf(run(powWindowed, c)), row.result);
        EXPECT_EQ(hexOf(run(mpPowModBinary, c)), row.result) << "mpPowModBinary";
    }
}

TEST(PowMod, ReturnsOneForExponentsUpToOne) {
    const struct {
        digit e;
        int ret;
    } rows[] = {{0, 1}, {1, 1}, {2, 0}, {13, 0}, {0x100000, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE("e=" + std::to_string(row.e));
        digit w, x = 3, e = row.e, m = 1000;
        EXPECT_EQ(mpPowMod(&w, &x, &e, &m, 1), row.ret);
    }
    digit w = 0x12345678u;
    EXPECT_EQ(mpPowMod(&w, nullptr, nullptr, nullptr, 0), 1) << "n = 0 is e = 0";
    EXPECT_EQ(w, 0x12345678u) << "n = 0 writes nothing";
}

// Exponents just below, at and above each window threshold (16 bits: W = 2,
// 240: W = 4, 4096: W = 8), with moduli of every pattern and bases both
// shorter and longer than the modulus.
TEST(PowMod, MatchesBinaryReferenceAcrossWindows) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    const std::uint64_t bitLengths[] = {2,    3,    4,    5,    6,    15,   16,   17,  63,
                                        64,   65,   239,  240,  241,  767,  768,  769, 1023,
                                        1024, 1025, 2047, 2048, 2049, 4095, 4096, 4097};
    for (std::uint64_t bits : bitLengths) {
        int reps = bits < 1000 ? 6 : 2;
        for (int rep = 0; rep < reps; ++rep) {
            Digits m = nonZero(rng, 1 + rng.below(bits < 1000 ? 12 : 4));
            Digits x = randomOperand(rng, 1 + rng.below(14));
            PowCase c = powCase(x, exponentOfBits(rng, bits), m, rng.below(3));
            SCOPED_TRACE("bits=" + std::to_string(bits) + " x=" + hexOf(c.x) + " e=" + hexOf(c.e) +
                         " m=" + hexOf(c.m));
            Digits expect = run(refPowMod, c);
            EXPECT_EQ(run(powWindowed, c), expect);
            EXPECT_EQ(run(mpPowModBinary, c), expect) << "mpPowModBinary";
        }
    }
}

// A modulus as long as the arrays with the widest window.
TEST(PowMod, FullLengthModulusWidestWindow) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    PowCase c = powCase(randomFull(rng, 128), exponentOfBits(rng, 4096), randomFull(rng, 128));
    c.m[0] |= 1;
    EXPECT_EQ(run(powWindowed, c), run(refPowMod, c));
}

// w = x, w = e and w = m on both paths must equal the separate result.
TEST(PowMod, Aliasing) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (PowFn fn : {powWindowed, mpPowModBinary}) {
        for (std::uint64_t bits : {1, 3, 20, 300}) {
            for (int rep = 0; rep < 4; ++rep) {
                PowCase c = powCase(randomOperand(rng, 1 + rng.below(6)), exponentOfBits(rng, bits),
                                    nonZero(rng, 1 + rng.below(6)));
                SCOPED_TRACE("bits=" + std::to_string(bits) + " x=" + hexOf(c.x) +
                             " m=" + hexOf(c.m));
                Digits expect = run(fn, c);
                std::uint64_t n = c.x.size();
                PowCase a = c;
                fn(a.x.data(), a.x.data(), a.e.data(), a.m.data(), n);
                EXPECT_EQ(a.x, expect) << "w = x";
                a = c;
                fn(a.e.data(), a.x.data(), a.e.data(), a.m.data(), n);
                EXPECT_EQ(a.e, expect) << "w = e";
                a = c;
                fn(a.m.data(), a.x.data(), a.e.data(), a.m.data(), n);
                EXPECT_EQ(a.m, expect) << "w = m";
            }
        }
    }
}

TEST(PowMod, BoringSslVectors) {
    auto rows = readTsv("bignum/mod_exp.tsv");
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 4u);
        SCOPED_TRACE(row[0] + " ^ " + row[1] + " mod " + row[2]);
        PowCase c = powCase(digitsFromDec(row[0]), digitsFromDec(row[1]), digitsFromDec(row[2]), 1);
        Digits expect = digitsFromDec(row[3]);
        EXPECT_TRUE(sameValue(run(powWindowed, c), expect));
        EXPECT_TRUE(sameValue(run(mpPowModBinary, c), expect)) << "mpPowModBinary";
    }
}

// ---- Jacobi symbol ----------------------------------------------------------

int jacobi(Digits a, Digits m) {
    std::uint64_t n = std::max(a.size(), m.size());
    a = padTo(a, n);
    m = padTo(m, n);
    return mpJacobi(a.data(), m.data(), n);
}

// The symbol's reduction steps on machine integers, recursively: for even
// m as well, where they are only steps.
int jacobiSteps(std::uint64_t a, std::uint64_t m) {
    if (m == 1) return 1;
    if (a == 0) return 0;
    if (a == 1) return 1;
    int e = 0;
    while ((a & 1) == 0) {
        a >>= 1;
        ++e;
    }
    int s = 1;
    if ((e & 1) && m % 8 != 1 && m % 8 != 7) s = -1;
    if (m % 4 == 3 && a % 4 == 3) s = -s;
    if (a == 1) return s;
    return s * jacobiSteps(m % a, a);
}

Digits fromU64(std::uint64_t v) {
    return {static_cast<digit>(v), static_cast<digit>(v >> 32)};
}

std::uint64_t toU64(const Digits& d) {
    return (d.size() > 1 ? std::uint64_t{d[1]} << 32 : 0) | (d.empty() ? 0 : d[0]);
}

TEST(Jacobi, FixedValues) {
    const struct {
        const char* what;
        Digits a, m;
        int symbol;
    } rows[] = {
        {"(1/7)", {1}, {7}, 1},
        {"(1/1)", {1}, {1}, 1},
        {"(0/7): a zero top", {0}, {7}, 0},
        {"(0/1) = 1: every symbol over 1 is 1", {0}, {1}, 1},
        {"(0/1) with high zero digits", {0, 0}, {1, 0}, 1},
        {"(2/7) = 1: 7 = 7 mod 8", {2}, {7}, 1},
        {"(2/3) = -1: 3 mod 8", {2}, {3}, -1},
        {"(3/7) = -1: both 3 mod 4", {3}, {7}, -1},
        {"(6/9) = 0: common factor 3", {6}, {9}, 0},
        {"(10/7) = (3/7): top above bottom", {10}, {7}, -1},
        {"(8/15) = (2/15): odd power of two", {8}, {15}, 1},
        {"(2^32/3): factors 2 across a digit", {0, 1}, {3}, 1},
        {"(3/2^61-1) = -(1/3): both 3 mod 4, two digits", {3}, {0xFFFFFFFFu, 0x1FFFFFFFu}, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(jacobi(row.a, row.m), row.symbol);
    }
    EXPECT_EQ(mpJacobi(nullptr, nullptr, 0), 0) << "empty arrays are (0/0)";
}

// For even m (and m = 0) the routine must give what the steps give.
TEST(Jacobi, FollowsTheStepsForAnyBottom) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int rep = 0; rep < 3000; ++rep) {
        std::uint64_t a = toU64(randomOperand(rng, 2)), m = toU64(randomOperand(rng, 2));
        if (rep % 3 == 0) a %= 1000;
        if (rep % 100 == 0) m = 1;
        SCOPED_TRACE("a=" + std::to_string(a) + " m=" + std::to_string(m));
        EXPECT_EQ(jacobi(fromU64(a), padTo(fromU64(m), 3)), jacobiSteps(a, m));
    }
}

TEST(Jacobi, NonResiduesGiveMinusOne) {
    for (const auto& row : readTsv("bignum/not_mod_square.tsv")) {
        SCOPED_TRACE(row[0] + " mod " + row[1]);
        EXPECT_EQ(jacobi(digitsFromDec(row[0]), digitsFromDec(row[1])), -1);
    }
}

// A is a square modulo the prime P: 1, or 0 when P divides A.
TEST(Jacobi, ResiduesGiveOne) {
    for (const auto& row : readTsv("bignum/mod_sqrt.tsv")) {
        Digits a = digitsFromDec(row[0]), p = digitsFromDec(row[1]);
        if ((p[0] & 1) == 0) continue;  // the symbol is defined for odd P
        SCOPED_TRACE(row[0] + " mod " + row[1]);
        Digits r(p.size());
        Digits ap = padTo(a, std::max(a.size(), std::size_t{1}));
        mpMod(r.data(), ap.data(), ap.size(), p.data(), p.size());
        EXPECT_EQ(jacobi(a, p), sigLen(r) == 0 ? 0 : 1);
    }
}

std::uint64_t powModU64(std::uint64_t x, std::uint64_t e, std::uint64_t p) {
    std::uint64_t r = 1 % p;
    for (x %= p; e; e >>= 1, x = x * x % p)
        if (e & 1) r = r * x % p;
    return r;
}

std::uint64_t modU64(const Digits& a, std::uint64_t p) {
    std::uint64_t r = 0;
    for (std::size_t i = a.size(); i-- > 0;) r = ((r << 32) | a[i]) % p;
    return r;
}

// Euler's criterion: (a/p) = a^((p-1)/2) mod p for odd primes below 2^16.
TEST(Jacobi, EulerCriterionSmallPrimes) {
    std::vector<std::uint64_t> primes;
    std::vector<bool> composite(4000);
    for (std::uint64_t i = 2; i < composite.size(); ++i) {
        if (composite[i]) continue;
        if (i > 2) primes.push_back(i);
        for (std::uint64_t j = i * i; j < composite.size(); j += i) composite[j] = true;
    }
    primes.push_back(65521);
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int rep = 0; rep < 1500; ++rep) {
        std::uint64_t p = primes[rng.below(primes.size())];
        Digits a = randomOperand(rng, 1 + rng.below(4));
        std::uint64_t euler = powModU64(modU64(a, p), (p - 1) / 2, p);
        int expect = euler == 0 ? 0 : euler == 1 ? 1 : -1;
        SCOPED_TRACE("a=" + hexOf(a) + " p=" + std::to_string(p));
        EXPECT_EQ(jacobi(a, {static_cast<digit>(p)}), expect);
    }
}

// Euler's criterion modulo the 256-bit primes of the vectors, with tops
// shorter and longer than p.
TEST(Jacobi, EulerCriterionLargePrimes) {
    const char* primes[] = {
        "71454544623695795503427523288537435155385587870890029640735108130901984187679",
        "93976474334328330391414519109212570669650136108136713102905812901694525559729"};
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (const char* text : primes) {
        for (int rep = 0; rep < 40; ++rep) {
            Digits a = randomOperand(rng, 1 + rng.below(12));
            std::uint64_t n = std::max<std::uint64_t>(a.size(), 8);
            Digits p = padTo(digitsFromDec(text), n), half(n), euler(n);
            mpShr(half.data(), p.data(), 1, n);
            Digits ap = padTo(a, n);
            mpPowMod(euler.data(), ap.data(), half.data(), p.data(), n);
            Digits pMinus1 = p;
            pMinus1[0] -= 1;  // p is odd
            int expect = sigLen(euler) == 0 ? 0 : sameValue(euler, {1}) ? 1 : -1;
            if (expect == -1) {
                ASSERT_TRUE(sameValue(euler, pMinus1));
            }
            SCOPED_TRACE("a=" + hexOf(a) + " p=" + text);
            EXPECT_EQ(jacobi(a, p), expect);
        }
    }
}

// (ab/m) = (a/m)(b/m) for odd composite m, with ab longer than m.
TEST(Jacobi, MultiplicativeInTheTop) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int rep = 0; rep < 300; ++rep) {
        Digits f = nonZero(rng, 1 + rng.below(3)), g = nonZero(rng, 1 + rng.below(3));
        f[0] |= 1;
        g[0] |= 1;
        if (sameValue(f, {1})) f[0] = 15;
        if (sameValue(g, {1})) g[0] = 21;
        Digits a = randomOperand(rng, 1 + rng.below(5));
        Digits b = randomOperand(rng, 1 + rng.below(5));
        Digits m(f.size() + g.size()), ab(a.size() + b.size());
        refMul(m.data(), f.data(), f.size(), g.data(), g.size());
        refMul(ab.data(), a.data(), a.size(), b.data(), b.size());
        SCOPED_TRACE("a=" + hexOf(a) + " b=" + hexOf(b) + " m=" + hexOf(m));
        EXPECT_EQ(jacobi(ab, m), jacobi(a, m) * jacobi(b, m));
    }
}

}  // namespace

// ---- Montgomery and division rings ----------------------------------------

// A modulus of exactly k significant digits in one of the shapes that break
// the reductions: the top digit 0x80000000 or all ones (R − m small), every
// digit all ones, a single low bit above a high digit, uniform; odd (the
// Montgomery ring) or even (the division ring).
Digits shapedModulus(TestRng& rng, std::uint64_t k, int shape, bool odd) {
    Digits m = randomFull(rng, k);
    switch (shape) {
        case 0:
            m[k - 1] = 0x80000000u;
            break;
        case 1:
            m[k - 1] = 0xFFFFFFFFu;
            break;
        case 2:
            std::fill(m.begin(), m.end(), 0xFFFFFFFFu);
            break;
        case 3:
            std::fill(m.begin(), m.end(), 0u);
            m[k - 1] = 1u + static_cast<digit>(rng.below(7));
            break;
        default:
            break;
    }
    if (odd)
        m[0] |= 1u;
    else
        m[0] &= ~1u;
    if (sigLen(m) == 0) m[0] = 2;  // k = 1, shape 3, even: keep it non-zero
    return m;
}

// Both limb kernels, each with its own schoolbook products and with
// mpMul/mpSqr inside; moduli of 1 to 9 digits (odd and even digit counts,
// so the 64-bit limbs are both full and padded), odd and even, in every
// shape; bases up to longer than the modulus; arrays longer than the
// modulus. Every result must equal right-to-left binary exponentiation, on
// both exponentiation paths and with w aliased to x and to m.
TEST(PowMod, EveryRingMatchesReference) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    const struct {
        const char* what;
        powModTuning tuning;
    } configs[] = {
        {"64-bit limbs, limb products", {64, 1000}},   // the default kernel
        {"64-bit limbs, mpMul/mpSqr", {64, 1}},        // the long-modulus path
        {"32-bit digits, limb products", {32, 1000}},  // the portable kernel
        {"32-bit digits, mpMul/mpSqr", {32, 1}},
    };
    for (const auto& config : configs) {
        SCOPED_TRACE(config.what);
        TuningScope scope(config.tuning);
        for (std::uint64_t k = 1; k <= 9; ++k) {
            for (int shape = 0; shape < 5; ++shape) {
                for (bool odd : {true, false}) {
                    Digits m = shapedModulus(rng, k, shape, odd);
                    Digits x = randomOperand(rng, 1 + rng.below(k + 3));
                    std::uint64_t bits = 2 + rng.below(k <= 3 ? 300 : 90);
                    PowCase c = powCase(x, exponentOfBits(rng, bits), m, k + rng.below(3));
                    SCOPED_TRACE("x=" + hexOf(c.x) + " e=" + hexOf(c.e) + " m=" + hexOf(c.m));
                    Digits expect = run(refPowMod, c);
                    EXPECT_EQ(run(powWindowed, c), expect);
                    EXPECT_EQ(run(mpPowModBinary, c), expect) << "mpPowModBinary";
                    expectInPlace(c, expect);
                }
            }
        }
    }
}

// x^(m−1) for x = m − 1 (the largest residue) and x = 0, and exponents
// whose windows all close on the table's last entry: the limits of the
// Montgomery reduction's final subtraction, on full-length moduli.
TEST(PowMod, LargestResiduesAndAllOnesExponents) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (unsigned limbBits : {64u, 32u}) {
        TuningScope scope(powModTuning{limbBits, 1000});
        for (std::uint64_t k : {1, 2, 3, 8, 17}) {
            for (int shape = 0; shape < 3; ++shape) {
                Digits m = shapedModulus(rng, k, shape, true);
                Digits mMinus1 = m;
                mMinus1[0] -= 1;  // m is odd, so no borrow
                Digits ones(k, 0xFFFFFFFFu);
                Digits zero(k, 0);
                for (const Digits& x : {mMinus1, zero}) {
                    for (const Digits& e : {mMinus1, ones}) {
                        PowCase c = powCase(x, e, m);
                        SCOPED_TRACE("bits=" + std::to_string(limbBits) + " x=" + hexOf(c.x) +
                                     " e=" + hexOf(c.e) + " m=" + hexOf(c.m));
                        EXPECT_EQ(run(powWindowed, c), run(refPowMod, c));
                    }
                }
            }
        }
    }
}

// The fused product-scanning kernel on moduli of 10 to 65 digits (the
// column loops' lengths cross every remainder of their unrolling, and L is
// both whole and padded), in every shape, odd and even, with bases above
// the modulus; then with the fast-product switch lowered into the same
// range, so moduli just below it take the fused kernel and those at and
// above it mpMul/mpSqr with the separate reduction. Every result must equal
// right-to-left binary exponentiation, also with w aliased to x and to e.
TEST(PowMod, LongModuliAcrossKernels) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    const struct {
        const char* what;
        powModTuning tuning;
    } configs[] = {
        {"fused 64-bit kernel", {64, 1000}},
        {"64-bit limbs, switch at 33 digits", {64, 33}},
        {"32-bit digits, switch at 33 digits", {32, 33}},
        {"64-bit limbs, switch at 33 digits, reduction by products",
         {64, 33, 96, false, 32, 260, 33}},
        {"32-bit digits, switch at 33 digits, reduction by products",
         {32, 33, 96, false, 32, 260, 33}},
    };
    const std::uint64_t lengths[] = {10, 15, 16, 17, 31, 32, 33, 34, 63, 64, 65};
    for (const auto& config : configs) {
        SCOPED_TRACE(config.what);
        TuningScope scope(config.tuning);
        for (std::uint64_t k : lengths) {
            for (int shape = 0; shape < 5; ++shape) {
                const bool odd = shape != 4 || k % 2 == 1;
                Digits m = shapedModulus(rng, k, shape, odd);
                Digits x = randomOperand(rng, k + rng.below(4));
                std::uint64_t bits = 16 + rng.below(48);  // sliding windows of 2 and 3 bits
                PowCase c = powCase(x, exponentOfBits(rng, bits), m, k + rng.below(2));
                SCOPED_TRACE("k=" + std::to_string(k) + " x=" + hexOf(c.x) + " e=" + hexOf(c.e) +
                             " m=" + hexOf(c.m));
                Digits expect = run(refPowMod, c);
                EXPECT_EQ(run(powWindowed, c), expect);
                expectInPlace(c, expect);
            }
        }
    }
}

// ---- The radix-2^52 ring (AVX-512 IFMA) ----------------------------------

// The tuning that sends every odd modulus to the radix-2^52 ring where the
// processor has it (ifma), or keeps the 64-bit kernels (not ifma).
powModTuning radix52Tuning(bool ifma) {
    powModTuning t = defaultPowModTuning();
    t.ifma = ifma;
    t.ifmaDigits = 1;
    t.ifmaMaxDigits = 1000;
    t.fastProductDigits = 256;  // 128 limbs: mpMul/mpSqr and the reduction by products
    t.redcProductDigits = 256;
    return t;
}

// Odd moduli of every length from 1 to 280 digits, in every shape: the
// ring's blocks of eight 52-bit limbs from one to past the last kernel's
// twenty (8318 bits), where the 64-bit kernels take over again (from 256
// digits with mpMul/mpSqr and the reduction by products); bases up
// to longer than the modulus, short exponents with windows of 2 to 5
// bits. Then moduli of n 52-bit limbs at the bit lengths around the
// largest they take (52n − 2: the almost-Montgomery form needs 4m below
// 2^(52n)), heavy (2^b − 1) and light (2^(b−1) + 1), with the bases 0, 1,
// m − 1 and m + 1 and the exponents 0, 1, 2, long and all ones. Every
// result must equal right-to-left binary exponentiation, on both
// exponentiation paths, and with w aliased to x, e and m.
void expectRadix52MatchesReference(bool ifma) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    TuningScope scope(radix52Tuning(ifma));
    for (std::uint64_t k = 1; k <= 280; ++k) {
        const int shape = static_cast<int>(k % 5);
        Digits m = shapedModulus(rng, k, shape, true);
        Digits x = randomOperand(rng, 1 + rng.below(k + 2));
        std::uint64_t bits = 2 + rng.below(k <= 16 ? 300 : 40);
        PowCase c = powCase(x, exponentOfBits(rng, bits), m, k + rng.below(2));
        SCOPED_TRACE("k=" + std::to_string(k) + " x=" + hexOf(c.x) + " e=" + hexOf(c.e) +
                     " m=" + hexOf(c.m));
        Digits expect = run(refPowMod, c);
        EXPECT_EQ(run(powWindowed, c), expect);
        EXPECT_EQ(run(mpPowModBinary, c), expect) << "mpPowModBinary";
        if (k % 8 == 0) expectInPlace(c, expect);
    }
    for (std::uint64_t limbs : {1, 2, 3, 8, 9, 16, 17, 40, 80, 160}) {
        for (std::uint64_t b = 52 * limbs - 4; b <= 52 * limbs; ++b) {
            const std::uint64_t k = (b + 31) / 32, n = k + 1;
            Digits heavy(n, 0), light(n, 0);
            for (std::uint64_t i = 0; i < b; ++i) heavy[i / 32] |= digit{1} << (i % 32);
            light[(b - 1) / 32] |= digit{1} << ((b - 1) % 32);
            light[0] |= 1;
            for (const Digits& m : {heavy, light}) {
                Digits mMinus1 = m, mPlus1 = m, one(n, 0), two(n, 0);
                one[0] = 1;
                two[0] = 2;
                mpSub(mMinus1.data(), m.data(), one.data(), n);
                mpAdd(mPlus1.data(), m.data(), one.data(), n);
                Digits ones(n, 0xFFFFFFFFu);
                const Digits bases[] = {Digits(n, 0), one, mMinus1, mPlus1,
                                        padTo(randomFull(rng, k), n)};
                const Digits exps[] = {Digits(n, 0), one, two, padTo(exponentOfBits(rng, 90), n),
                                       ones};
                for (const Digits& x : bases) {
                    for (const Digits& e : exps) {
                        if (&e == &exps[4] && b > 700) continue;  // the reference's time
                        PowCase c = powCase(x, e, m);
                        SCOPED_TRACE("b=" + std::to_string(b) + " x=" + hexOf(c.x) +
                                     " e=" + hexOf(c.e) + " m=" + hexOf(c.m));
                        Digits expect = run(refPowMod, c);
                        EXPECT_EQ(run(powWindowed, c), expect);
                        EXPECT_EQ(run(mpPowModBinary, c), expect) << "mpPowModBinary";
                        if (limbs <= 3 || &x == &bases[2]) expectInPlace(c, expect);
                    }
                }
            }
        }
    }
}

TEST(PowMod, Radix52RingMatchesReference) {
    if (cpuPortableForced()) GTEST_SKIP() << "ZOLT_KERNELS=portable";
    if (!cpuHasAvx512Ifma()) GTEST_SKIP() << "the processor lacks AVX-512 IFMA";
    expectRadix52MatchesReference(true);
}

// The same cases with the radix-2^52 ring off: the 64-bit kernels alone.
TEST(PowMod, Radix52CasesWithoutIfma) {
    expectRadix52MatchesReference(false);
}

// Fermat's little theorem modulo a 2048-bit prime (the public vectors'
// largest odd moduli are shorter): x^(p−1) = 1 and x^p = x for bases of
// every pattern, with windows of 7 bits.
TEST(PowMod, FermatModuloLargePrime) {
    // 2^2203 − 1 is a Mersenne prime: 69 digits, the top one 0x7FFFFFF.
    const std::uint64_t k = 69;
    Digits p(k, 0xFFFFFFFFu);
    p[k - 1] = 0x7FFFFFFu;
    Digits pMinus1 = p;
    pMinus1[0] -= 1;
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int rep = 0; rep < 3; ++rep) {
        Digits x = padTo(nonZero(rng, 1 + rng.below(k - 1)), k);
        SCOPED_TRACE("x=" + hexOf(x));
        PowCase c = powCase(x, pMinus1, p);
        EXPECT_EQ(hexOf(run(powWindowed, c)), "1");
        c = powCase(x, p, p);
        EXPECT_EQ(run(powWindowed, c), x);
    }
}

// Even moduli m = 2^s·o: s from 1 to past several digits, o = 1 (a power of
// two alone), small and long odd parts; bases odd, even, zero, multiples of
// high powers of two (whose powers vanish modulo 2^s once t·e >= s) and
// above m; exponents short and long; with the low products split from 4
// digits on as well as by rows. Every result must equal right-to-left
// binary exponentiation, also with w aliased to x, e and m.
TEST(PowMod, EvenModuliMatchReference) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    const std::uint64_t zeros[] = {1,  2,  3,   4,   5,   31,  32,  33, 63,
                                   64, 65, 100, 127, 128, 129, 200, 300};
    for (std::uint64_t split : {std::uint64_t{1000}, std::uint64_t{4}}) {
        powModTuning t = currentPowModTuning();
        t.lowSplitDigits = split;
        TuningScope scope(t);
        for (std::uint64_t s : zeros) {
            for (int shape = 0; shape < 6; ++shape) {
                // shape 0: o = 1; 1: o of one digit; else longer odd parts.
                std::uint64_t ko = shape == 0 ? 0 : shape == 1 ? 1 : 1 + rng.below(10);
                Digits o = ko == 0 ? Digits{1} : randomFull(rng, ko);
                o[0] |= 1;
                Digits m(s / 32 + o.size() + 1, 0);
                mpShl(m.data(), padTo(o, m.size()).data(), s, m.size());
                Digits x = randomOperand(rng, 1 + rng.below(m.size() + 2));
                switch (shape) {
                    case 2:  // even base: 2^t·u with t around s/e
                        mpShl(x.data(), x.data(), 1 + rng.below(40), x.size());
                        break;
                    case 3:
                        x[0] |= 1;
                        break;
                    case 4:
                        std::fill(x.begin(), x.end(), 0u);
                        break;
                    default:
                        break;
                }
                std::uint64_t bits = 2 + rng.below(shape == 5 ? 40 : 400);
                PowCase c = powCase(x, exponentOfBits(rng, bits), m, m.size() + rng.below(2));
                SCOPED_TRACE("s=" + std::to_string(s) + " split=" + std::to_string(split) +
                             " x=" + hexOf(c.x) + " e=" + hexOf(c.e) + " m=" + hexOf(c.m));
                Digits expect = run(refPowMod, c);
                EXPECT_EQ(run(powWindowed, c), expect);
                EXPECT_EQ(run(mpPowModBinary, c), expect) << "mpPowModBinary";
                expectInPlace(c, expect);
            }
        }
    }
}

// Powers of two 2^s as moduli with odd bases and exponents at and around
// the group exponent 2^(s−2): x^(2^(s−2)) = 1, and e ± 1 about it.
TEST(PowMod, PowerOfTwoModuliAtTheGroupExponent) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t s : {1, 2, 3, 4, 5, 33, 64, 97}) {
        const std::uint64_t n = s / 32 + 2;
        Digits m(n, 0), e(n, 0);
        m[s / 32] = digit{1} << (s % 32);
        const std::uint64_t g = s > 3 ? s - 2 : 1;
        e[g / 32] = digit{1} << (g % 32);
        Digits x = randomFull(rng, n);
        x[0] |= 1;
        for (int delta : {-1, 0, 1}) {
            Digits ed = e, one(n, 0);
            one[0] = 1;
            if (delta < 0) mpSub(ed.data(), ed.data(), one.data(), n);
            if (delta > 0) mpAdd(ed.data(), ed.data(), one.data(), n);
            PowCase c = powCase(x, ed, m);
            SCOPED_TRACE("s=" + std::to_string(s) + " delta=" + std::to_string(delta));
            Digits expect = run(refPowMod, c);
            EXPECT_EQ(run(powWindowed, c), expect);
            if (delta == 0 && s >= 3) {
                EXPECT_EQ(hexOf(expect), "1");
            }
        }
    }
}
