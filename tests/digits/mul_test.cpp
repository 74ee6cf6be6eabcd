// Products of digit arrays against the half-digit reference.
#include <gtest/gtest.h>

#include <string>

#include "digits/mulinternal.h"
#include "digits/tuning.h"
#include "support/ref_core.h"
#include "support/testutil.h"
#include "support/tuning_scope.h"

namespace {

constexpr digit kMax = 0xFFFFFFFFu;

TEST(Mul, Table) {
    struct Row {
        const char* what;
        Digits u, v, w;
    } rows[] = {
        {"largest digits", {kMax}, {kMax}, {1, kMax - 1}},
        {"zero operand", {0, 0}, {5, 7}, {0, 0, 0, 0}},
        {"both zero", {0}, {0}, {0, 0}},
        {"(2^64-1)^2", {kMax, kMax}, {kMax, kMax}, {1, 0, kMax - 1, kMax}},
        {"padding digits", {3, 0, 0}, {0, 2, 0}, {0, 6, 0, 0, 0, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        std::uint64_t n = r.u.size();
        Digits w(2 * n, 0xDEADBEEFu);  // stale contents must all be overwritten
        mpMul(w.data(), r.u.data(), r.v.data(), n);
        EXPECT_EQ(w, r.w);
    }
    mpMul(nullptr, nullptr, nullptr, 0);
}

// (2^x - 1)(2^y - 1) = 2^(x+y) - 2^x - 2^y + 1: closed forms break carries.
TEST(Mul, MersenneClosedForm) {
    for (std::uint64_t x : {1, 31, 32, 33, 64, 95, 200}) {
        for (std::uint64_t y : {1, 32, 63, 64, 65, 300}) {
            SCOPED_TRACE("x " + std::to_string(x) + " y " + std::to_string(y));
            std::uint64_t n = (std::max(x, y) + 31) / 32;
            Digits a(n), b(n);
            for (std::uint64_t i = 0; i < x; ++i) a[i / 32] |= digit{1} << (i % 32);
            for (std::uint64_t i = 0; i < y; ++i) b[i / 32] |= digit{1} << (i % 32);
            Digits w(2 * n), expect(2 * n + 1), t(2 * n + 1);
            mpMul(w.data(), a.data(), b.data(), n);
            auto pow2 = [&](std::uint64_t k) {
                Digits p(2 * n + 1);
                p[k / 32] = digit{1} << (k % 32);
                return p;
            };
            Digits one = pow2(0);
            expect = pow2(x + y);
            mpAdd(expect.data(), expect.data(), one.data(), expect.size());
            t = pow2(x);
            mpSub(expect.data(), expect.data(), t.data(), expect.size());
            t = pow2(y);
            mpSub(expect.data(), expect.data(), t.data(), expect.size());
            expect.pop_back();
            EXPECT_EQ(w, expect);
        }
    }
}

TEST(Mul, RandomAgainstReference) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 600; ++iter) {
        std::uint64_t n = rng.below(iter < 500 ? 24 : 200) + 1;
        Digits u = randomOperand(rng, n), v = randomOperand(rng, n);
        Digits w(2 * n), ref(2 * n);
        mpMul(w.data(), u.data(), v.data(), n);
        refMul(ref.data(), u.data(), n, v.data(), n);
        ASSERT_EQ(w, ref) << "n " << n;
        mpMul(w.data(), v.data(), u.data(), n);  // commutes
        ASSERT_EQ(w, ref);
    }
}

TEST(Mul, UnbalancedAgainstReference) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 300; ++iter) {
        std::uint64_t un = rng.below(80) + 1, vn = rng.below(8) + 1;
        if (iter % 2) std::swap(un, vn);
        Digits u = randomOperand(rng, un), v = randomOperand(rng, vn);
        Digits w(un + vn), ref(un + vn);
        mpMulUnbalanced(w.data(), u.data(), un, v.data(), vn);
        refMul(ref.data(), u.data(), un, v.data(), vn);
        ASSERT_EQ(w, ref) << un << "x" << vn;
    }
}

TEST(Mul, ReferenceDigitProduct) {
    // The reference itself: the middle sum's carry into bit 16 of hi.
    digit hi, lo;
    refMulDigit(kMax, kMax, &hi, &lo);
    EXPECT_EQ(hi, kMax - 1);
    EXPECT_EQ(lo, 1u);
    refMulDigit(0x0001FFFFu, 0xFFFF0001u, &hi, &lo);
    EXPECT_EQ((ddigit{hi} << 32 | lo), ddigit{0x0001FFFFu} * 0xFFFF0001u);
}

// ---- The fast methods: Karatsuba, Toom-3, the transform, unbalanced pieces ---

constexpr std::uint64_t kNever = ~std::uint64_t{0};

struct MethodRow {
    const char* what;
    mulTuning t;
};

