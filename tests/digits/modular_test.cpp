// Squaring, remainders, modular products and inverses, and the gcd: crafted
// rows for the edge cases, random operands against the reference routines
// and the defining identities, and every aliasing the contracts allow.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "digits/tuning.h"
#include "support/ref_core.h"
#include "support/ref_div.h"
#include "support/testutil.h"
#include "support/tuning_scope.h"

namespace {

constexpr digit kJunk = 0xDEADBEEFu;  // prefilled output: catches digits left unwritten

Digits sqr(const Digits& x) {
    Digits w(2 * x.size(), kJunk);
    mpSqr(w.data(), x.data(), x.size());
    return w;
}

Digits refProduct(const Digits& u, const Digits& v) {
    Digits w(u.size() + v.size(), kJunk);
    refMul(w.data(), u.data(), u.size(), v.data(), v.size());
    return w;
}

// u mod v over vl = v.size() digits by the reference division (0 for v = 0).
Digits refRemainder(const Digits& u, const Digits& v) {
    Digits q(u.size()), r(u.size());
    refDivMod(q.data(), r.data(), u.data(), u.size(), v.data(), v.size());
    return padTo(r, v.size());
}

Digits refGcdOf(const Digits& x, const Digits& y) {
    Digits w(x.size());
    refGcd(w.data(), x.data(), y.data(), x.size());
    return w;
}

Digits one(std::uint64_t n) {
    return padTo(Digits{1}, n);
}

// ---- mpSqr -----------------------------------------------------------------

TEST(SqrTest, CraftedOperands) {
    struct Row {
        const char* name;
        Digits x, square;
    };
    const Row rows[] = {
        // Largest digit square: high digit 2^32 - 2.
        {"(2^32-1)^2", {0xFFFFFFFF}, {1, 0xFFFFFFFE}},
        // Doubled cross product needs 65 bits; the shifted-out bit must carry.
        {"(2^64-1)^2", {0xFFFFFFFF, 0xFFFFFFFF}, {1, 0, 0xFFFFFFFE, 0xFFFFFFFF}},
        // A square alone in the top digit pair.
        {"(2^63)^2", {0, 0x80000000}, {0, 0, 0, 0x40000000}},
        // Doubling the cross product 2^31 at digit 1 carries a bit into digit 2.
        {"(2^32+2^31)^2", {0x80000000, 1}, {0, 0x40000000, 2, 0}},
        // High zero digits: the upper product digits must be cleared.
        {"5 in three digits", {5, 0, 0}, {25, 0, 0, 0, 0, 0}},
        // Zero digits between non-zero ones: skipped rows.
        {"2^64 + 1", {1, 0, 1}, {1, 0, 2, 0, 1, 0}},
        {"zero", {0, 0}, {0, 0, 0, 0}},  // every row skipped, w still cleared
        {"length 0", {}, {}},            // nothing may be written
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sqr(row.x), row.square);
    }
}

TEST(SqrTest, RandomMatchesMulAndReference) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 600; ++iter) {
        const std::uint64_t n = iter < 500 ? rng.below(40) : rng.below(300);
        const Digits x = randomOperand(rng, n);
        SCOPED_TRACE("x " + hexOf(x));
        Digits viaMul(2 * n, kJunk), ref(2 * n, kJunk);
        mpMul(viaMul.data(), x.data(), x.data(), n);
        refSqr(ref.data(), x.data(), n);
        const Digits w = sqr(x);
        EXPECT_EQ(w, viaMul);
        EXPECT_EQ(w, ref);
        if (HasFailure()) return;
    }
}

// ---- mpMod -----------------------------------------------------------------

TEST(ModTest, CraftedOperands) {
    struct Row {
        const char* name;
        Digits u, v, w;
    };
    const Row rows[] = {
        // Zero modulus gives zero, not u.
        {"mod 0", {7, 1}, {0, 0}, {0, 0}},
        // v longer than u: the low vl digits of a remainder of only ul digits.
        {"v longer than u", {5}, {0, 0, 7}, {5, 0, 0}},
        // u longer than v: only vl digits written.
        {"u longer than v", {1, 0, 1}, {3}, {2}},
        // Exact multiple.
        {"2^64 mod 2^32", {0, 0, 1}, {0, 1}, {0, 0}},
        // Dividend of length 0.
        {"empty u", {}, {9, 9}, {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Digits w(row.v.size(), kJunk);
        mpMod(w.data(), row.u.data(), row.u.size(), row.v.data(), row.v.size());
        EXPECT_EQ(w, row.w);
    }
}

TEST(ModTest, RandomMatchesReference) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 1000; ++iter) {
        const Digits u = randomOperand(rng, rng.below(50));
        const Digits v = randomOperand(rng, rng.below(50));
        SCOPED_TRACE("u " + hexOf(u) + " mod v " + hexOf(v));
        Digits w(v.size(), kJunk);
        mpMod(w.data(), u.data(), u.size(), v.data(), v.size());
        EXPECT_EQ(w, refRemainder(u, v));
        if (HasFailure()) return;
    }
}

