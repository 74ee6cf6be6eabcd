// Integer square and cube roots: fixed values, perfect powers and their
// neighbours, the defining bounds on random operands, agreement with the
// plain Newton iteration from u, aliasing and leading zero digits.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "digits/tuning.h"
#include "support/ref_core.h"
#include "support/ref_roots.h"
#include "support/testutil.h"
#include "support/tuning_scope.h"

namespace {

using RootFn = void (*)(digit*, const digit*, std::uint64_t);

Digits rootOf(RootFn fn, const Digits& u) {
    Digits w(u.size(), 0xDEADBEEFu);
    fn(w.data(), u.data(), u.size());
    return w;
}

Digits product(const Digits& a, const Digits& b) {
    Digits w(a.size() + b.size());
    refMul(w.data(), a.data(), a.size(), b.data(), b.size());
    return w;
}

Digits power(const Digits& r, int k) {
    return k == 2 ? product(r, r) : product(product(r, r), r);
}

// Value comparison of arrays of any lengths: 1, 0, -1.
int cmpValue(const Digits& a, const Digits& b) {
    std::uint64_t n = std::max(a.size(), b.size());
    Digits x = padTo(a, n), y = padTo(b, n);
    return mpCmp(x.data(), y.data(), n);
}

Digits plusSmall(Digits a, digit d) {
    a.push_back(0);
    for (std::size_t i = 0; i < a.size() && d; ++i) {
        a[i] += d;
        d = a[i] < d ? 1 : 0;
    }
    return a;
}

Digits minusOne(Digits a) {
    for (auto& x : a)
        if (x-- != 0) break;
    return a;
}

// r^k <= u < (r+1)^k.
void expectRootBounds(const Digits& u, const Digits& r, int k) {
    EXPECT_LE(cmpValue(power(r, k), u), 0) << "root too large: " << hexOf(r);
    EXPECT_GT(cmpValue(power(plusSmall(r, 1), k), u), 0) << "root too small: " << hexOf(r);
}

struct RootRow {
    const char* what;
    RootFn fn;
    Digits u;
    const char* root;  // hexadecimal
};

TEST(FloorRoots, FixedValues) {
    const RootRow rows[] = {
        {"sqrt 0: returns u unchanged below 2", mpFloorSqrt, {0}, "0"},
        {"sqrt 1", mpFloorSqrt, {1}, "1"},
        {"sqrt 2: first value Newton must handle", mpFloorSqrt, {2}, "1"},
        {"sqrt 3: just below a square", mpFloorSqrt, {3}, "1"},
        {"sqrt 4: a square", mpFloorSqrt, {4}, "2"},
        {"sqrt 2^32-1: the top of one digit", mpFloorSqrt, {0xFFFFFFFFu}, "ffff"},
        {"sqrt 2^64-1: root fills a digit", mpFloorSqrt, {0xFFFFFFFFu, 0xFFFFFFFFu}, "ffffffff"},
        {"sqrt 2^64: root crosses a digit", mpFloorSqrt, {0, 0, 1}, "100000000"},
        {"cbrt 0", mpFloorCbrt, {0}, "0"},
        {"cbrt 1", mpFloorCbrt, {1}, "1"},
        {"cbrt 2: smallest Newton case", mpFloorCbrt, {2}, "1"},
        {"cbrt 7: just below a cube", mpFloorCbrt, {7}, "1"},
        {"cbrt 8: a cube", mpFloorCbrt, {8}, "2"},
        {"cbrt 2^31: 1290", mpFloorCbrt, {0x80000000u}, "50a"},
        {"cbrt 2^32-1: 1625", mpFloorCbrt, {0xFFFFFFFFu}, "659"},
        {"cbrt 2^96-1: root fills a digit", mpFloorCbrt, {~0u, ~0u, ~0u}, "ffffffff"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(hexOf(rootOf(row.fn, row.u)), row.root);
    }
}

TEST(FloorRoots, EmptyArrayIsUntouched) {
    digit w = 0x12345678u;
    const digit u = 99;
    mpFloorSqrt(&w, &u, 0);
    EXPECT_EQ(w, 0x12345678u);
    mpFloorCbrt(&w, &u, 0);
    EXPECT_EQ(w, 0x12345678u);
}

// Perfect powers k^p, their predecessors and (for squares) (k+1)^2 - 1:
// catches an iteration that stops one step early or late at the boundary.
TEST(FloorRoots, PerfectPowersAndNeighbours) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int k : {2, 3}) {
        RootFn fn = k == 2 ? mpFloorSqrt : mpFloorCbrt;
        for (std::uint64_t len = 1; len <= 24; ++len) {
            for (int rep = 0; rep < 6; ++rep) {
                Digits r = randomOperand(rng, len);
                if (sigLen(r) == 0) r[0] = 2;
                Digits u = power(r, k);
                SCOPED_TRACE("k=" + std::to_string(k) + " r=" + hexOf(r));
                EXPECT_TRUE(sameValue(rootOf(fn, u), r)) << "perfect power";
                EXPECT_TRUE(sameValue(rootOf(fn, minusOne(u)), minusOne(r))) << "one below";
                if (k == 2) {
                    Digits next = minusOne(power(plusSmall(r, 1), 2));
                    EXPECT_TRUE(sameValue(rootOf(fn, next), r)) << "(r+1)^2 - 1";
                }
            }
        }
    }
}

