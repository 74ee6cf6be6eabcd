// Comparison, addition and subtraction, single-digit operations, shifts,
// bitwise operations and the single-precision steps of long division.
#include <gtest/gtest.h>

#include "digits/limb.h"
#include "digits/tuning.h"
#include "support/ref_core.h"
#include "support/ref_div.h"
#include "support/testutil.h"
#include "support/tuning_scope.h"

namespace {

// The largest digit, 2^32 − 1: adding 1 to it, or multiplying by it, forces the carries that the
// tables below check.
constexpr digit kMax = 0xFFFFFFFFu;

// Digits are stored lowest first, so {0, 2} is 2·2^32 and exceeds {kMax, 1}, which is 2^32 + (2^32
// − 1), although its low digit is smaller. The result must be exactly -1, 0 or 1, and two empty
// operands compare equal.
TEST(Compare, Table) {
    struct Row {
        const char* what;
        Digits u, v;
        int cmp;
    } rows[] = {
        {"zero length", {}, {}, 0},
        {"top digit decides", {0, 2}, {kMax, 1}, 1},
        {"lowest digit decides", {1, 5}, {2, 5}, -1},
        {"equal", {kMax, kMax}, {kMax, kMax}, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(mpCmp(r.u.data(), r.v.data(), r.u.size()), r.cmp);
    }
}

// Each row passes one operand through four routines, so their views of high zero digits and of the
// empty array must agree.
TEST(Compare, SmallAndInspection) {
    struct Row {
        const char* what;
        Digits u;
        digit d;
        int cmp;
        // sig counts the digits up to the highest non-zero one, and bits is 32·(sig − 1) plus the
        // bit length of that digit. For {7, 1} that gives sig 2 and 32 + 1 = 33 bits; for {7, 0,
        // 0} it gives sig 1 and 3 bits.
        std::uint64_t sig, bits;
    } rows[] = {
        {"empty vs 0", {}, 0, 0, 0, 0},
        {"empty vs 5", {}, 5, -1, 0, 0},
        {"upper digit non-zero", {7, 1}, 7, 1, 2, 33},
        {"high zero digits", {7, 0, 0}, 7, 0, 1, 3},
        {"below", {6, 0}, 7, -1, 1, 3},
        {"2^32-1", {kMax}, 0, 1, 1, 32},
        {"2^32", {0, 1}, kMax, 1, 2, 33},
        {"all zero", {0, 0, 0}, 0, 0, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(mpCmpSmall(r.u.data(), r.d, r.u.size()), r.cmp);
        EXPECT_EQ(mpSigDigits(r.u.data(), r.u.size()), r.sig);
        EXPECT_EQ(mpBitLen(r.u.data(), r.u.size()), r.bits);
        // The comparison yields 0 or 1, so mpAllZero must return exactly these. An empty array
        // counts as all zero.
        EXPECT_EQ(mpAllZero(r.u.data(), r.u.size()), r.sig == 0);
    }
    // Zero has a defined answer, the full width of 32, so a caller need not test for it first.
    EXPECT_EQ(mpLeadingZeros(0), 32);
    EXPECT_EQ(mpLeadingZeros(1), 31);
    EXPECT_EQ(mpLeadingZeros(0x80000000u), 0);
}

// Each row fixes both results modulo 2^(32n), along with the carry and borrow that were cut off.
// In the last row the top digit is kMax + kMax + 1 = 2^33 − 1, which leaves kMax and carries 1. In
// the borrow row, 0 − 1 wraps to {kMax, kMax} with borrow 1.
TEST(AddSub, Table) {
    struct Row {
        const char* what;
        Digits u, v, sum;
        digit carry;
        Digits diff;
        digit borrow;
    } rows[] = {
        {"carry out of one digit", {kMax}, {1}, {0}, 1, {kMax - 1}, 0},
        {"borrow through two digits", {0, 0}, {1, 0}, {1, 0}, 0, {kMax, kMax}, 1},
        {"carry ripples", {kMax, kMax, 0}, {1, 0, 0}, {0, 0, 1}, 0, {kMax - 1, kMax, 0}, 0},
        {"both carries in one digit", {kMax, kMax}, {kMax, kMax}, {kMax - 1, kMax}, 1, {0, 0}, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        std::uint64_t n = r.u.size();
        Digits w(n);
        EXPECT_EQ(mpAdd(w.data(), r.u.data(), r.v.data(), n), r.carry);
        EXPECT_EQ(w, r.sum);
        EXPECT_EQ(mpSub(w.data(), r.u.data(), r.v.data(), n), r.borrow);
        EXPECT_EQ(w, r.diff);
    }
    // With length zero the pointers may be null: nothing is read or written and no carry comes
    // out.
    EXPECT_EQ(mpAdd(nullptr, nullptr, nullptr, 0), 0u);
}

// (u + v) - v = u and (u - v) + v = u with matching carry and borrow, also in
// place (w = u and w = v).
TEST(AddSub, RandomInverseAndAliasing) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 2000; ++iter) {
        std::uint64_t n = rng.below(40);
        Digits u = randomOperand(rng, n), v = randomOperand(rng, n), w(n), back(n);
        digit c = mpAdd(w.data(), u.data(), v.data(), n);
        // The borrow must repeat the carry. If u + v wrapped, w is u + v − 2^(32n), which is less
        // than v, so taking v away borrows; if it did not wrap, w is at least v and nothing is
        // borrowed.
        EXPECT_EQ(mpSub(back.data(), w.data(), v.data(), n), c);
        ASSERT_EQ(back, u);
        Digits a = u;
        EXPECT_EQ(mpAdd(a.data(), a.data(), v.data(), n), c);
        ASSERT_EQ(a, w);
        // The second operand is the harder one to overwrite in a subtraction: each digit of b has
        // to be read before the difference is stored in its place.
        Digits b = v;
        digit br = mpSub(w.data(), u.data(), v.data(), n);
        EXPECT_EQ(mpSub(b.data(), u.data(), b.data(), n), br);
        ASSERT_EQ(b, w);
        // A borrow out of the top digit means exactly u < v, which ties mpSub to mpCmp.
        EXPECT_EQ(br, mpCmp(u.data(), v.data(), n) < 0);
    }
}

TEST(Small, Table) {
    Digits w(2);
    Digits u = {kMax, kMax};
    // The low digit is kMax·kMax = (kMax − 1)·2^32 + 1, so it stores 1 and carries kMax − 1. The
    // next is kMax·kMax + (kMax − 1) = (kMax − 1)·2^32 + kMax, so it stores kMax and carries kMax
    // − 1 again, which is the return value.
    EXPECT_EQ(mpMulSmall(w.data(), u.data(), kMax, 2), kMax - 1);
    EXPECT_EQ(w, (Digits{1, kMax}));
    EXPECT_EQ(mpMulSmall(w.data(), u.data(), 0, 2), 0u);  // d = 0 clears
    EXPECT_EQ(w, (Digits{0, 0}));

    Digits two32 = {0, 1}, q(2);
    // 2^32 = 3·1431655765 + 1, so the quotient needs only the low digit and the high one must be
    // written as 0.
    EXPECT_EQ(mpDivSmall(q.data(), two32.data(), 3, 2), 1u);
    EXPECT_EQ(q, (Digits{1431655765u, 0}));
    // Recognisable values go in first, so that the next calls show that a zero divisor and a zero
    // length both leave the quotient array untouched.
    q = {5, 6};
    EXPECT_EQ(mpDivSmall(q.data(), two32.data(), 0, 2), 0u);  // d = 0 leaves q
    EXPECT_EQ(q, (Digits{5, 6}));
    EXPECT_EQ(mpDivSmall(q.data(), two32.data(), 3, 0), 0u);
    EXPECT_EQ(q, (Digits{5, 6}));
    EXPECT_EQ(mpModSmall(two32.data(), 3, 2), 1u);
    EXPECT_EQ(mpModSmall(two32.data(), 0, 2), 0u);
}

// q·d + r = u with r < d, against the half-digit reference product; in place.
TEST(Small, RandomDivisionIdentity) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 2000; ++iter) {
        std::uint64_t n = rng.below(30) + 1;
        Digits u = randomOperand(rng, n);
        // Every third divisor lies at the top of the digit range. The others are shifted by a
        // random count to cover all bit lengths, and the | 1 keeps them non-zero: with d = 0 the
        // remainder would be 0 and the check r < d would fail.
        digit d = iter % 3 == 0 ? kMax - static_cast<digit>(rng.below(3))
                                : static_cast<digit>(rng.next() >> rng.below(32)) | 1;
        Digits q(n), back(n + 1), ref(n + 1);
        digit r = mpDivSmall(q.data(), u.data(), d, n);
        ASSERT_LT(r, d);
        EXPECT_EQ(mpModSmall(u.data(), d, n), r);
        back[n] = mpMulSmall(back.data(), q.data(), d, n);
        // The product is also formed by the reference routine, so that matching errors in
        // mpDivSmall and mpMulSmall cannot cancel out.
        refMul(ref.data(), q.data(), n, &d, 1);
        EXPECT_EQ(back, ref);
        // mpAdd takes two operands of equal length, so the one-digit remainder is widened to n
        // digits.
        Digits rr = padTo({r}, n);
        mpAdd(back.data(), back.data(), rr.data(), n);
        back.pop_back();
        ASSERT_EQ(back, u) << "d " << d;
        Digits inplace = u;
        EXPECT_EQ(mpDivSmall(inplace.data(), inplace.data(), d, n), r);
        EXPECT_EQ(inplace, q);
    }
}