// Lengths either side of the 256 digits that mpMod keeps on the stack, with
// v longer than u as well, so that its short and long paths both run.
TEST(ModTest, AcrossTheStackLengthMatchesReference) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 60; ++iter) {
        const Digits u = randomOperand(rng, 240 + rng.below(30));
        const Digits v =
            randomOperand(rng, iter % 3 == 0 ? 250 + rng.below(15) : 1 + rng.below(200));
        Digits w(v.size(), kJunk);
        mpMod(w.data(), u.data(), u.size(), v.data(), v.size());
        EXPECT_EQ(w, refRemainder(u, v));
        if (HasFailure()) return;
    }
}

// ---- mpMulMod --------------------------------------------------------------

TEST(MulModTest, CraftedOperands) {
    struct Row {
        const char* name;
        Digits u, v, m, w;
    };
    const Row rows[] = {
        // Zero modulus gives zero.
        {"mod 0", {3}, {4}, {0}, {0}},
        // The product needs both of its digits before reduction.
        {"(2^32-1)^2 mod 2^32-2", {0xFFFFFFFF}, {0xFFFFFFFF}, {0xFFFFFFFE}, {1}},
        // Operands above the modulus.
        {"operands above m", {10, 0}, {11, 0}, {7, 0}, {5, 0}},
        // Unit modulus: everything reduces to 0.
        {"mod 1", {5, 1}, {6, 1}, {1, 0}, {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Digits w(row.m.size(), kJunk);
        mpMulMod(w.data(), row.u.data(), row.v.data(), row.m.data(), row.m.size());
        EXPECT_EQ(w, row.w);
    }
}

// Random products against the reference, and each allowed aliasing (w = u,
// w = v, u = v, all three) against the unaliased result.
TEST(MulModTest, RandomMatchesReferenceAndAliases) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 600; ++iter) {
        const std::uint64_t n = rng.below(40);
        const Digits u = randomOperand(rng, n), v = randomOperand(rng, n),
                     m = randomOperand(rng, n);
        SCOPED_TRACE("u " + hexOf(u) + " v " + hexOf(v) + " m " + hexOf(m));
        Digits w(n, kJunk);
        mpMulMod(w.data(), u.data(), v.data(), m.data(), n);
        EXPECT_EQ(w, refRemainder(refProduct(u, v), m));

        Digits a = u;
        mpMulMod(a.data(), a.data(), v.data(), m.data(), n);
        EXPECT_EQ(a, w) << "w = u";
        Digits b = v;
        mpMulMod(b.data(), u.data(), b.data(), m.data(), n);
        EXPECT_EQ(b, w) << "w = v";

        Digits sq(n, kJunk);
        mpMulMod(sq.data(), u.data(), u.data(), m.data(), n);
        EXPECT_EQ(sq, refRemainder(refProduct(u, u), m)) << "u = v";
        Digits s = u;
        mpMulMod(s.data(), s.data(), s.data(), m.data(), n);
        EXPECT_EQ(s, sq) << "w = u = v";
        if (HasFailure()) return;
    }
}

// ---- mpInvMod --------------------------------------------------------------