// The defining bounds on operands of 0 to 100 digits in every pattern.
TEST(FloorRoots, RandomBounds) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t len = 0; len <= 100; ++len) {
        for (int rep = 0; rep < 3; ++rep) {
            Digits u = randomOperand(rng, len);
            SCOPED_TRACE("u=" + hexOf(u));
            expectRootBounds(u, rootOf(mpFloorSqrt, u), 2);
            expectRootBounds(u, rootOf(mpFloorCbrt, u), 3);
        }
    }
}

// The iteration from 2^⌈b/k⌉ must end where the plain one from u ends.
TEST(FloorRoots, MatchNewtonFromU) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t len = 1; len <= 8; ++len) {
        for (int rep = 0; rep < 12; ++rep) {
            Digits u = randomOperand(rng, len);
            SCOPED_TRACE("u=" + hexOf(u));
            EXPECT_EQ(rootOf(mpFloorSqrt, u), rootOf(refFloorSqrt, u));
            EXPECT_EQ(rootOf(mpFloorCbrt, u), rootOf(refFloorCbrt, u));
        }
    }
}

// w = u in place, and high zero digits that change neither the root nor
// the significant length the iteration starts from.
TEST(FloorRoots, AliasingAndLeadingZeros) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (RootFn fn : {mpFloorSqrt, mpFloorCbrt}) {
        for (int rep = 0; rep < 40; ++rep) {
            Digits u = randomOperand(rng, 1 + rng.below(30));
            SCOPED_TRACE("u=" + hexOf(u));
            Digits expect = rootOf(fn, u);
            Digits inPlace = u;
            fn(inPlace.data(), inPlace.data(), inPlace.size());
            EXPECT_EQ(inPlace, expect) << "w = u";
            Digits padded = padTo(u, u.size() + 1 + rng.below(5));
            Digits root = rootOf(fn, padded);
            EXPECT_EQ(root, padTo(expect, padded.size())) << "leading zero digits";
        }
    }
}