// The divisors that break the normalisation and the reciprocal: 1, 2, 3,
// 2^31 - 1, 2^31, 2^32 - 1, a power of two, a random digit of random length.
digit edgeDivisor(TestRng& rng, int pick) {
    // Callers pass the loop counter, so eight iterations in a row visit every kind of divisor. No
    // case returns 0, because a zero divisor leaves the quotient unwritten and has no remainder to
    // compare.
    switch (pick % 8) {
        case 0:
            return 1;
        case 1:
            return 2;
        case 2:
            return 3;
        case 3:
            return 0x7FFFFFFFu;
        case 4:
            return 0x80000000u;
        case 5:
            return kMax;
        case 6:
            return digit{1} << rng.below(32);
        default:
            return static_cast<digit>(rng.next() >> rng.below(32)) | 1;
    }
}

// mpDivSmall and mpModSmall against the shift-and-subtract reference, in
// place too, under each kernel: the per-digit division alone (limbBits 32),
// the defaults, and every limb method (reciprocal, fold, two chains) from the
// shortest lengths on. Lengths cross the thresholds and every parity of the
// limb count and of the fold's eight-limb steps.
TEST(Small, DivisionAgainstReference) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    // The fields are the reciprocal, fold and split thresholds in digits, then the limb width.
    // Thresholds of 1 let even the shortest operands qualify; {2, 3, 8, 64} moves the switches to
    // different small lengths so that the transitions are crossed too.
    const shortDivTuning tunings[] = {
        {1, 1, 1, 32}, defaultShortDivTuning(), {1, 1, 1, 64}, {2, 3, 8, 64}};
    for (const shortDivTuning& t : tunings) {
        // The scope lives for one pass of the loop, so each setting is undone before the next is
        // installed, even when a failed assertion leaves the test early.
        TuningScope scope(t);
        SCOPED_TRACE("thresholds " + std::to_string(t.reciprocalDigits) + "/" +
                     std::to_string(t.foldDigits) + "/" + std::to_string(t.splitDigits) +
                     " limbs " + std::to_string(t.limbBits));
        for (int iter = 0; iter < 600; ++iter) {
            // The first 100 iterations take each length from 1 to 25 four times, so no short
            // length is left to chance. Then come random lengths up to 80, and up to 300 for the
            // last hundred.
            std::uint64_t n = iter < 100 ? iter / 4 + 1 : rng.below(iter < 500 ? 80 : 300) + 1;
            Digits u = randomOperand(rng, n);
            digit d = edgeDivisor(rng, iter);
            Digits q(n), r(n), refQ(n), refR(n);
            // The reference reports success with 0. Its remainder array has n digits, but a
            // one-digit divisor leaves a remainder below 2^32, so refR[0] holds all of it.
            ASSERT_EQ(refDivMod(refQ.data(), refR.data(), u.data(), n, &d, 1), 0);
            ASSERT_EQ(mpDivSmall(q.data(), u.data(), d, n), refR[0]) << "n " << n << " d " << d;
            ASSERT_EQ(q, refQ) << "n " << n << " d " << d;
            ASSERT_EQ(mpModSmall(u.data(), d, n), refR[0]) << "n " << n << " d " << d;
            Digits inplace = u;
            ASSERT_EQ(mpDivSmall(inplace.data(), inplace.data(), d, n), refR[0]);
            ASSERT_EQ(inplace, refQ);
        }
    }
}