TEST(InvModTest, CraftedOperands) {
    struct Row {
        const char* name;
        Digits x, m, w;
        int rc;
    };
    const Row rows[] = {
        {"3 mod 7", {3}, {7}, {5}, 0},     // odd number of steps: m - coefficient
        {"2 mod 4", {2}, {4}, {0}, 1},     // gcd 2: no inverse
        {"4 mod 7", {4}, {7}, {2}, 0},     // even number of steps: coefficient itself
        {"x = m - 1", {6}, {7}, {6}, 0},   // self-inverse
        {"x above m", {10}, {7}, {5}, 0},  // first step reduces x
        {"x = 0", {0}, {5}, {0}, 1},       // gcd m
        {"x = m", {5}, {5}, {0}, 1},       // gcd m
        {"1 mod 0", {1}, {0}, {1}, 0},     // modulus 0: only x = 1 inverts
        {"0 mod 0", {0}, {0}, {0}, 1},     // gcd 0
        {"5 mod 0", {5}, {0}, {0}, 1},     // gcd 5, not a candidate of 1
        {"mod 1", {3}, {1}, {0}, 0},       // every x inverts; result below m
        {"0 mod 1", {0}, {1}, {0}, 0},     // even 0 inverts mod 1
        // 2^32 + 1 mod 2^64: (2^32 + 1)(2^64 - 2^32 + 1) = 2^96 + 1 ≡ 1.
        {"2^32+1 mod 2^64", {1, 1, 0}, {0, 0, 1}, {1, 0xFFFFFFFF, 0}, 0},
        // Multi-digit with padding: 3⁻¹ mod 2^64 + 1 is (2^64 + 2)/3, the digits
        // (0x55555556, 0x55555555).
        {"3 mod 2^64+1", {3, 0, 0, 0}, {1, 0, 1, 0}, {0x55555556, 0x55555555, 0, 0}, 0},
        {"length 0", {}, {}, {}, 1},  // x = m = 0
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Digits w(row.m.size(), kJunk);
        EXPECT_EQ(mpInvMod(w.data(), row.x.data(), row.m.data(), row.m.size()), row.rc);
        EXPECT_EQ(w, row.w);
    }
}

// Random x and m: with gcd 1 (and m >= 2) x·w ≡ 1 with w < m, else w = 0 and
// 1; the same result with w = x and with w = m.
TEST(InvModTest, RandomInverseProperty) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    int inverted = 0;
    for (int iter = 0; iter < 600; ++iter) {
        const std::uint64_t n = rng.below(30) + 1;
        const Digits x = randomOperand(rng, n);
        Digits m = rng.below(2) ? randomOperand(rng, n) : randomFull(rng, n);
        if (rng.below(2)) m[0] |= 1;  // odd moduli invert more often
        SCOPED_TRACE("x " + hexOf(x) + " m " + hexOf(m));
        Digits w(n, kJunk);
        const int rc = mpInvMod(w.data(), x.data(), m.data(), n);
        const bool coprime = refGcdOf(x, m) == one(n);
        if (sigLen(m) == 0) {
            EXPECT_EQ(rc, coprime ? 0 : 1);  // coprime: x = 1
            EXPECT_EQ(w, coprime ? one(n) : Digits(n, 0));
        } else if (coprime) {
            ++inverted;
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(refRemainder(refProduct(x, w), m), sameValue(m, {1}) ? Digits(n, 0) : one(n));
            EXPECT_EQ(refRemainder(w, m), w) << "w below m";
        } else {
            EXPECT_EQ(rc, 1);
            EXPECT_EQ(w, Digits(n, 0));
        }

        Digits a = x;
        EXPECT_EQ(mpInvMod(a.data(), a.data(), m.data(), n), rc);
        EXPECT_EQ(a, w) << "w = x";
        Digits b = m;
        EXPECT_EQ(mpInvMod(b.data(), x.data(), b.data(), n), rc);
        EXPECT_EQ(b, w) << "w = m";
        if (HasFailure()) return;
    }
    EXPECT_GT(inverted, 100);
}

// ---- mpGcd -----------------------------------------------------------------

TEST(GcdTest, CraftedOperands) {
    struct Row {
        const char* name;
        Digits x, y, g;
    };
    const Row rows[] = {
        {"0, 0", {0}, {0}, {0}},            // no step at all
        {"0, 9", {0}, {9}, {9}},            // zero first: the swap
        {"9, 0", {9, 0}, {0, 0}, {9, 0}},   // zero second
        {"48, 180", {48}, {180}, {12}},     // common factor 4 and odd part 3
        {"180, 48", {180}, {48}, {12}},     // larger operand first: no swap
        {"7, 21", {7}, {21}, {7}},          // Euclidean step leaves 0
        {"equal", {6, 5}, {6, 5}, {6, 5}},  // remainder 0 at once, two digits
        // Powers of two: the common 2^k spans digits and is shifted back.
        {"2^40, 2^70", {0, 0x100, 0}, {0, 0, 0x40}, {0, 0x100, 0}},
        // 2^64 - 1 and 2^32 - 1: the second divides the first.
        {"2^64-1, 2^32-1", {0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFF, 0}, {0xFFFFFFFF, 0}},
        // 2^64 + 1 and 2^32 + 1 are coprime (2^64 + 1 ≡ 2 mod 2^32 + 1).
        {"2^64+1, 2^32+1", {1, 0, 1}, {1, 1, 0}, {1, 0, 0}},
        {"length 0", {}, {}, {}},  // nothing may be read or written
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Digits w(row.x.size(), kJunk);
        mpGcd(w.data(), row.x.data(), row.y.data(), row.x.size());
        EXPECT_EQ(w, row.g);
    }
}