// The start from the top half's root changes form at 64 bits (the exact
// 64-bit root), at 64k bits (the top 64 bits) and above (the recursion):
// every bit length around those seams, with random values, perfect powers
// r^k and r^k − 1 (where a start one too low would be caught), and the
// largest value of each length (all ones), must satisfy the bounds.
TEST(FloorRoots, EveryBitLengthAroundTheStartSeams) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    std::vector<std::uint64_t> lengths;
    for (std::uint64_t b = 1; b <= 200; ++b) lengths.push_back(b);
    for (std::uint64_t b : {255, 256, 257, 383, 384, 385, 1000, 3001, 6400}) lengths.push_back(b);
    for (std::uint64_t b : lengths) {
        const std::uint64_t len = (b + 31) / 32;
        Digits u = randomFull(rng, len), ones(len, 0xFFFFFFFFu);
        const digit topMask = b % 32 ? (digit{1} << (b % 32)) - 1 : 0xFFFFFFFFu;
        u[len - 1] = (u[len - 1] & topMask) | (digit{1} << ((b - 1) % 32));
        ones[len - 1] &= topMask;
        for (int k : {2, 3}) {
            RootFn fn = k == 2 ? mpFloorSqrt : mpFloorCbrt;
            SCOPED_TRACE("bits=" + std::to_string(b) + " k=" + std::to_string(k));
            const Digits r = rootOf(fn, u);
            expectRootBounds(u, r, k);
            expectRootBounds(ones, rootOf(fn, ones), k);
            // (r + 1)^k and one less, in arrays one digit longer than u.
            const Digits p = padTo(power(plusSmall(padTo(r, len), 1), k), len + 1);
            EXPECT_EQ(rootOf(fn, p), padTo(plusSmall(r, 1), len + 1)) << "perfect power";
            EXPECT_EQ(rootOf(fn, minusOne(p)), padTo(r, len + 1)) << "perfect power - 1";
        }
        if (HasFailure()) return;
    }
}

// The recursion on the top half decides each level's last bit by the sign of
// the remainder: perfect powers and their neighbours k^p − 1, k^p + 1 and
// (for squares) (k+1)^2 − 1, with roots of hundreds to a thousand digits,
// catch a step back that is missed, taken twice or taken with a wrong term.
TEST(FloorRoots, LargePerfectPowersAndNeighbours) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int k : {2, 3}) {
        RootFn fn = k == 2 ? mpFloorSqrt : mpFloorCbrt;
        for (std::uint64_t len : {97, 255, 512, 1000}) {
            for (int rep = 0; rep < 2; ++rep) {
                Digits r = randomOperand(rng, len);
                if (sigLen(r) == 0) r[0] = 5;
                const Digits u = power(r, k);
                SCOPED_TRACE("k=" + std::to_string(k) + " len=" + std::to_string(len) +
                             " rep=" + std::to_string(rep));
                EXPECT_TRUE(sameValue(rootOf(fn, u), r)) << "perfect power";
                EXPECT_TRUE(sameValue(rootOf(fn, minusOne(u)), minusOne(r))) << "one below";
                EXPECT_TRUE(sameValue(rootOf(fn, plusSmall(u, 1)), r)) << "one above";
                if (k == 2) {
                    Digits next = minusOne(power(plusSmall(r, 1), 2));
                    EXPECT_TRUE(sameValue(rootOf(fn, next), r)) << "(r+1)^2 - 1";
                }
            }
        }
    }
}

// Every bit length from 1 to 300, where the split point s, the root's
// length R and the 64-bit base case change together: random values, 2^b − 1,
// 2^(b−1) and 2^(b−1) + 1 against the plain Newton iteration from u.
TEST(FloorRoots, EveryBitLengthMatchesNewtonFromU) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t b = 1; b <= 300; ++b) {
        const std::uint64_t len = (b + 31) / 32;
        const unsigned top = static_cast<unsigned>((b - 1) % 32);
        Digits rnd = randomFull(rng, len), ones(len, 0xFFFFFFFFu), pow2(len, 0);
        const digit topMask = top == 31 ? 0xFFFFFFFFu : (digit{2} << top) - 1;
        rnd[len - 1] = (rnd[len - 1] & topMask) | (digit{1} << top);
        ones[len - 1] &= topMask;
        pow2[len - 1] = digit{1} << top;
        Digits pow2plus = pow2;
        pow2plus[0] |= 1;
        for (const Digits& u : {rnd, ones, pow2, pow2plus}) {
            SCOPED_TRACE("bits=" + std::to_string(b) + " u=" + hexOf(u));
            EXPECT_EQ(rootOf(mpFloorSqrt, u), rootOf(refFloorSqrt, u));
            EXPECT_EQ(rootOf(mpFloorCbrt, u), rootOf(refFloorCbrt, u));
        }
        if (HasFailure()) return;
    }
}