// Long dividends (two chains, many fold steps): q·d + r = u with r < d, which
// fixes q and r, and the same remainder from mpModSmall and in place.
TEST(Small, LongDivisionIdentity) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 64; ++iter) {
        std::uint64_t n = 300 + rng.below(3000);
        Digits u = randomOperand(rng, n);
        digit d = edgeDivisor(rng, iter);
        // The product gets one digit more than u, so that an excess beyond n digits is kept and
        // can be seen.
        Digits q(n), back(n + 1);
        digit r = mpDivSmall(q.data(), u.data(), d, n);
        ASSERT_LT(r, d);
        ASSERT_EQ(mpModSmall(u.data(), d, n), r);
        refMul(back.data(), q.data(), n, &d, 1);
        Digits rr = padTo({r}, n + 1);
        mpAdd(back.data(), back.data(), rr.data(), n + 1);
        // The low n digits must equal u and the extra digit must be 0. Together they prove q·d + r
        // = u exactly, and not merely modulo 2^(32n).
        ASSERT_EQ(padTo(back, n), u) << "n " << n << " d " << d;
        ASSERT_EQ(back[n], 0u);
        Digits inplace = u;
        ASSERT_EQ(mpDivSmall(inplace.data(), inplace.data(), d, n), r);
        ASSERT_EQ(inplace, q);
    }
}