// Random pairs, many with a chosen common factor: the gcd divides both, the
// cofactors are coprime, it equals Euclid's, and w = x and w = y agree.
TEST(GcdTest, RandomProperties) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 400; ++iter) {
        const std::uint64_t n = rng.below(25) + 1;
        Digits x = randomOperand(rng, n), y = randomOperand(rng, n);
        if (n >= 2 && rng.below(2)) {  // times a common factor of n/2 digits
            const std::uint64_t k = n / 2;
            const Digits f = randomOperand(rng, k);
            x = padTo(refProduct(padTo(x, n - k), f), n);
            y = padTo(refProduct(padTo(y, n - k), f), n);
        }
        SCOPED_TRACE("x " + hexOf(x) + " y " + hexOf(y));
        Digits g(n, kJunk);
        mpGcd(g.data(), x.data(), y.data(), n);
        EXPECT_EQ(g, refGcdOf(x, y));
        if (sigLen(g) != 0) {
            Digits qx(n), rx(n), qy(n), ry(n);
            refDivMod(qx.data(), rx.data(), x.data(), n, g.data(), n);
            refDivMod(qy.data(), ry.data(), y.data(), n, g.data(), n);
            EXPECT_EQ(rx, Digits(n, 0)) << "g divides x";
            EXPECT_EQ(ry, Digits(n, 0)) << "g divides y";
            EXPECT_EQ(refGcdOf(qx, qy), one(n)) << "cofactors coprime";
        } else {
            EXPECT_EQ(sigLen(x) + sigLen(y), 0u) << "gcd 0 only for 0, 0";
        }

        Digits a = x;
        mpGcd(a.data(), a.data(), y.data(), n);
        EXPECT_EQ(a, g) << "w = x";
        Digits b = y;
        mpGcd(b.data(), x.data(), b.data(), n);
        EXPECT_EQ(b, g) << "w = y";
        if (HasFailure()) return;
    }
}

// ---- Lehmer's steps ---------------------------------------------------------

// Thresholds from the lowest (every step of two digits or more is Lehmer's)
// through the default to one no operand reaches (single steps only).
const std::uint64_t kLehmerThresholds[] = {2, 3, 5, 1u << 30};

// The Fibonacci numbers F(k), F(k+1) in n digits: every quotient of their
// Euclidean sequence is 1, the longest run of steps a Lehmer step simulates.
void fibonacciPair(Digits& a, Digits& b, std::uint64_t k, std::uint64_t n) {
    a = padTo(Digits{0}, n);
    b = padTo(Digits{1}, n);
    for (std::uint64_t i = 0; i < k; ++i) {
        Digits t(n);
        mpAdd(t.data(), a.data(), b.data(), n);
        a = b;
        b = t;
    }
}

// A pair of the shapes that stress the certainty of the simulated
// quotients: equal leading digits (u ≈ v), one a small multiple of the
// other plus a little, a long and a short operand, a common factor, the
// carry-breaking patterns.
void lehmerPair(TestRng& rng, std::uint64_t n, Digits& x, Digits& y) {
    x = randomOperand(rng, n);
    y = randomOperand(rng, n);
    switch (rng.below(6)) {
        case 0:  // same top digits, differing low ones
            y = x;
            y[rng.below(n)] ^= static_cast<digit>(1 + rng.below(0xFFFF));
            break;
        case 1: {  // y = x·d + small
            Digits t(n);
            mpMulSmall(t.data(), x.data(), static_cast<digit>(2 + rng.below(5)), n);
            t[0] ^= static_cast<digit>(rng.below(16));
            y = t;
            break;
        }
        case 2:  // unbalanced
            y = padTo(randomFull(rng, 1 + rng.below(n)), n);
            break;
        case 3:
            if (n >= 2) {  // a common factor of n/2 digits
                const std::uint64_t k = n / 2;
                const Digits f = randomFull(rng, k);
                x = padTo(refProduct(padTo(x, n - k), f), n);
                y = padTo(refProduct(padTo(y, n - k), f), n);
            }
            break;
        case 4:
            fibonacciPair(x, y, 30 * n, n);
            break;
        default:
            break;
    }
}