// Lowered product and division thresholds (0 keeps the defaults), so that
// the roots' inner products and divisions of a few dozen digits run through
// Karatsuba, Toom-3, the number-theoretic transform and Burnikel–Ziegler.
struct FastKernelsFrom {
    TuningScope scope;
    explicit FastKernelsFrom(std::uint64_t digits) {
        if (digits == 0) return;
        setMulTuning(mulTuning{digits, digits + 4, digits + 12, digits, digits + 4, digits + 12});
        setDivTuning(divTuning{digits});
    }
};

// The defining bounds on random operands of up to 300 digits, and
// perfect powers with their predecessors, with every inner kernel switched
// to its fast method at small sizes.
TEST(FloorRoots, BoundsWithLoweredKernelThresholds) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    struct Row {
        const char* what;
        std::uint64_t digits;
    } rows[] = {
        {"defaults: schoolbook and Algorithm D at these sizes", 0},
        {"Karatsuba and recursive division from 4 digits", 4},
        {"Toom-3 and the transform from a dozen digits", 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FastKernelsFrom lowered(row.digits);
        for (std::uint64_t len : {1, 3, 7, 16, 33, 64, 101, 170, 300}) {
            for (int rep = 0; rep < 2; ++rep) {
                Digits u = randomOperand(rng, len);
                SCOPED_TRACE("u=" + hexOf(u));
                expectRootBounds(u, rootOf(mpFloorSqrt, u), 2);
                expectRootBounds(u, rootOf(mpFloorCbrt, u), 3);
                Digits r = randomOperand(rng, 1 + len / 3);
                if (sigLen(r) == 0) r[0] = 3;
                for (int k : {2, 3}) {
                    RootFn fn = k == 2 ? mpFloorSqrt : mpFloorCbrt;
                    const Digits p = power(r, k);
                    EXPECT_TRUE(sameValue(rootOf(fn, p), r)) << "perfect power, k=" << k;
                    EXPECT_TRUE(sameValue(rootOf(fn, minusOne(p)), minusOne(r)))
                        << "one below, k=" << k;
                }
            }
        }
        if (HasFailure()) return;
    }
}