// Thresholds lowered so that operands of a few dozen digits go through each
// method's recursion and its hand-over to the next method.
const MethodRow kMethods[] = {
    // Karatsuba down to 4 digits: odd halves, the sign of the middle term.
    {"karatsuba", {4, kNever, kNever, 4, kNever, kNever, kNever, kNever, kNever, kNever}},
    // Karatsuba above 6 digits: limb schoolbook on odd lengths below it.
    {"karatsuba over schoolbook",
     {7, kNever, kNever, 7, kNever, kNever, kNever, kNever, kNever, kNever}},
    // Toom-3 from 9 digits over Karatsuba: interpolation and short top parts.
    {"toom-3", {4, 9, kNever, 4, 9, kNever, kNever, kNever, kNever, kNever}},
    // Toom-3 straight over the schoolbook.
    {"toom-3 alone", {4, 4, kNever, 4, 4, kNever, kNever, kNever, kNever, kNever}},
    // Toom-4 from 16 digits over Toom-3 and Karatsuba.
    {"toom-4", {4, 9, kNever, 4, 9, kNever, 16, kNever, kNever, 16}},
    // Toom-4 straight over the schoolbook (Toom-3 where its pieces cannot be
    // formed).
    {"toom-4 alone", {4, kNever, kNever, 4, kNever, kNever, 4, kNever, kNever, 4}},
    // The unbalanced Toom methods and pieces of twice the shorter factor.
    {"unbalanced toom", {4, 9, kNever, 4, 9, kNever, 16, 6, 10, 16}},
    // The unbalanced Toom methods alone over the schoolbook.
    {"unbalanced toom alone", {4, kNever, kNever, 4, kNever, kNever, kNever, 4, 4, kNever}},
    // Toom-6 from 36 digits over Toom-4, Toom-3 and Karatsuba: the two's
    // complement interpolation, short top pieces.
    {"toom-6", {4, 9, kNever, 4, 9, kNever, 16, kNever, kNever, 16, 36, 36}},
    // Toom-6 straight over the schoolbook (Karatsuba where its pieces
    // cannot be formed).
    {"toom-6 alone", {4, kNever, kNever, 4, kNever, kNever, kNever, kNever, kNever, kNever, 6, 6}},
    // The transform from 20 digits: Garner's carries, odd digit counts.
    {"transform", {4, 9, 20, 4, 9, 20, kNever, kNever, kNever, kNever}},
    // The transform everywhere: lengths of 2 limbs upwards.
    {"transform alone", {4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
    // The whole ladder up to the transform from 80 digits.
    {"ladder", {4, 9, 80, 4, 9, 80, 20, 8, 14, 20, 40, 40}},
    // The measured thresholds.
    {"defaults", defaultMulTuning()},
};

TEST(MulMethods, RandomAgainstReference) {
    TuningScope scope;
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (const MethodRow& row : kMethods) {
        SCOPED_TRACE(row.what);
        setMulTuning(row.t);
        for (int iter = 0; iter < 160; ++iter) {
            const std::uint64_t n = rng.below(iter < 120 ? 70 : 260) + 1;
            const Digits u = randomOperand(rng, n), v = randomOperand(rng, n);
            Digits w(2 * n, 0xDEADBEEFu), ref(2 * n);
            mpMul(w.data(), u.data(), v.data(), n);
            refMul(ref.data(), u.data(), n, v.data(), n);
            ASSERT_EQ(w, ref) << "n " << n << " u " << hexOf(u) << " v " << hexOf(v);
        }
    }
}

// Every shape of unbalanced product: pieces of the shorter length, Karatsuba
// and Toom-3 with short top parts, the transform with unequal factors.
TEST(MulMethods, UnbalancedAgainstReference) {
    TuningScope scope;
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (const MethodRow& row : kMethods) {
        SCOPED_TRACE(row.what);
        setMulTuning(row.t);
        for (int iter = 0; iter < 160; ++iter) {
            std::uint64_t un = rng.below(300) + 1, vn = rng.below(iter % 3 ? un : 60) + 1;
            if (iter % 2) std::swap(un, vn);
            const Digits u = randomOperand(rng, un), v = randomOperand(rng, vn);
            Digits w(un + vn, 0xDEADBEEFu), ref(un + vn);
            mpMulUnbalanced(w.data(), u.data(), un, v.data(), vn);
            refMul(ref.data(), u.data(), un, v.data(), vn);
            ASSERT_EQ(w, ref) << un << "x" << vn;
        }
    }
}

// Squares through every method against the reference product of x with a
// copy of itself, and mpMul on the same array twice.
TEST(MulMethods, SquareAgainstReference) {
    TuningScope scope;
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (const MethodRow& row : kMethods) {
        SCOPED_TRACE(row.what);
        setMulTuning(row.t);
        for (int iter = 0; iter < 120; ++iter) {
            const std::uint64_t n = rng.below(iter < 90 ? 70 : 260) + 1;
            const Digits x = randomOperand(rng, n);
            Digits w(2 * n, 0xDEADBEEFu), aliased(2 * n, 0xDEADBEEFu), ref(2 * n);
            mpSqr(w.data(), x.data(), n);
            mpMul(aliased.data(), x.data(), x.data(), n);
            refMul(ref.data(), x.data(), n, x.data(), n);
            ASSERT_EQ(w, ref) << "n " << n << " x " << hexOf(x);
            ASSERT_EQ(aliased, ref) << "n " << n;
        }
    }
}

// 2^b - 1 in n digits.
Digits onesBits(std::uint64_t b, std::uint64_t n) {
    Digits a(n);
    for (std::uint64_t i = 0; i < b / 32; ++i) a[i] = kMax;
    if (b % 32) a[b / 32] = (digit{1} << (b % 32)) - 1;
    return a;
}

// (2^x - 1)(2^y - 1) = 2^(x+y) - 2^x - 2^y + 1 at the transform's sizes (up to
// 10^5 digits): all-ones limbs drive each convolution coefficient near its
// bound, and the exact value is cheap to build.
TEST(MulMethods, ClosedFormAtLargeSizes) {
    struct Row {
        const char* what;
        std::uint64_t x, y;
    } rows[] = {
        {"balanced, 10^5 digits", 3200000, 3200000},
        {"odd bit counts", 3200000 - 33, 1600000 + 5},
        {"unbalanced pieces", 960000 + 17, 96000 - 1},
        {"Toom-3 sizes", 9000, 8500},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::uint64_t n = (std::max(r.x, r.y) + 31) / 32;
        const std::uint64_t xn = (r.x + 31) / 32, yn = (r.y + 31) / 32;
        const Digits a = onesBits(r.x, xn), b = onesBits(r.y, yn);
        // expect = 2^(x+y) + 1 - 2^x - 2^y over xn + yn digits.
        Digits expect(xn + yn + 1), t(xn + yn + 1);
        expect[(r.x + r.y) / 32] = digit{1} << ((r.x + r.y) % 32);
        expect[0] += 1;
        t[r.x / 32] = digit{1} << (r.x % 32);
        mpSub(expect.data(), expect.data(), t.data(), expect.size());
        t[r.x / 32] = 0;
        t[r.y / 32] = digit{1} << (r.y % 32);
        mpSub(expect.data(), expect.data(), t.data(), expect.size());
        expect.pop_back();
        Digits w(xn + yn, 0xDEADBEEFu);
        mpMulUnbalanced(w.data(), a.data(), xn, b.data(), yn);
        ASSERT_EQ(w, expect);
        if (r.x == r.y) {
            Digits sq(2 * n, 0xDEADBEEFu);
            mpSqr(sq.data(), a.data(), n);
            ASSERT_EQ(sq, expect);
        }
    }
}

// At sizes past the reference's reach, the transform against Toom-3 and
// Karatsuba (thresholds raised), on random and patterned operands.
TEST(MulMethods, TransformAgainstToomAtLargeSizes) {
    TuningScope scope;
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    mulTuning noTransform = defaultMulTuning();
    noTransform.nttDigits = noTransform.sqrNttDigits = kNever;
    mulTuning transform = defaultMulTuning();
    transform.nttDigits = transform.sqrNttDigits = 500;
    for (std::uint64_t n : {1000, 2047, 4097, 6001}) {
        SCOPED_TRACE("n " + std::to_string(n));
        const Digits u = randomOperand(rng, n), v = randomFull(rng, n);
        Digits w(2 * n), ref(2 * n), sq(2 * n), sqRef(2 * n);
        setMulTuning(noTransform);
        mpMul(ref.data(), u.data(), v.data(), n);
        mpSqr(sqRef.data(), v.data(), n);
        setMulTuning(transform);
        mpMul(w.data(), u.data(), v.data(), n);
        mpSqr(sq.data(), v.data(), n);
        EXPECT_EQ(w, ref);
        EXPECT_EQ(sq, sqRef);
    }
}

// The transform at lengths on both sides of each 2^k and 3·2^k: convolutions
// of exactly 2^k - 1 .. 3·2^k + 1 limbs pick the radix-2 or the radix-3
// length and fill it to the last coefficient (the smallest root tables, the
// radix-3 twiddles, Garner's top carry); the lazy residues near 4p are driven
// by all-ones and random full operands. Products with odd digit counts and
// squares, against the reference.
TEST(MulMethods, TransformLengthBoundaries) {
    TuningScope scope;
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    mulTuning t = defaultMulTuning();
    t.nttDigits = t.sqrNttDigits = 4;
    setMulTuning(t);
    for (std::uint64_t k = 1; k <= 8; ++k) {
        const std::uint64_t p2 = std::uint64_t{1} << k, p3 = 3 * p2;
        for (std::uint64_t cn : {p2 - 1, p2, p2 + 1, p3 - 1, p3, p3 + 1}) {
            SCOPED_TRACE("coefficients " + std::to_string(cn));
            // ul + vl - 1 = cn limbs; v's top limb holds a single digit.
            const std::uint64_t ul = (cn + 1) / 2, vl = cn + 1 - ul;
            const std::uint64_t un = 2 * ul, vn = 2 * vl - 1;
            const Digits u = k % 2 ? randomFull(rng, un) : Digits(un, kMax);
            const Digits v = randomOperand(rng, vn);
            Digits w(un + vn, 0xDEADBEEFu), ref(un + vn);
            mpMulUnbalanced(w.data(), u.data(), un, v.data(), vn);
            refMul(ref.data(), u.data(), un, v.data(), vn);
            ASSERT_EQ(w, ref) << un << "x" << vn;
            if (cn % 2) {  // a square of ul limbs has 2·ul - 1 coefficients
                Digits sq(2 * un, 0xDEADBEEFu), sqRef(2 * un);
                mpSqr(sq.data(), u.data(), un);
                refMul(sqRef.data(), u.data(), un, u.data(), un);
                ASSERT_EQ(sq, sqRef) << "square of " << un;
            }
        }
    }
}

// Operands that drive the Toom evaluations to their extremes for pieces of
// k digits: all ones (every sum at its largest, maximal carries), ones in
// the odd pieces only (the values at -1 and -2 at their most negative), in
// the even pieces only (most positive), and random.
Digits toomPattern(TestRng& rng, std::uint64_t n, std::uint64_t k, int pattern) {
    if (pattern == 3) return randomOperand(rng, n);
    Digits a(n);
    for (std::uint64_t i = 0; i < n; ++i)
        a[i] = pattern == 0 || (i / k) % 2 == static_cast<std::uint64_t>(pattern % 2) ? kMax : 0;
    return a;
}

// Each Toom shape called directly at every length from its smallest (so
// every residue of the lengths modulo the piece counts, the short top
// pieces included), with the extreme operands, and its inner products
// recursing into Toom-3 and Karatsuba; a shape without a top piece is
// refused with w untouched.
TEST(MulMethods, ToomShapesAgainstReference) {
    TuningScope scope;
    setMulTuning({4, 9, kNever, 4, 9, kNever, 16, 6, 10, 16});
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    const std::pair<int, int> shapes[] = {{3, 2}, {4, 2}, {4, 3}, {4, 4}};
    for (auto [p, q] : shapes) {
        for (std::uint64_t un = p; un < 24 * static_cast<std::uint64_t>(p); ++un) {
            // The shorter factor about q/p of the longer, and a little off it.
            const std::uint64_t mid = (un * q + p - 1) / p;
            for (std::uint64_t vn : {mid - 2, mid - 1, mid, mid + 1, mid + 2}) {
                if (vn < 1 || vn > un) continue;
                const std::uint64_t ku = (un + p - 1) / p, kv = (vn + q - 1) / q;
                const std::uint64_t k = ku > kv ? ku : kv;
                for (int pattern = 0; pattern < 4; ++pattern) {
                    SCOPED_TRACE(std::to_string(p) + "/" + std::to_string(q) + " " +
                                 std::to_string(un) + "x" + std::to_string(vn) + " pattern " +
                                 std::to_string(pattern));
                    const Digits u = toomPattern(rng, un, k, pattern);
                    const Digits v = toomPattern(rng, vn, k, pattern == 1 ? 1 : 3 - pattern % 3);
                    Digits w(un + vn, 0xDEADBEEFu), ref(un + vn);
                    if (!mpMulToomPQ(w.data(), u.data(), un, p, v.data(), vn, q)) {
                        ASSERT_FALSE(un > (p - 1) * k && vn > (q - 1) * k);
                        ASSERT_EQ(w, Digits(un + vn, 0xDEADBEEFu));
                        continue;
                    }
                    refMul(ref.data(), u.data(), un, v.data(), vn);
                    ASSERT_EQ(w, ref);
                }
            }
        }
    }
}

// The Toom-4 square at every length, with the extreme operands.
TEST(MulMethods, Toom4SquareAgainstReference) {
    TuningScope scope;
    setMulTuning({4, 9, kNever, 4, 9, kNever, 16, 6, 10, 16});
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t n = 4; n < 120; ++n) {
        const std::uint64_t k = (n + 3) / 4;
        for (int pattern = 0; pattern < 4; ++pattern) {
            SCOPED_TRACE("n " + std::to_string(n) + " pattern " + std::to_string(pattern));
            const Digits x = toomPattern(rng, n, k, pattern);
            Digits w(2 * n, 0xDEADBEEFu), ref(2 * n);
            if (!mpSqrToom4(w.data(), x.data(), n)) {
                ASSERT_LE(n, 3 * k);
                continue;
            }
            refMul(ref.data(), x.data(), n, x.data(), n);
            ASSERT_EQ(w, ref);
        }
    }
}

// Toom-6 and its square called directly at every length from the smallest,
// with the extreme operands (the values at -1, -2, -4 and -½ at their most
// negative and positive), nearly balanced factors, inner products through
// Toom-4, Toom-3 and Karatsuba; a shape without a top piece is refused with
// w untouched.
TEST(MulMethods, Toom6AgainstReference) {
    TuningScope scope;
    setMulTuning({4, 9, kNever, 4, 9, kNever, 16, 6, 10, 16, 36, 36});
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t un = 6; un < 200; ++un) {
        for (std::uint64_t vn : {un, un - 1, un - 3, un - un / 8}) {
            if (vn < 6) continue;
            const std::uint64_t k = (un + 5) / 6;
            for (int pattern = 0; pattern < 4; ++pattern) {
                SCOPED_TRACE(std::to_string(un) + "x" + std::to_string(vn) + " pattern " +
                             std::to_string(pattern));
                const Digits u = toomPattern(rng, un, k, pattern);
                const Digits v = toomPattern(rng, vn, k, pattern == 1 ? 1 : 3 - pattern % 3);
                Digits w(un + vn, 0xDEADBEEFu), ref(un + vn);
                if (!mpMulToom6(w.data(), u.data(), un, v.data(), vn)) {
                    const std::uint64_t kv = (vn + 5) / 6, kk = k > kv ? k : kv;
                    ASSERT_FALSE(un > 5 * kk && vn > 5 * kk);
                    ASSERT_EQ(w, Digits(un + vn, 0xDEADBEEFu));
                    continue;
                }
                refMul(ref.data(), u.data(), un, v.data(), vn);
                ASSERT_EQ(w, ref);
                if (vn != un) continue;
                Digits sq(2 * un, 0xDEADBEEFu);
                ASSERT_TRUE(mpSqrToom6(sq.data(), u.data(), un));
                refMul(ref.data(), u.data(), un, u.data(), un);
                ASSERT_EQ(sq, ref);
            }
        }
    }
}