// Every threshold gives Euclid's gcd on operands of 1 to 60 digits, also
// aliased.
TEST(GcdTest, LehmerMatchesReferenceAcrossThresholds) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t threshold : kLehmerThresholds) {
        TuningScope scope(gcdTuning{threshold, currentGcdTuning().lehmerInvDigits});
        SCOPED_TRACE("threshold " + std::to_string(threshold));
        for (int iter = 0; iter < 150; ++iter) {
            const std::uint64_t n = 1 + rng.below(iter < 100 ? 12 : 60);
            Digits x, y;
            lehmerPair(rng, n, x, y);
            if (rng.below(2)) std::swap(x, y);
            SCOPED_TRACE("x " + hexOf(x) + " y " + hexOf(y));
            Digits g(n, kJunk);
            mpGcd(g.data(), x.data(), y.data(), n);
            EXPECT_EQ(g, refGcdOf(x, y));
            Digits a = x;
            mpGcd(a.data(), a.data(), y.data(), n);
            EXPECT_EQ(a, g) << "w = x";
            if (HasFailure()) return;
        }
    }
}

// The inverse by plain extended Euclid (Algorithm X on the coefficient of
// x), the routine Lehmer's steps must reproduce exactly: same w, same
// return value, also for m = 0 and m = 1.
int refInvMod(digit* w, const digit* x, const digit* m, std::uint64_t n) {
    Digits a1 = padTo(Digits{1}, n), a3(x, x + n), b1(n), b3(m, m + n), q(n), t3(n), p(2 * n),
           t1(n);
    bool negative = false;
    while (sigLen(b3) != 0) {
        refDivMod(q.data(), t3.data(), a3.data(), n, b3.data(), n);
        refMul(p.data(), q.data(), n, b1.data(), n);
        mpAdd(t1.data(), a1.data(), p.data(), n);
        a1 = b1;
        b1 = t1;
        a3 = b3;
        b3 = t3;
        negative = !negative;
    }
    if (n == 0 || !sameValue(a3, {1})) {
        mpClear(w, n);
        return 1;
    }
    Digits c = a1;
    if (negative) mpSub(c.data(), m, a1.data(), n);
    if (mpCmp(c.data(), m, n) == 0) c.assign(n, 0);
    mpCopy(w, c.data(), n);
    return 0;
}

// mpInvMod(x, m) gives refInvMod's w and return value, also with w = x and
// w = m; returns w.
Digits expectInverseOfReference(const Digits& x, const Digits& m) {
    const std::uint64_t n = x.size();
    SCOPED_TRACE("x " + hexOf(x) + " m " + hexOf(m));
    Digits expect(n, kJunk), w(n, kJunk);
    const int rc = refInvMod(expect.data(), x.data(), m.data(), n);
    EXPECT_EQ(mpInvMod(w.data(), x.data(), m.data(), n), rc);
    EXPECT_EQ(w, expect);
    Digits a = x;
    EXPECT_EQ(mpInvMod(a.data(), a.data(), m.data(), n), rc);
    EXPECT_EQ(a, expect) << "w = x";
    Digits b = m;
    EXPECT_EQ(mpInvMod(b.data(), x.data(), b.data(), n), rc);
    EXPECT_EQ(b, expect) << "w = m";
    return w;
}

// Odd, even and shaped moduli (one digit, top digit 0x80000000, all ones,
// Fibonacci pairs), x above and below m: every threshold gives the plain
// result and return value, also with w = x and w = m.
TEST(InvModTest, LehmerMatchesExtendedEuclid) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t threshold : kLehmerThresholds) {
        TuningScope scope(gcdTuning{currentGcdTuning().lehmerGcdDigits, threshold});
        SCOPED_TRACE("threshold " + std::to_string(threshold));
        for (int iter = 0; iter < 150; ++iter) {
            const std::uint64_t n = 1 + rng.below(iter < 100 ? 10 : 40);
            Digits x, m;
            lehmerPair(rng, n, x, m);
            switch (iter % 5) {
                case 0:
                    m[0] |= 1;
                    break;  // odd: usually invertible
                case 1:
                    m[n - 1] = 0x80000000u;
                    m[0] |= 1;
                    break;
                case 2:
                    m[n - 1] = 0xFFFFFFFFu;
                    break;
                case 3:
                    std::swap(x, m);
                    break;  // x above m as often as below
                default:
                    break;
            }
            expectInverseOfReference(x, m);
            if (HasFailure()) return;
        }
    }
}