// Both directions keep n digits and fill with zeros. In "across digits" the value 2^31 + 1 times
// 2^33 is 2^64 + 2^33; two digits keep 2^33, which is {0, 2}. The huge count is 2^40, whose low 32
// bits are all zero: a count cut to 32 bits would act as no shift at all.
TEST(Shift, Table) {
    struct Row {
        const char* what;
        Digits u;
        std::uint64_t s;
        Digits left;
        Digits right;
    } rows[] = {
        {"one bit", {0x80000001u}, 1, {2}, {0x40000000u}},
        {"across digits", {0x80000001u, 0}, 33, {0, 2}, {0, 0}},
        {"whole digits", {1, 2, 3}, 32, {0, 1, 2}, {2, 3, 0}},
        {"64 over two digits", {kMax, kMax}, 64, {0, 0}, {0, 0}},
        {"huge count", {kMax, kMax}, std::uint64_t{1} << 40, {0, 0}, {0, 0}},
        {"zero count", {5, 6}, 0, {5, 6}, {5, 6}},
        {"right by one", {1, 1}, 1, {2, 2}, {0x80000000u, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        std::uint64_t n = r.u.size();
        Digits w(n);
        mpShl(w.data(), r.u.data(), r.s, n);
        EXPECT_EQ(w, r.left);
        mpShr(w.data(), r.u.data(), r.s, n);
        EXPECT_EQ(w, r.right);
        Digits a = r.u;  // in place
        mpShl(a.data(), a.data(), r.s, n);
        EXPECT_EQ(a, r.left);
        a = r.u;
        mpShr(a.data(), a.data(), r.s, n);
        EXPECT_EQ(a, r.right);
    }
    // For counts below 32 the return value carries the bits that left the array. Shifting
    // 0x80000001 left by 1 pushes out its top bit, returned as 1. Shifting right by 1 returns the
    // lost low bit at the top of a digit, 0x80000000. A zero count loses nothing and returns 0.
    Digits one = {0x80000001u}, w(1);
    EXPECT_EQ(mpShl(w.data(), one.data(), 1, 1), 1u);
    EXPECT_EQ(mpShl(w.data(), one.data(), 0, 1), 0u);
    Digits two = {1, 1}, w2(2);
    EXPECT_EQ(mpShr(w2.data(), two.data(), 1, 2), 0x80000000u);
    EXPECT_EQ(mpShr(w2.data(), two.data(), 0, 2), 0u);
}

// A left shift is a product by 2^s; a right shift undoes it exactly, and the
// bits shifted out are the ones the product had above the array.
TEST(Shift, RandomAgainstMultiplication) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 1500; ++iter) {
        std::uint64_t n = rng.below(20) + 1;
        // Counts run past the 32·n bits of u itself, so shifts by more digits than the operand has
        // are covered too.
        std::uint64_t s = rng.below(32 * n + 40);
        Digits u = randomOperand(rng, n);
        // u·2^s is below 2^(32n + s), and s/32 + 1 extra digits hold more than s bits. Nothing is
        // lost on the left shift, so the right shift must give back every digit of wide.
        Digits wide = padTo(u, n + s / 32 + 1), shifted(wide.size());
        mpShl(shifted.data(), wide.data(), s, wide.size());
        Digits pow2(s / 32 + 1, 0), prod(n + s / 32 + 1);
        // Builds 2^s as a digit array: for s = 37, digit 1 becomes 1 << 5 = 32, and 32·2^32 =
        // 2^37.
        pow2[s / 32] = digit{1} << (s % 32);
        refMul(prod.data(), u.data(), n, pow2.data(), pow2.size());
        prod.resize(shifted.size());
        ASSERT_EQ(shifted, prod) << "s " << s;
        Digits back(shifted.size());
        mpShr(back.data(), shifted.data(), s, shifted.size());
        ASSERT_EQ(back, wide);
        // The bits shifted out fit one digit only for counts below 32, so the return values are
        // checked there alone. With just n digits, mpShl must return what the wide shift stored in
        // digit n.
        if (s < 32) {
            Digits w(n);
            digit out = mpShl(w.data(), u.data(), s, n);
            EXPECT_EQ(out, shifted[n]);
            digit low = mpShr(w.data(), u.data(), s, n);
            // s = 0 is chosen apart because shifting a 32-bit digit by 32 is undefined in C++.
            EXPECT_EQ(low, s ? u[0] << (32 - s) : 0u);
        }
    }
}