// The shapes that reach each correction of the recursion on whole digits,
// for roots of 1 to 150 digits and both kernels' lowered thresholds: a root
// whose low half is all ones (the quotient at its bound β^l, every level),
// all zeros (the top level's guard digit zero, so the remainder decides),
// and random; u = r^k, r^k − 1, r^k + 1 and (r + 1)^k − 1 (r² + 2r for
// squares). Each result must meet the defining bounds, match the plain
// Newton iteration where that is quick, and come out the same in place and
// with leading zero digits.
TEST(FloorRoots, CorrectionBranchesOnWholeDigits) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t lowered : {0, 4, 8}) {
        FastKernelsFrom kernels(lowered);
        for (std::uint64_t len : {1, 2, 3, 4, 5, 6, 7, 9, 12, 17, 31, 64, 150}) {
            for (int shape = 0; shape < 3; ++shape) {
                Digits r = randomFull(rng, len);
                for (std::uint64_t i = 0; i < len / 2; ++i) r[i] = shape == 0 ? 0xFFFFFFFFu : 0;
                if (shape == 2) r = randomOperand(rng, len);
                if (sigLen(r) == 0) r[0] = 7;
                for (int k : {2, 3}) {
                    RootFn fn = k == 2 ? mpFloorSqrt : mpFloorCbrt;
                    RootFn ref = k == 2 ? refFloorSqrt : refFloorCbrt;
                    const Digits p = power(r, k), next = minusOne(power(plusSmall(r, 1), k));
                    const Digits us[] = {p, minusOne(p), plusSmall(p, 1), next};
                    for (const Digits& u : us) {
                        SCOPED_TRACE("lowered=" + std::to_string(lowered) +
                                     " k=" + std::to_string(k) + " shape=" + std::to_string(shape) +
                                     " u=" + hexOf(u));
                        const Digits w = rootOf(fn, u);
                        expectRootBounds(u, w, k);
                        if (len <= 12) {
                            EXPECT_EQ(w, rootOf(ref, u)) << "reference";
                        }
                        Digits inPlace = u;
                        fn(inPlace.data(), inPlace.data(), inPlace.size());
                        EXPECT_EQ(inPlace, w) << "w = u";
                        const Digits padded = padTo(u, u.size() + 3);
                        EXPECT_EQ(rootOf(fn, padded), padTo(w, padded.size())) << "leading zeros";
                    }
                }
            }
            if (HasFailure()) return;
        }
    }
}

// 2^j for every j up to 700 and around larger digit boundaries: the shift
// into whole digits and the guard bits change with the parity of the bit
// length (and its residue mod 3 for cubes).
TEST(FloorRoots, PowersOfTwoOfEveryBitLength) {
    std::vector<std::uint64_t> js;
    for (std::uint64_t j = 0; j <= 700; ++j) js.push_back(j);
    for (std::uint64_t j = 6140; j <= 6150; ++j) js.push_back(j);
    for (std::uint64_t j : js) {
        Digits u(j / 32 + 1, 0);
        u[j / 32] = digit{1} << (j % 32);
        SCOPED_TRACE("j=" + std::to_string(j));
        Digits sq(u.size(), 0), cb(u.size(), 0);
        sq[j / 2 / 32] = digit{1} << (j / 2 % 32);
        expectRootBounds(u, rootOf(mpFloorCbrt, u), 3);
        if (j % 2 == 0) {
            EXPECT_EQ(rootOf(mpFloorSqrt, u), sq) << "even j: 2^(j/2)";
        } else {
            expectRootBounds(u, rootOf(mpFloorSqrt, u), 2);
        }
        if (j % 3 == 0) {
            cb[j / 3 / 32] = digit{1} << (j / 3 % 32);
            EXPECT_EQ(rootOf(mpFloorCbrt, u), cb) << "j = 3i: 2^(j/3)";
        }
        if (HasFailure()) return;
    }
}

// Square roots long enough that the approximate top quotient splits in
// halves (quotients from 1024 digits) over mpDivMod's recursion: random
// roots r with u = r², r² − 1, r² + 1, r² + 2r and random u must meet the
// defining bounds and match the exact top quotient (approxDigits far above).
TEST(FloorRoots, LongApproximateTopQuotient) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    rootTuning exact = defaultRootTuning();
    exact.approxDigits = std::uint64_t{1} << 40;
    {
        const std::uint64_t len = 2100;  // the top quotient: 1050 digits
        const Digits r = randomFull(rng, len);
        const Digits p = power(r, 2);
        const Digits us[] = {p, minusOne(p), plusSmall(p, 1), minusOne(power(plusSmall(r, 1), 2)),
                             randomOperand(rng, 2 * len + 1)};
        for (const Digits& u : us) {
            SCOPED_TRACE("len=" + std::to_string(len) + " u=" + hexOf(u).substr(0, 40));
            const Digits w = rootOf(mpFloorSqrt, u);
            expectRootBounds(u, w, 2);
            TuningScope scope(exact);
            EXPECT_EQ(rootOf(mpFloorSqrt, u), w) << "exact top quotient";
        }
    }
}

}  // namespace