// The half-gcd with cofactors, lowered so that operands of 8 to 120 digits
// run through its recursion, and through the matrices for long coefficients
// alone or beside it, against plain extended Euclid and the identity
// x·w ≡ 1 (mod m); the shapes of lehmerPair, long Fibonacci pairs, powers
// of two, x = 0, x >= m, gcd > 1, m = 1, and w = x, w = m.
TEST(InvModTest, HalfGcdMatchesExtendedEuclid) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    constexpr std::uint64_t kOff = std::uint64_t{1} << 40;
    const std::pair<std::uint64_t, std::uint64_t> configs[] = {{8, kOff}, {13, kOff}, {24, kOff},
                                                               {kOff, 8}, {kOff, 20}, {40, 8}};
    for (const auto& [from, longFrom] : configs) {
        gcdTuning t = currentGcdTuning();
        t.lehmerInvDigits = 2;
        t.halfInvDigits = from;
        t.halfInvLongDigits = longFrom;
        TuningScope scope(t);
        SCOPED_TRACE("half-gcd from " + std::to_string(from) + ", for long coefficients from " +
                     std::to_string(longFrom));
        for (int iter = 0; iter < 80; ++iter) {
            const std::uint64_t n = 8 + rng.below(iter < 60 ? 40 : 112);
            Digits x, m;
            lehmerPair(rng, n, x, m);
            switch (iter % 8) {
                case 0:
                    m[0] |= 1;
                    break;
                case 1:
                    fibonacciPair(x, m, 46 * n - rng.below(8), n);
                    break;
                case 2:
                    std::swap(x, m);
                    break;
                case 3:  // x = 2^k, m odd
                    x.assign(n, 0);
                    x[rng.below(n)] = digit{1} << rng.below(32);
                    m[0] |= 1;
                    break;
                case 4:  // x = m + small: x >= m
                    m[0] |= 1;
                    x = m;
                    x[0] ^= 2;
                    break;
                case 5:  // x = 0 (no inverse), or m = 1
                    if (iter % 16 == 5)
                        x.assign(n, 0);
                    else
                        m = padTo(Digits{1}, n);
                    break;
                default:
                    break;
            }
            const Digits w = expectInverseOfReference(x, m);
            if (!sameValue(w, {0})) {  // x·w ≡ 1 (mod m)
                Digits p(2 * n), q(2 * n), r(2 * n);
                refMul(p.data(), x.data(), n, w.data(), n);
                const Digits pm = padTo(m, 2 * n);
                refDivMod(q.data(), r.data(), p.data(), 2 * n, pm.data(), 2 * n);
                EXPECT_TRUE(sameValue(r, {1})) << "x·w mod m";
            }
            if (HasFailure()) return;
        }
    }
}