// The one-pass shifted additions and subtractions of the Toom steps against
// a shift followed by an addition, every shift, odd and even lengths, w
// being u, v or neither; the kernels of each set are compared by the
// portable: run of the tests.
TEST(MulMethods, ShiftedAddAndSubtract) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 3000; ++iter) {
        const std::uint64_t n = rng.below(40) + 1;
        const unsigned s = static_cast<unsigned>(rng.below(31)) + 1;
        const bool subtract = iter % 2;
        const Digits u = iter % 5 ? randomFull(rng, n) : Digits(n, kMax);
        const Digits v = iter % 7 ? randomFull(rng, n) : Digits(n, kMax);
        Digits shifted(n), ref(n);
        const digit out = mpShl(shifted.data(), v.data(), s, n);
        const digit c = subtract ? mpSub(ref.data(), u.data(), shifted.data(), n)
                                 : mpAdd(ref.data(), u.data(), shifted.data(), n);
        for (int alias = 0; alias < 3; ++alias) {
            SCOPED_TRACE("n " + std::to_string(n) + " s " + std::to_string(s) + " alias " +
                         std::to_string(alias));
            Digits uu = u, vv = v, ww(n);
            digit* w = alias == 1 ? uu.data() : alias == 2 ? vv.data() : ww.data();
            const digit r = subtract ? mpSubShifted(w, uu.data(), vv.data(), n, s)
                                     : mpAddShifted(w, uu.data(), vv.data(), n, s);
            ASSERT_EQ(Digits(w, w + n), ref);
            ASSERT_EQ(r, out + c);
        }
    }
}