// The roots' own tuning (rootTuning) crossed: the short division of their
// own at every level (threshold far above), mpDivMod at every level
// (threshold 2), and the default, each on 64-bit limbs (the limb splits,
// the two-limb and one-limb base cases in registers) and on 32-bit digits;
// the square root's approximate top quotient lowered to 4 and 9 digits over
// either division (the perfect squares and their neighbours take its exact
// fall-back, their root's low digit being 0 or β − 1).
// Random operands, perfect powers r^k with their neighbours r^k − 1,
// r^k + 1, (r + 1)^k − 1 (r² + 2r for squares), powers of two and all ones
// must meet the defining bounds, match the plain Newton iteration where it
// is quick, and give the same root on every setting.
TEST(FloorRoots, RootTuningCrossed) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    struct Setting {
        const char* what;
        rootTuning t;
    };
    const std::uint64_t kShort = defaultRootTuning().shortDivDigits;
    const Setting settings[] = {
        {"defaults", defaultRootTuning()},
        {"own short division at every level, limbs", rootTuning{1u << 30, 64}},
        {"mpDivMod at every level, limbs", rootTuning{2, 64}},
        {"own short division at every level, digits", rootTuning{1u << 30, 32}},
        {"mpDivMod at every level, digits", rootTuning{2, 32}},
        {"short division below 12 digits, digits", rootTuning{12, 32}},
        {"short division below 12 digits, limbs", rootTuning{12, 64}},
        {"approximate top quotient from 4 digits, limbs", rootTuning{kShort, 64, 4}},
        {"approximate top quotient from 4 digits, digits", rootTuning{kShort, 32, 4}},
        {"approximate top quotient from 4 digits, mpDivMod, limbs", rootTuning{2, 64, 4}},
        {"approximate top quotient from 4 digits, mpDivMod, digits", rootTuning{2, 32, 4}},
        {"approximate top quotient from 9 digits, short below 12", rootTuning{12, 64, 9}},
        {"approximate top quotient from 4 to 60 digits", rootTuning{kShort, 64, 4, 60}},
    };
    for (std::uint64_t len : {3, 4, 5, 6, 8, 11, 16, 23, 40, 64, 97, 130, 260, 420, 1100}) {
        std::vector<Digits> us;
        for (int k : {2, 3}) {
            Digits r = randomOperand(rng, (len + k - 1) / k);
            if (sigLen(r) == 0) r[0] = 9;
            const Digits p = power(r, k);
            us.push_back(p);
            us.push_back(minusOne(p));
            us.push_back(plusSmall(p, 1));
            us.push_back(minusOne(power(plusSmall(r, 1), k)));
        }
        us.push_back(randomOperand(rng, len));
        us.push_back(randomFull(rng, len));
        us.push_back(Digits(len, 0xFFFFFFFFu));
        Digits pow2(len, 0);
        pow2[len - 1] = digit{1} << rng.below(32);
        us.push_back(pow2);
        for (const Digits& u : us) {
            for (int k : {2, 3}) {
                RootFn fn = k == 2 ? mpFloorSqrt : mpFloorCbrt;
                SCOPED_TRACE("len=" + std::to_string(len) + " k=" + std::to_string(k) +
                             " u=" + hexOf(u));
                Digits first;
                for (const Setting& s : settings) {
                    SCOPED_TRACE(s.what);
                    TuningScope scope(s.t);
                    const Digits w = rootOf(fn, u);
                    if (first.empty()) {
                        first = w;
                        expectRootBounds(u, w, k);
                        if (len <= 16) {
                            EXPECT_EQ(w, rootOf(k == 2 ? refFloorSqrt : refFloorCbrt, u));
                        }
                    } else {
                        EXPECT_EQ(w, first);
                    }
                }
            }
            if (HasFailure()) return;
        }
    }
}