TEST(Bitwise, AgainstDigitOperators) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 200; ++iter) {
        std::uint64_t n = rng.below(50);
        Digits u = randomOperand(rng, n), v = randomOperand(rng, n);
        Digits x(n), o(n), a(n);
        mpXor(x.data(), u.data(), v.data(), n);
        mpOr(o.data(), u.data(), v.data(), n);
        mpAnd(a.data(), u.data(), v.data(), n);
        for (std::uint64_t i = 0; i < n; ++i) {
            ASSERT_EQ(x[i], u[i] ^ v[i]);
            ASSERT_EQ(o[i], u[i] | v[i]);
            ASSERT_EQ(a[i], u[i] & v[i]);
        }
        Digits in = u;  // in place: x = u ^ v, then ^ v again gives u
        // The first call overwrites its first operand and the second call its second, so both
        // kinds of aliasing are covered.
        mpXor(in.data(), in.data(), v.data(), n);
        mpXor(in.data(), v.data(), in.data(), n);
        EXPECT_EQ(in, u);
    }
}

// Divides hi·2^32 + lo by v, where v has its top bit set. As v ≥ 2^31, the quotient is below 2^33:
// q holds the low 32 bits and the return value the 33rd. In the last row 2^64 − 1 = (2^31 +
// 1)·(2^33 − 4) + 3, so the 33rd bit is 1, q is 0xFFFFFFFC and r is 3.
TEST(DivSupport, DivDoubleTable) {
    struct Row {
        const char* what;
        digit hi, lo, v;
        int top;
        digit q, r;
    } rows[] = {
        {"hi equals v: 33rd bit", 0x80000000u, 0, 0x80000000u, 1, 0, 0},
        {"plain", 1, 0, 0x80000000u, 0, 2, 0},
        {"largest quotient", 0x80000000u - 1, kMax, 0x80000000u, 0, kMax, 0x7FFFFFFFu},
        {"hi above v", kMax, kMax, 0x80000001u, 1, 0xFFFFFFFCu, 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Starting from 1 shows up an output that was never written in the row where both must be
        // 0.
        digit q = 1, rem = 1;
        EXPECT_EQ(mpDivDouble(&q, &rem, r.hi, r.lo, r.v), r.top);
        EXPECT_EQ(q, r.q);
        EXPECT_EQ(rem, r.r);
    }
}

// q·v + r equals the double digit, less v·2^32 when the 33rd bit is set.
TEST(DivSupport, DivDoubleRandom) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 20000; ++iter) {
        digit v = rng.digitAny() | 0x80000000u, hi = rng.digitAny(), lo = rng.digitAny();
        // Every fourth round puts hi at v or v − 1, the two sides of the point where the 33rd
        // quotient bit appears; random digits would hardly ever land there.
        if (iter % 4 == 0) hi = v - static_cast<digit>(rng.below(2));
        digit q, r;
        int top = mpDivDouble(&q, &r, hi, lo, v);
        ASSERT_EQ(top, hi >= v);
        ASSERT_LT(r, v);
        // 128 bits leave room for the 33-bit quotient times v, so a wrong quotient cannot wrap
        // round to the right value.
        unsigned __int128 whole = (static_cast<unsigned __int128>(hi) << 32) | lo;
        unsigned __int128 back = (static_cast<unsigned __int128>(top) << 32 | q) * v + r;
        ASSERT_TRUE(whole == back);
    }
}