// The selection by ratio through mpMulUnbalanced: every ratio class from
// 1:1 to 1:8 and the lengths at each boundary between methods (23/20, 7/5,
// 7/4, 5/2 and, for the pieces of twice the shorter factor, their rest
// around 5/2 again), random and all-ones operands.
TEST(MulMethods, UnbalancedRatioClasses) {
    TuningScope scope;
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    const mulTuning rows[] = {
        {4, 9, kNever, 4, 9, kNever, 16, 6, 10, 16},
        {4, 9, 120, 4, 9, 120, 16, 6, 10, 16},
        defaultMulTuning(),
    };
    for (const mulTuning& t : rows) {
        setMulTuning(t);
        for (std::uint64_t vn : {13, 40, 97, 230}) {
            std::vector<std::uint64_t> lengths;
            for (std::uint64_t r = 1; r <= 8; ++r) lengths.push_back(r * vn);
            const std::pair<std::uint64_t, std::uint64_t> bounds[] = {
                {23, 20}, {4, 3}, {7, 5}, {3, 2}, {7, 4}, {5, 2}, {9, 2}, {13, 2}};
            for (auto [a, b] : bounds) {
                const std::uint64_t at = (a * vn + b - 1) / b;
                for (std::uint64_t d : {at - 1, at, at + 1}) lengths.push_back(d);
            }
            for (std::uint64_t un : lengths) {
                for (int ones = 0; ones < 2; ++ones) {
                    SCOPED_TRACE(std::to_string(un) + "x" + std::to_string(vn) +
                                 (ones ? " all ones" : ""));
                    const Digits u = ones ? Digits(un, kMax) : randomOperand(rng, un);
                    const Digits v = ones ? Digits(vn, kMax) : randomOperand(rng, vn);
                    Digits w(un + vn, 0xDEADBEEFu), ref(un + vn);
                    mpMulUnbalanced(w.data(), u.data(), un, v.data(), vn);
                    refMul(ref.data(), u.data(), un, v.data(), vn);
                    ASSERT_EQ(w, ref);
                    mpMulUnbalanced(w.data(), v.data(), vn, u.data(), un);
                    ASSERT_EQ(w, ref);
                }
            }
        }
    }
}