// Operands of 300 to 2500 digits, across the default thresholds and with
// them lowered: the inverse agrees with the one by Lehmer's steps alone,
// exists exactly when gcd(x, m) = 1, and then x·w ≡ 1 (mod m) with w < m.
// Random odd moduli, Fibonacci neighbours, a large common factor, x much
// shorter than m, x a power of two.
TEST(InvModTest, LongOperandsAgreeWithLehmerAndBezout) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    constexpr std::uint64_t kOff = std::uint64_t{1} << 40;
    for (int iter = 0; iter < 10; ++iter) {
        const std::uint64_t n = 300 + rng.below(2200);
        Digits x = randomFull(rng, n), m = randomFull(rng, n);
        m[0] |= 1;
        switch (iter % 5) {
            case 1:
                fibonacciPair(x, m, 46 * n - rng.below(8), n);
                break;
            case 2: {  // a common factor of a third of the digits
                const std::uint64_t k = n / 3;
                const Digits f = randomFull(rng, k);
                x = padTo(refProduct(randomFull(rng, n - k), f), n);
                m = padTo(refProduct(randomFull(rng, n - k), f), n);
                break;
            }
            case 3:
                x = padTo(randomFull(rng, 1 + rng.below(n / 8)), n);
                break;
            case 4:
                x.assign(n, 0);
                x[rng.below(n)] = digit{1} << rng.below(32);
                break;
            default:
                break;
        }
        SCOPED_TRACE("case " + std::to_string(iter % 5) + ", " + std::to_string(n) + " digits");
        Digits lehmer(n), g(n);
        int lehmerRc;
        {
            gcdTuning t = currentGcdTuning();
            t.halfInvDigits = kOff;
            t.halfInvLongDigits = kOff;
            TuningScope scope(t);
            lehmerRc = mpInvMod(lehmer.data(), x.data(), m.data(), n);
        }
        mpGcd(g.data(), x.data(), m.data(), n);
        const bool coprime = sameValue(g, {1});
        EXPECT_EQ(lehmerRc, coprime ? 0 : 1);
        for (std::uint64_t from : {std::uint64_t{0}, 40 + rng.below(200)}) {
            gcdTuning t = currentGcdTuning();
            if (from) {
                t.halfInvDigits = from;
                t.halfInvLongDigits = 8 + rng.below(40);
            }
            TuningScope scope(t);
            Digits w(n, kJunk);
            EXPECT_EQ(mpInvMod(w.data(), x.data(), m.data(), n), lehmerRc) << "from " << from;
            EXPECT_EQ(w, lehmer) << "from " << from;
        }
        if (coprime) {
            // x·w = q·m + 1, the division checked by the schoolbook product.
            EXPECT_LT(mpCmp(lehmer.data(), m.data(), n), 0);
            Digits p(2 * n), q(2 * n), r(2 * n), qm(3 * n);
            refMul(p.data(), x.data(), n, lehmer.data(), n);
            mpDivMod(q.data(), r.data(), p.data(), 2 * n, m.data(), n);
            EXPECT_TRUE(sameValue(r, {1})) << "x·w mod m";
            refMul(qm.data(), q.data(), 2 * n, m.data(), n);
            mpAddInto(qm.data(), 3 * n, r.data(), n);
            EXPECT_TRUE(sameValue(qm, p)) << "q·m + r";
        }
        if (HasFailure()) return;
    }
}

// ---- Lehmer's steps on 64-bit limbs against the 32-bit digit steps ---------

// Both widths of the Lehmer steps: the 128-bit simulation with cofactors
// below 2^63 on 64-bit limbs, and the portable 62-bit one on digits.
const unsigned kLehmerWidths[] = {64, 32};

// Every width and low threshold gives Euclid's gcd on odd and even lengths
// of 1 to 60 digits, also with w = x and w = y.
TEST(GcdTest, LehmerWidthsMatchReference) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (unsigned bits : kLehmerWidths) {
        for (std::uint64_t threshold : {2u, 3u}) {
            TuningScope scope(gcdTuning{threshold, currentGcdTuning().lehmerInvDigits, bits});
            SCOPED_TRACE("limb bits " + std::to_string(bits) + " threshold " +
                         std::to_string(threshold));
            for (int iter = 0; iter < 120; ++iter) {
                const std::uint64_t n = 1 + rng.below(iter < 60 ? 12 : 60);
                Digits x, y;
                lehmerPair(rng, n, x, y);
                if (rng.below(2)) std::swap(x, y);
                SCOPED_TRACE("x " + hexOf(x) + " y " + hexOf(y));
                Digits g(n, kJunk);
                mpGcd(g.data(), x.data(), y.data(), n);
                EXPECT_EQ(g, refGcdOf(x, y));
                Digits a = x, b = y;
                mpGcd(a.data(), a.data(), y.data(), n);
                EXPECT_EQ(a, g) << "w = x";
                mpGcd(b.data(), x.data(), b.data(), n);
                EXPECT_EQ(b, g) << "w = y";
                if (HasFailure()) return;
            }
        }
    }
}