TEST(DivSupport, SubMulDigitAndEstimate) {
    // u - qd·v with the borrow taken from top, against the reference product.
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 1000; ++iter) {
        std::uint64_t n = rng.below(12) + 1;
        Digits u = randomOperand(rng, n), v = randomOperand(rng, n);
        digit qd = iter % 5 == 0 ? kMax : rng.digitAny(), top = rng.digitAny();
        // The expected value treats top as digit n of u and subtracts the whole product modulo
        // 2^(32(n + 1)). When top is too small to cover the borrow, both sides therefore wrap
        // alike.
        Digits prod(n + 1), whole = u, expect(n + 1);
        refMul(prod.data(), v.data(), n, &qd, 1);
        whole.push_back(top);
        mpSub(expect.data(), whole.data(), prod.data(), n + 1);
        Digits got = u;
        // The low n digits are changed in place and the new top digit is returned, so it is
        // appended before comparing.
        digit gtop = mpSubMulDigit(top, got.data(), v.data(), qd, n);
        got.push_back(gtop);
        ASSERT_EQ(got, expect);
    }
    Digits u = {3}, v = {4};
    EXPECT_EQ(mpSubMulDigit(9, u.data(), v.data(), 0, 1), 9u);  // qd = 0: unchanged
    EXPECT_EQ(u[0], 3u);

    // The answer is 1 when the first argument times the third exceeds the second times 2^32 plus
    // the fourth. Here 2·2^31 equals 1·2^32 + 0, so it is 0, while 3·2^31 exceeds it. In the kMax
    // pair the product is (kMax − 1)·2^32 + 1, so lowering the last argument from 1 to 0 flips the
    // result.
    EXPECT_EQ(mpEstimateTooHigh(2, 1, 0x80000000u, 0), 0);  // equal is not too high
    EXPECT_EQ(mpEstimateTooHigh(3, 1, 0x80000000u, 0), 1);
    EXPECT_EQ(mpEstimateTooHigh(kMax, kMax - 1, kMax, 1), 0);  // 64-bit products
    EXPECT_EQ(mpEstimateTooHigh(kMax, kMax - 1, kMax, 0), 1);
}