// ---- The cyclic product: u·v mod (2^(32·wn) - 1) ------------------------------

// a (any length) mod 2^(32·wn) - 1 by folding wn-digit pieces with the carry
// out of the top wrapped to the bottom, then the all-ones form of zero
// written as zeros: written digit by digit, apart from the library.
Digits refFoldMersenne(const Digits& a, std::uint64_t wn) {
    Digits r(wn, 0);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < a.size(); i += wn) {
        for (std::uint64_t j = 0; j < wn; ++j) {
            carry += std::uint64_t{r[j]} + (i + j < a.size() ? a[i + j] : 0);
            r[j] = static_cast<digit>(carry);
            carry >>= 32;
        }
    }
    while (carry) {
        for (std::uint64_t j = 0; j < wn && carry; ++j) {
            carry += r[j];
            r[j] = static_cast<digit>(carry);
            carry >>= 32;
        }
    }
    bool ones = true;
    for (digit d : r) ones = ones && d == kMax;
    if (ones) r.assign(wn, 0);
    return r;
}

Digits refCyclic(const Digits& u, const Digits& v, std::uint64_t wn) {
    Digits w(u.size() + v.size());
    refMul(w.data(), u.data(), u.size(), v.data(), v.size());
    return refFoldMersenne(w, wn);
}

// The supported lengths: even, 2^k or 3·2^k limbs of two digits (k >= 1),
// and the least such at or above the request.
TEST(MulCyclic, SupportedLengths) {
    const std::pair<std::uint64_t, std::uint64_t> rows[] = {
        {1, 4},     {4, 4},       {5, 8},        {8, 8},         {9, 12},        {12, 12},
        {13, 16},   {17, 24},     {25, 32},      {33, 48},       {49, 64},       {97, 128},
        {129, 192}, {6145, 8192}, {8193, 12288}, {12289, 16384}, {24577, 32768}, {32769, 49152}};
    for (auto [d, wn] : rows) EXPECT_EQ(mpCyclicDigits(d), wn) << d;
}