// Long runs of Lehmer steps with a known answer, gcd(F(i), F(j)) =
// F(gcd(i, j)), and on operands of a few hundred digits the two widths agree
// and the gcd divides both (the reference is too slow there).
TEST(GcdTest, LehmerWidthsOnLongOperands) {
    struct Row {
        const char* name;
        std::uint64_t i, j, g;
    };
    const Row rows[] = {
        {"F(9000), F(12000)", 9000, 12000, 3000},  // every quotient 1 until the end
        {"F(12001), F(12000)", 12001, 12000, 1},   // consecutive: coprime
        {"F(6000), F(12000)", 6000, 12000, 6000},  // one divides the other
        {"F(11993), F(7919)", 11993, 7919, 1},     // prime indices
    };
    constexpr std::uint64_t kLen = 270;  // F(12001) has 8333 bits
    for (unsigned bits : kLehmerWidths) {
        TuningScope scope(gcdTuning{2, currentGcdTuning().lehmerInvDigits, bits});
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " limb bits " + std::to_string(bits));
            Digits x, y, g, t;
            fibonacciPair(x, t, row.i, kLen);
            fibonacciPair(y, t, row.j, kLen);
            fibonacciPair(g, t, row.g, kLen);
            Digits w(kLen, kJunk);
            mpGcd(w.data(), x.data(), y.data(), kLen);
            EXPECT_EQ(w, g);
        }
    }
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 40; ++iter) {
        const std::uint64_t n = 61 + rng.below(300);
        Digits x, y;
        lehmerPair(rng, n, x, y);
        SCOPED_TRACE("x " + hexOf(x) + " y " + hexOf(y));
        Digits g64(n, kJunk), g32(n, kJunk);
        {
            TuningScope scope(gcdTuning{2, currentGcdTuning().lehmerInvDigits, 64});
            mpGcd(g64.data(), x.data(), y.data(), n);
        }
        {
            TuningScope scope(gcdTuning{2, currentGcdTuning().lehmerInvDigits, 32});
            mpGcd(g32.data(), x.data(), y.data(), n);
        }
        EXPECT_EQ(g64, g32);
        if (sigLen(g64) != 0) {
            Digits r(n, kJunk);
            mpMod(r.data(), x.data(), n, g64.data(), n);
            EXPECT_EQ(sigLen(r), 0u) << "g divides x";
            mpMod(r.data(), y.data(), n, g64.data(), n);
            EXPECT_EQ(sigLen(r), 0u) << "g divides y";
        }
        if (HasFailure()) return;
    }
}

// Both widths reproduce plain extended Euclid exactly (result and return
// value, m = 0 and m = 1 included) on odd and even lengths, also with
// w = x and w = m; on a few hundred digits the widths agree and an inverse
// is one.
TEST(InvModTest, LehmerWidthsMatchExtendedEuclid) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (unsigned bits : kLehmerWidths) {
        TuningScope scope(gcdTuning{currentGcdTuning().lehmerGcdDigits, 2, bits});
        SCOPED_TRACE("limb bits " + std::to_string(bits));
        for (int iter = 0; iter < 150; ++iter) {
            const std::uint64_t n = 1 + rng.below(iter < 100 ? 10 : 40);
            Digits x, m;
            lehmerPair(rng, n, x, m);
            if (iter % 3 == 0) m[0] |= 1;                                 // odd: usually invertible
            if (iter % 7 == 0) m = padTo(Digits{iter % 2 ? 1u : 0u}, n);  // m = 1, m = 0
            if (iter % 5 == 0) std::swap(x, m);
            SCOPED_TRACE("x " + hexOf(x) + " m " + hexOf(m));
            Digits expect(n, kJunk), w(n, kJunk);
            const int rc = refInvMod(expect.data(), x.data(), m.data(), n);
            EXPECT_EQ(mpInvMod(w.data(), x.data(), m.data(), n), rc);
            EXPECT_EQ(w, expect);
            Digits a = x, b = m;
            EXPECT_EQ(mpInvMod(a.data(), a.data(), m.data(), n), rc);
            EXPECT_EQ(a, expect) << "w = x";
            EXPECT_EQ(mpInvMod(b.data(), x.data(), b.data(), n), rc);
            EXPECT_EQ(b, expect) << "w = m";
            if (HasFailure()) return;
        }
    }
    for (int iter = 0; iter < 30; ++iter) {
        const std::uint64_t n = 41 + rng.below(250);
        Digits x, m;
        lehmerPair(rng, n, x, m);
        m[0] |= 1;
        SCOPED_TRACE("x " + hexOf(x) + " m " + hexOf(m));
        Digits w64(n, kJunk), w32(n, kJunk);
        int rc64, rc32;
        {
            TuningScope scope(gcdTuning{currentGcdTuning().lehmerGcdDigits, 2, 64});
            rc64 = mpInvMod(w64.data(), x.data(), m.data(), n);
        }
        {
            TuningScope scope(gcdTuning{currentGcdTuning().lehmerGcdDigits, 2, 32});
            rc32 = mpInvMod(w32.data(), x.data(), m.data(), n);
        }
        EXPECT_EQ(rc64, rc32);
        EXPECT_EQ(w64, w32);
        if (rc64 == 0 && sigLen(m) > 1) {
            Digits p(n, kJunk);
            mpMulMod(p.data(), x.data(), w64.data(), m.data(), n);
            EXPECT_EQ(p, one(n)) << "x·w = 1 mod m";
        }
        if (HasFailure()) return;
    }
}

}  // namespace
