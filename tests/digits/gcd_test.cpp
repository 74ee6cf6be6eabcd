// The half-gcd reduction of mpGcd: thresholds lowered so that small operands
// run through every level of the recursion, checked against Euclid's
// remainders (the reference) and against the Lehmer-only gcd on operands too
// long for the reference.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "digits/tuning.h"
#include "support/ref_core.h"
#include "support/ref_div.h"
#include "support/testutil.h"
#include "support/tuning_scope.h"

namespace {

constexpr digit kJunk = 0xDEADBEEFu;

// The tuning in use with the half-gcd from halfGcdDigits on and Lehmer's
// steps on limbBits, for a TuningScope.
gcdTuning halfGcdFrom(std::uint64_t halfGcdDigits, unsigned limbBits = 64) {
    gcdTuning t = currentGcdTuning();
    t.halfGcdDigits = halfGcdDigits;
    t.limbBits = limbBits;
    return t;
}

constexpr std::uint64_t kOff = std::uint64_t{1} << 40;  // no operand reaches it

Digits gcdOf(const Digits& x, const Digits& y) {
    Digits w(x.size(), kJunk);
    mpGcd(w.data(), x.data(), y.data(), x.size());
    return w;
}

Digits refGcdOf(const Digits& x, const Digits& y) {
    Digits w(x.size());
    refGcd(w.data(), x.data(), y.data(), x.size());
    return w;
}

Digits product(const Digits& u, const Digits& v) {
    Digits w(u.size() + v.size());
    refMul(w.data(), u.data(), u.size(), v.data(), v.size());
    return w;
}

// Operand pairs that stress the reduction: a large common factor (the gcd
// ends inside the recursion), nearly equal values (no step possible at the
// top), one much shorter than the other, consecutive Fibonacci numbers
// (quotients all 1, the longest sequence), carry-breaking patterns.
void hardPair(TestRng& rng, std::uint64_t n, Digits& x, Digits& y) {
    x = randomOperand(rng, n);
    y = randomOperand(rng, n);
    switch (rng.below(7)) {
        case 0: {
            const std::uint64_t k = 1 + rng.below(n);
            const Digits f = randomFull(rng, k);
            x = padTo(product(padTo(randomFull(rng, n), n - k + 1), f), n);
            y = padTo(product(padTo(randomFull(rng, n), n - k + 1), f), n);
            break;
        }
        case 1:
            y = x;
            y[rng.below(n)] ^= static_cast<digit>(1 + rng.below(0xFFFF));
            break;
        case 2:
            y = padTo(randomFull(rng, 1 + rng.below(n)), n);
            break;
        case 3: {
            Digits a = padTo(Digits{0}, n), b = padTo(Digits{1}, n);
            const std::uint64_t steps = 46 * n - rng.below(10);
            for (std::uint64_t i = 0; i < steps; ++i) {
                Digits t(n);
                if (mpAdd(t.data(), a.data(), b.data(), n)) break;
                a = std::move(b);
                b = std::move(t);
            }
            x = a;
            y = b;
            break;
        }
        case 4:
            x = randomFull(rng, n);
            y = randomFull(rng, n);
            break;
        default:
            break;
    }
    if (rng.below(2)) std::swap(x, y);
}

// Every level of the recursion (thresholds down to the smallest) gives
// Euclid's gcd, with both widths of the Lehmer steps and every aliasing.
TEST(HalfGcdTest, MatchesReferenceAcrossThresholds) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t threshold : {8u, 9u, 13u, 24u, 40u}) {
        for (unsigned bits : {64u, 32u}) {
            TuningScope scope(halfGcdFrom(threshold, bits));
            SCOPED_TRACE("threshold " + std::to_string(threshold) + " bits " +
                         std::to_string(bits));
            for (int iter = 0; iter < 120; ++iter) {
                const std::uint64_t n = 1 + rng.below(iter < 80 ? 3 * threshold : 160);
                Digits x, y;
                hardPair(rng, n, x, y);
                SCOPED_TRACE("x " + hexOf(x) + " y " + hexOf(y));
                const Digits g = gcdOf(x, y), want = refGcdOf(x, y);
                EXPECT_EQ(g, want);
                Digits a = x;
                mpGcd(a.data(), a.data(), y.data(), n);
                EXPECT_EQ(a, want) << "w = x";
                Digits b = y;
                mpGcd(b.data(), x.data(), b.data(), n);
                EXPECT_EQ(b, want) << "w = y";
                if (HasFailure()) return;
            }
        }
    }
}