// Random operands in the carry-breaking patterns against the folded
// reference product, with operands shorter than, equal to and longer than
// wn (folded first), and the same array as both factors (the square).
TEST(MulCyclic, RandomAgainstReference) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t wn : {4, 8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 384}) {
        SCOPED_TRACE("wn " + std::to_string(wn));
        for (int iter = 0; iter < 24; ++iter) {
            const std::uint64_t un = rng.below(iter < 8 ? wn : 3 * wn) + 1;
            const std::uint64_t vn = iter % 4 == 0 ? wn : rng.below(iter < 8 ? wn : 3 * wn) + 1;
            const Digits u = randomOperand(rng, un), v = randomOperand(rng, vn);
            Digits w(wn, 0xDEADBEEFu);
            mpMulCyclic(w.data(), wn, u.data(), un, v.data(), vn);
            ASSERT_EQ(w, refCyclic(u, v, wn)) << un << "x" << vn;
            mpMulCyclic(w.data(), wn, u.data(), un, u.data(), un);
            ASSERT_EQ(w, refCyclic(u, u, wn)) << "square of " << un;
        }
    }
}

// Values at the modulus: M = 2^(32·wn) - 1 itself (a zero, also as a factor
// and as the normalised result), M - 1 = -1 (its square is 1), powers of two
// (a rotation), M + 1 folded from a longer operand (a one), products that
// land exactly on M before normalisation ((2^a)(2^b) with a + b wrapping,
// and 3·(M/3)), empty and zero factors.
TEST(MulCyclic, Boundaries) {
    for (std::uint64_t wn : {4, 12, 16, 96}) {
        SCOPED_TRACE("wn " + std::to_string(wn));
        const Digits ones(wn, kMax), zero(wn, 0);
        Digits minusOne = ones;
        minusOne[0] = kMax - 1;
        Digits one(wn, 0), w(wn);
        one[0] = 1;
        auto cyc = [&](const Digits& a, const Digits& b) {
            Digits r(wn, 0xDEADBEEFu);
            mpMulCyclic(r.data(), wn, a.data(), a.size(), b.data(), b.size());
            return r;
        };
        EXPECT_EQ(cyc(ones, ones), zero);
        EXPECT_EQ(cyc(ones, minusOne), zero);
        EXPECT_EQ(cyc(minusOne, minusOne), one);
        EXPECT_EQ(cyc(minusOne, one), minusOne);
        // 2^(32wn - 1) · 2 = 2^(32wn) = 1; 2^(32wn - 1) · 2^(32wn - 1) = 2^(32wn - 2).
        Digits top(wn, 0), two(1, 2);
        top[wn - 1] = 0x80000000u;
        EXPECT_EQ(cyc(top, two), one);
        Digits quarter(wn, 0);
        quarter[wn - 1] = 0x40000000u;
        EXPECT_EQ(cyc(top, top), quarter);
        // M = 3 · (M / 3): 0x5555... times 3 is all ones, so zero.
        const Digits third(wn, 0x55555555u), three(1, 3);
        EXPECT_EQ(cyc(third, three), zero);
        // M + 1 over wn + 1 digits folds to one; 2M + 1 too, longer still.
        Digits mPlus1(wn + 1, 0);
        mPlus1[wn] = 1;
        EXPECT_EQ(cyc(mPlus1, minusOne), minusOne);
        Digits longer(3 * wn + 1, kMax);
        EXPECT_EQ(cyc(longer, one), refFoldMersenne(longer, wn));
        EXPECT_EQ(cyc(longer, longer), refCyclic(longer, longer, wn));
        EXPECT_EQ(cyc(Digits{}, one), zero);
        EXPECT_EQ(cyc(zero, minusOne), zero);
    }
}

// A factor transformed once, then multiplied by several operands (shorter,
// longer than wn, zero-length), as each plain cyclic product.
TEST(MulCyclic, PreparedFactorMatches) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t wn : {4, 12, 32, 96, 256}) {
        const Digits v = randomOperand(rng, rng.below(2 * wn) + 1);
        const mpCyclicFactor f(wn, v.data(), v.size());
        for (std::uint64_t un : {std::uint64_t{0}, std::uint64_t{1}, wn / 2 + 1, wn, 2 * wn + 3}) {
            SCOPED_TRACE("wn " + std::to_string(wn) + " un " + std::to_string(un));
            const Digits u = randomOperand(rng, un);
            Digits w(wn, 0xDEADBEEFu);
            mpMulCyclicBy(w.data(), f, u.data(), un);
            EXPECT_EQ(w, un ? refCyclic(u, v, wn) : Digits(wn, 0));
        }
    }
}

// At transform lengths past the reference's reach: the library's product
// (checked above against the reference) folded, for a radix-2 and a
// radix-3 length, factors of the wanted length and of twice it.
TEST(MulCyclic, LargeAgainstFoldedProduct) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t wn : {std::uint64_t{8192}, std::uint64_t{12288}}) {
        for (std::uint64_t un : {wn - 1, 2 * wn - 3}) {
            SCOPED_TRACE("wn " + std::to_string(wn) + " un " + std::to_string(un));
            const Digits u = randomOperand(rng, un), v = randomFull(rng, wn);
            Digits full(un + wn), w(wn);
            mpMulUnbalanced(full.data(), u.data(), un, v.data(), wn);
            mpMulCyclic(w.data(), wn, u.data(), un, v.data(), wn);
            EXPECT_EQ(w, refFoldMersenne(full, wn));
        }
    }
}

// ---- Each transform kernel the machine has: the same digits as the reference -