// The wide product a·b + c, both forms, against the reference digit product:
// extreme values and random ones, halves of either size.
TEST(Limb, WideProductAgainstReference) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    const std::uint64_t kOnes = ~std::uint64_t{0};
    const std::uint64_t edge[] = {0, 1, 0xFFFFFFFFu, 0x100000000u, kOnes, kOnes - 1, 1ULL << 63};
    auto check = [](std::uint64_t a, std::uint64_t b, std::uint64_t c) {
        const digit ad[2] = {static_cast<digit>(a), static_cast<digit>(a >> 32)};
        const digit bd[2] = {static_cast<digit>(b), static_cast<digit>(b >> 32)};
        // c is widened to four digits for the addition. Even the largest case, (2^64 − 1)^2 +
        // (2^64 − 1) = (2^64 − 1)·2^64, stays below 2^128, so no carry is lost.
        const digit cd[4] = {static_cast<digit>(c), static_cast<digit>(c >> 32), 0, 0};
        digit w[4];
        refMul(w, ad, 2, bd, 2);
        refAdd(w, w, cd, 4);
        const std::uint64_t lo = w[0] | std::uint64_t{w[1]} << 32;
        const std::uint64_t hi = w[2] | std::uint64_t{w[3]} << 32;
        // The portable form is called by name, so it is tested even where mpMulWide takes another
        // route.
        for (const mpWide p : {mpMulWidePortable(a, b, c), mpMulWide(a, b, c)}) {
            ASSERT_EQ(p.lo, lo) << a << " " << b << " " << c;
            ASSERT_EQ(p.hi, hi) << a << " " << b << " " << c;
        }
    };
    for (std::uint64_t a : edge)
        for (std::uint64_t b : edge)
            for (std::uint64_t c : edge) check(a, b, c);
    for (int iter = 0; iter < 20000; ++iter) {
        std::uint64_t x[3];
        // Shifting by 0 or 32 mixes full 64-bit values with ones whose upper half is zero.
        for (std::uint64_t& v : x) v = rng.next() >> (32 * rng.below(2));
        check(x[0], x[1], x[2]);
    }
}