// Long operands with leading zero digits: the half-gcd agrees with the
// Lehmer-only gcd, and the gcd divides both with coprime cofactors when the
// common factor is known.
TEST(HalfGcdTest, LongOperandsAgreeWithLehmer) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 12; ++iter) {
        const std::uint64_t sig = 200 + rng.below(1800), n = sig + rng.below(3);
        Digits x, y;
        hardPair(rng, sig, x, y);
        x = padTo(x, n);
        y = padTo(y, n);
        Digits lehmer, fast, fast32;
        {
            TuningScope scope(halfGcdFrom(kOff));
            lehmer = gcdOf(x, y);
        }
        {
            TuningScope scope(halfGcdFrom(8 + rng.below(60)));
            fast = gcdOf(x, y);
        }
        {
            TuningScope scope(halfGcdFrom(8 + rng.below(60), 32));
            fast32 = gcdOf(x, y);
        }
        fast = gcdOf(x, y);
        EXPECT_EQ(fast, lehmer) << "default threshold, size " << sig;
        EXPECT_EQ(fast32, lehmer) << "32-bit steps, size " << sig;
        if (HasFailure()) return;
    }
}

// Operands of 300 to 3000 digits across the default thresholds and lowered
// ones, with powers of two among the shapes (x = 2^i·a, y = 2^j·b): g
// divides both, x/g and y/g are coprime (by the Lehmer-only gcd), and every
// tuning gives the same g. The divisions are checked by the schoolbook
// product.
TEST(HalfGcdTest, LongOperandsDivideWithCoprimeCofactors) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 10; ++iter) {
        const std::uint64_t n = 300 + rng.below(2700);
        Digits x, y;
        if (iter % 3 == 0) {
            // A common power of two and a common odd factor.
            const std::uint64_t k = 1 + rng.below(n / 2);
            Digits f = randomFull(rng, k);
            f[0] |= 1;
            x = padTo(product(randomFull(rng, n - k - 2), f), n);
            y = padTo(product(randomFull(rng, n - k - 2), f), n);
            mpShl(x.data(), x.data(), rng.below(60), n);
            mpShl(y.data(), y.data(), rng.below(60), n);
        } else {
            hardPair(rng, n, x, y);
        }
        SCOPED_TRACE(std::to_string(n) + " digits, iteration " + std::to_string(iter));
        const Digits g = gcdOf(x, y);
        {
            TuningScope scope(halfGcdFrom(40 + rng.below(300)));
            EXPECT_EQ(gcdOf(x, y), g) << "lowered";
        }
        if (sigLen(g) == 0) {
            EXPECT_EQ(sigLen(x) + sigLen(y), 0u);
            continue;
        }
        Digits cx(n), cy(n);
        for (auto [v, c] : {std::pair{&x, &cx}, std::pair{&y, &cy}}) {
            Digits r(n), back(2 * n);
            mpDivMod(c->data(), r.data(), v->data(), n, g.data(), n);
            EXPECT_EQ(sigLen(r), 0u) << "g divides";
            refMul(back.data(), c->data(), n, g.data(), n);
            EXPECT_TRUE(sameValue(back, *v)) << "quotient·g";
        }
        TuningScope scope(halfGcdFrom(kOff));
        EXPECT_TRUE(sameValue(gcdOf(cx, cy), {1})) << "coprime cofactors";
        if (HasFailure()) return;
    }
}

// A known gcd: x = g·a, y = g·b with a, b coprime (consecutive integers),
// and the edge values gcd(x, 0) = x, gcd(x, x) = x on long operands.
TEST(HalfGcdTest, KnownAnswers) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    TuningScope scope(halfGcdFrom(8));
    for (std::uint64_t k : {1u, 50u, 300u, 599u}) {
        const std::uint64_t n = 600;
        const Digits g = randomFull(rng, k);
        Digits a = randomFull(rng, n - k), b(n - k);
        mpAdd(b.data(), a.data(), padTo(Digits{1}, n - k).data(), n - k);
        if (b[n - k - 1] == 0) continue;
        const Digits x = padTo(product(a, g), n), y = padTo(product(b, g), n);
        EXPECT_EQ(gcdOf(x, y), padTo(g, n)) << "k " << k;
        EXPECT_EQ(gcdOf(y, x), padTo(g, n)) << "k " << k;
    }
    const Digits x = randomFull(rng, 500), zero(500);
    EXPECT_EQ(gcdOf(x, zero), x);
    EXPECT_EQ(gcdOf(zero, x), x);
    EXPECT_EQ(gcdOf(x, x), x);
    Digits ones(500, 0xFFFFFFFFu), pow(500);
    pow[499] = 0x80000000u;
    EXPECT_EQ(gcdOf(ones, pow), padTo(Digits{1}, 500));
}

}  // namespace