// Makes a kernel active for one test (skipping it, with the reason, where the
// processor lacks it) and puts the start-up choice back afterwards.
class NttKernel : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        if (!mpNttKernelSupported(GetParam()))
            GTEST_SKIP() << "the processor (or this build) lacks the " << GetParam()
                         << " transform kernel";
        mpSelectNttKernel(GetParam());
    }
    void TearDown() override { mpSelectNttKernel(saved.c_str()); }
    std::string saved = mpNttKernelName();
    TuningScope scope;
};

Digits productOf(const Digits& u, const Digits& v) {
    Digits w(u.size() + v.size(), 0xDEADBEEFu);
    mpMulUnbalanced(w.data(), u.data(), u.size(), v.data(), v.size());
    return w;
}

Digits refProduct(const Digits& u, const Digits& v) {
    Digits w(u.size() + v.size());
    refMul(w.data(), u.data(), u.size(), v.data(), v.size());
    return w;
}

// The transform's choice by both lengths, with the thresholds lowered: a
// shorter factor from half of nttDigits takes it once both together reach
// nttProductDigits (products of 90 to 110 digits in all, shapes 1:1 to
// 1:3, each side of both thresholds); all-ones and random operands against
// the reference.
TEST(MulMethods, TransformByBothLengths) {
    TuningScope scope;
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    mulTuning t = defaultMulTuning();
    t.karatsubaDigits = t.sqrKaratsubaDigits = 8;
    t.nttDigits = 60;
    t.nttProductDigits = 100;
    setMulTuning(t);
    for (std::uint64_t total = 90; total <= 110; total += 2) {
        for (std::uint64_t vn : {std::uint64_t{28}, std::uint64_t{30}, total / 3, total / 2}) {
            const std::uint64_t un = total - vn;
            for (int ones = 0; ones < 2; ++ones) {
                SCOPED_TRACE(std::to_string(un) + "x" + std::to_string(vn));
                const Digits u = ones ? Digits(un, kMax) : randomOperand(rng, un);
                const Digits v = ones ? Digits(vn, kMax) : randomFull(rng, vn);
                ASSERT_EQ(productOf(u, v), refProduct(u, v));
                ASSERT_EQ(productOf(v, u), refProduct(u, v));
            }
        }
    }
}

// Convolutions of exactly 2^k - 1 .. 2^k + 1 and 3·2^k ± 1 coefficients (the
// edges of each length class, the vector kernel's hand-over to the portable
// one below 16-limb parts), products and squares, of all-ones operands (the
// largest coefficients the convolution can have, near N·2^128) and random
// full ones.
TEST_P(NttKernel, LengthClassBoundaries) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    mulTuning t = defaultMulTuning();
    t.nttDigits = t.sqrNttDigits = 4;
    setMulTuning(t);
    for (std::uint64_t k = 2; k <= 10; ++k) {
        const std::uint64_t p2 = std::uint64_t{1} << k, p3 = 3 * p2;
        for (std::uint64_t cn : {p2 - 1, p2, p2 + 1, p3 - 1, p3, p3 + 1}) {
            SCOPED_TRACE("coefficients " + std::to_string(cn));
            const std::uint64_t ul = (cn + 1) / 2, vl = cn + 1 - ul;
            for (int ones = 0; ones < 2; ++ones) {
                const Digits u = ones ? Digits(2 * ul, kMax) : randomFull(rng, 2 * ul);
                const Digits v = ones ? Digits(2 * vl, kMax) : randomFull(rng, 2 * vl);
                ASSERT_EQ(productOf(u, v), refProduct(u, v)) << "ones " << ones;
                Digits sq(4 * ul, 0xDEADBEEFu);
                mpSqr(sq.data(), u.data(), u.size());
                ASSERT_EQ(sq, refProduct(u, u)) << "square, ones " << ones;
            }
        }
    }
}

// Unbalanced products that the transform takes whole (up to 16 times longer)
// and random lengths with odd digit counts, against the reference.
TEST_P(NttKernel, UnbalancedAndRandomAgainstReference) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    mulTuning t = defaultMulTuning();
    t.nttDigits = t.sqrNttDigits = 20;
    setMulTuning(t);
    for (int iter = 0; iter < 40; ++iter) {
        const std::uint64_t vn = 20 + rng.below(300);
        const std::uint64_t un = iter % 2 ? vn * (1 + rng.below(16)) : vn + rng.below(vn);
        const Digits u = randomOperand(rng, un), v = randomOperand(rng, vn);
        ASSERT_EQ(productOf(u, v), refProduct(u, v)) << un << "x" << vn;
    }
}

// Unbalanced products in the transform's range at ratios from 1 to 40, where
// the longer factor goes whole or in pieces that fill power-of-two
// transforms, with a short last piece of each size class; all-ones and
// random operands, against the reference.
TEST_P(NttKernel, PiecesAgainstReference) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    mulTuning t = defaultMulTuning();
    t.nttDigits = t.sqrNttDigits = 12;
    setMulTuning(t);
    for (std::uint64_t vn : {12, 31, 64, 200}) {
        for (std::uint64_t un :
             {vn + 1, 2 * vn + 3, 3 * vn - 1, 5 * vn + 7, 9 * vn, 17 * vn + 5, 40 * vn - 3}) {
            for (int ones = 0; ones < 2; ++ones) {
                SCOPED_TRACE(std::to_string(un) + "x" + std::to_string(vn));
                const Digits u = ones ? Digits(un, kMax) : randomOperand(rng, un);
                const Digits v = ones ? Digits(vn, kMax) : randomFull(rng, vn);
                ASSERT_EQ(productOf(u, v), refProduct(u, v));
                ASSERT_EQ(productOf(v, u), refProduct(u, v));
            }
        }
    }
}