// Every setter clamps once what its family cannot use (the getter shows the
// values in use), and a TuningScope puts every family back.
TEST(Tuning, SettersClampAndScopeRestores) {
    {
        // The scope is opened with one family only, yet it also covers the plain setter calls
        // below, whose changes would otherwise leak into later tests.
        TuningScope scope(mulTuning{1, 2, 3, 0, 1, 2});
        setDivTuning(divTuning{1, 0});
        setGcdTuning(gcdTuning{0, 1, 32, 3, 7, 5});
        setPowModTuning(powModTuning{32, 1, 0});
        setCombinTuning(combinTuning{0, 0, 0, 0});
        setTextTuning(textTuning{1, 2});
        setShortDivTuning(shortDivTuning{1, 2, 3, 32});
        // All six values passed in are below 4, the least that this family accepts, so every field
        // must read 4.
        const mulTuning m = currentMulTuning();
        for (std::uint64_t f : {m.karatsubaDigits, m.toomDigits, m.nttDigits, m.sqrKaratsubaDigits,
                                m.sqrToomDigits, m.sqrNttDigits})
            EXPECT_EQ(f, 4u);
        EXPECT_EQ(currentDivTuning().recursiveDigits, 4u);
        EXPECT_EQ(currentDivTuning().newtonDigits, 4u);
        // The bounds differ by field: the Lehmer thresholds 0 and 1 rise to 2 and the half
        // thresholds 3, 7 and 5 rise to 8, while a limb width of 32 is usable and stays.
        const gcdTuning g = currentGcdTuning();
        EXPECT_EQ(g.lehmerGcdDigits, 2u);
        EXPECT_EQ(g.lehmerInvDigits, 2u);
        EXPECT_EQ(g.halfGcdDigits, 8u);
        EXPECT_EQ(g.halfInvDigits, 8u);
        EXPECT_EQ(g.halfInvLongDigits, 8u);
        EXPECT_EQ(g.limbBits, 32u);
        EXPECT_EQ(currentPowModTuning().fastProductDigits, 1u);
        EXPECT_EQ(currentPowModTuning().lowSplitDigits, 4u);
        EXPECT_EQ(currentCombinTuning().leafLimbs, 1u);
        EXPECT_EQ(currentCombinTuning().swingFactorialN, 2u);
        EXPECT_EQ(currentCombinTuning().binomialPrimeFactors, 1u);
        EXPECT_EQ(currentTextTuning().toDecimalDigits, 1u);
        EXPECT_EQ(currentShortDivTuning().splitDigits, 3u);
    }
    // The scope has closed, so the earlier values are back. They are compared with the defaults,
    // which therefore have to be in force when this test starts: a test that sets a tuning without
    // a scope would make this one fail.
    EXPECT_EQ(currentMulTuning().karatsubaDigits, defaultMulTuning().karatsubaDigits);
    EXPECT_EQ(currentMulTuning().sqrNttDigits, defaultMulTuning().sqrNttDigits);
    EXPECT_EQ(currentDivTuning().newtonDigits, defaultDivTuning().newtonDigits);
    EXPECT_EQ(currentGcdTuning().halfInvDigits, defaultGcdTuning().halfInvDigits);
    EXPECT_EQ(currentGcdTuning().limbBits, defaultGcdTuning().limbBits);
    EXPECT_EQ(currentPowModTuning().lowSplitDigits, defaultPowModTuning().lowSplitDigits);
    EXPECT_EQ(currentCombinTuning().swingFactorialN, defaultCombinTuning().swingFactorialN);
    EXPECT_EQ(currentTextTuning().loadDecimalChars, defaultTextTuning().loadDecimalChars);
    EXPECT_EQ(currentShortDivTuning().limbBits, defaultShortDivTuning().limbBits);
}

#ifdef ZOLT_ASSERT
// In the builds with contract checks, a broken precondition ends the process
// with the routine and the condition named.
TEST(ContractDeathTest, BrokenPreconditionsAreReported) {
    // Each call runs in a child process that is expected to die, so buf stays intact between the
    // checks. The 4 by 4 digit product fills buf[0..7] and runs into its operand at buf[4].
    Digits buf(32, 1), v(8, 3);
    EXPECT_DEATH(mpMul(buf.data(), buf.data() + 4, v.data(), 4), "ASSERT: mpMul: mpDisjoint");
    // The remainder at buf[16] is clear of the dividend in buf[4..11]; it is the quotient at
    // buf[0] that overlaps it.
    EXPECT_DEATH(mpDivMod(buf.data(), buf.data() + 16, buf.data() + 4, 8, v.data(), 8),
                 "ASSERT: mpDivMod: mpDisjoint");
    // An output shifted by a single digit against its input is refused as well, not only an exact
    // match of the two pointers.
    EXPECT_DEATH(mpSqr(buf.data() + 1, buf.data(), 8), "ASSERT: mpSqr: mpDisjoint");
}
#endif

}  // namespace