// The wrap-around product at each length class, plain and with a prepared
// factor, all-ones and random operands, longer than wn too; and a prepared
// factor used after the active kernel has changed (it keeps its own).
TEST_P(NttKernel, CyclicAgainstReference) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t wn : {4, 24, 32, 48, 64, 96, 128, 384, 512}) {
        SCOPED_TRACE("wn " + std::to_string(wn));
        for (int iter = 0; iter < 6; ++iter) {
            const std::uint64_t un = rng.below(3 * wn) + 1,
                                vn = iter < 2 ? wn : rng.below(2 * wn) + 1;
            const Digits u = iter == 0 ? Digits(un, kMax) : randomOperand(rng, un);
            const Digits v = iter == 0 ? Digits(vn, kMax) : randomOperand(rng, vn);
            Digits w(wn, 0xDEADBEEFu);
            mpMulCyclic(w.data(), wn, u.data(), un, v.data(), vn);
            ASSERT_EQ(w, refCyclic(u, v, wn)) << un << "x" << vn;
            mpMulCyclic(w.data(), wn, u.data(), un, u.data(), un);
            ASSERT_EQ(w, refCyclic(u, u, wn)) << "square of " << un;
            const mpCyclicFactor f(wn, v.data(), vn);
            mpSelectNttKernel(iter % 2 ? "portable" : GetParam());
            mpMulCyclicBy(w.data(), f, u.data(), un);
            mpSelectNttKernel(GetParam());
            ASSERT_EQ(w, refCyclic(u, v, wn)) << "prepared, " << un << "x" << vn;
        }
    }
}

// A larger all-ones square and product (the top coefficients of the
// convolution at their largest over thousands of limbs) and random ones.
TEST_P(NttKernel, LargeAllOnes) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t n : {std::uint64_t{3000}, std::uint64_t{6145}}) {
        const Digits ones(n, kMax), r = randomFull(rng, n);
        Digits sq(2 * n, 0xDEADBEEFu);
        mpSqrNtt(sq.data(), ones.data(), n);
        ASSERT_EQ(sq, refProduct(ones, ones)) << n;
        Digits w(2 * n, 0xDEADBEEFu);
        mpMulNtt(w.data(), ones.data(), n, r.data(), n);
        ASSERT_EQ(w, refProduct(ones, r)) << n;
    }
}

// Transforms whose power-of-two parts pass the vector kernel's table (8192
// limbs; the levels above form their roots as they go): one, two and three
// such levels, with the radix-3 step in front of one of them, all-ones and
// random full operands, products and squares against Toom (the transform
// kept out).
TEST_P(NttKernel, LevelsAboveTheTable) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    mulTuning noTransform = defaultMulTuning();
    noTransform.nttDigits = noTransform.sqrNttDigits = kNever;
    mulTuning transform = defaultMulTuning();
    transform.nttDigits = transform.sqrNttDigits = 4;
    for (std::uint64_t cn : {16384, 32769, 32768, 65536}) {
        SCOPED_TRACE("coefficients " + std::to_string(cn));
        const std::uint64_t n = cn + 1;  // digits of each factor: 2n - 1 limb coefficients
        for (int ones = 0; ones < 2; ++ones) {
            const Digits u = ones ? Digits(n, kMax) : randomFull(rng, n);
            const Digits v = ones ? Digits(n, kMax) : randomFull(rng, n);
            Digits w(2 * n), ref(2 * n), sq(2 * n), sqRef(2 * n);
            setMulTuning(noTransform);
            mpMul(ref.data(), u.data(), v.data(), n);
            mpSqr(sqRef.data(), v.data(), n);
            setMulTuning(transform);
            mpMul(w.data(), u.data(), v.data(), n);
            mpSqr(sq.data(), v.data(), n);
            ASSERT_EQ(w, ref) << "ones " << ones;
            ASSERT_EQ(sq, sqRef) << "square, ones " << ones;
        }
    }
}

// u mod (2^(32·wn) - 1), by adding its wn-digit pieces.
Digits refFold(const Digits& u, std::uint64_t wn) {
    Digits wide(u);
    wide.resize((u.size() + wn - 1) / wn * wn, 0);
    return refFoldMersenne(wide, wn);
}

// Cyclic products whose folded factors bring the coefficients to the edge
// of the three-prime bound of the vector kernel (the transform length times
// the two fold counts at 2^21) and past it (four primes), all-ones pieces
// (every folded limb near its largest) and random ones, against the folded
// factors' reference product.
TEST_P(NttKernel, CyclicFoldsAtTheCoefficientBound) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    const std::uint64_t wn = 2048;  // 1024 limbs
    for (auto [fu, fv] : {std::pair{64, 32}, std::pair{64, 64}, std::pair{1, 2048}}) {
        SCOPED_TRACE("folds " + std::to_string(fu) + "x" + std::to_string(fv));
        for (int ones = 0; ones < 2; ++ones) {
            const std::uint64_t un = fu * wn - 1, vn = fv * wn - 3;
            const Digits u = ones ? Digits(un, kMax) : randomFull(rng, un);
            const Digits v = ones ? Digits(vn, kMax) : randomFull(rng, vn);
            Digits w(wn, 0xDEADBEEFu);
            mpMulCyclic(w.data(), wn, u.data(), un, v.data(), vn);
            ASSERT_EQ(w, refCyclic(refFold(u, wn), refFold(v, wn), wn)) << "ones " << ones;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, NttKernel, ::testing::Values("portable", "ifma"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param);
                         });

}  // namespace
