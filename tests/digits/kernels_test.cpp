// Every kernel set this build has, run on the processor where it can: the
// digit routines that use the kernels against the plain reference routines
// of tests/support, at every length 1..300 (odd and even, so that the limb
// kernels' 32-bit tails are crossed), with every aliasing the contracts
// allow, carries and borrows through every position, and all shift counts.
#include "digits/kernels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "digits/mulinternal.h"
#include "support/ref_core.h"
#include "support/testutil.h"

namespace {

constexpr digit kMax = 0xFFFFFFFFu;
constexpr digit kGuard = 0x5EA1ED00u;

std::vector<std::string> setNames() {
    std::vector<std::string> names;
    for (int i = 0; i < mpKernelSetCount(); ++i) names.push_back(mpKernelSetAt(i).name);
    return names;
}

class Kernels : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        saved = mpKernels;
        if (!mpSelectKernels(GetParam().c_str()))
            GTEST_SKIP() << "the processor lacks the kernel set " << GetParam();
    }
    void TearDown() override { mpKernels = saved; }
    const mpKernelSet* saved = nullptr;
};

// Operands of n digits: random, all ones, zeros, or random with runs of ones
// and zeros, so that carries and borrows cross every position.
Digits operand(TestRng& rng, std::uint64_t n, int pattern) {
    Digits d(n);
    for (auto& x : d) {
        switch (pattern) {
            case 0:
                x = rng.digitAny();
                break;
            case 1:
                x = kMax;
                break;
            case 2:
                x = 0;
                break;
            default:
                x = rng.below(3) == 0 ? rng.digitAny() : (rng.below(2) ? kMax : 0);
                break;
        }
    }
    return d;
}

// n + 1 digits, the last a guard that must survive.
Digits guarded(std::uint64_t n) {
    Digits d(n + 1, 0xDEADBEEFu);
    d[n] = kGuard;
    return d;
}

TEST_P(Kernels, AddSubAgainstReference) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t n = 1; n <= 300; ++n) {
        SCOPED_TRACE("n " + std::to_string(n));
        for (int p = 0; p < 4; ++p) {
            const Digits u = operand(rng, n, p), v = operand(rng, n, p == 2 ? 1 : (p + 1) % 4);
            Digits sum(n), diff(n), rdiff(n);
            const digit c = refAdd(sum.data(), u.data(), v.data(), n);
            const digit b = refSub(diff.data(), u.data(), v.data(), n);
            const digit rb = refSub(rdiff.data(), v.data(), u.data(), n);
            Digits w = guarded(n);
            ASSERT_EQ(mpAdd(w.data(), u.data(), v.data(), n), c);
            ASSERT_EQ(padTo(w, n), sum);
            ASSERT_EQ(w[n], kGuard);
            ASSERT_EQ(mpSub(w.data(), u.data(), v.data(), n), b);
            ASSERT_EQ(padTo(w, n), diff);
            ASSERT_EQ(w[n], kGuard);
            Digits a = u;  // w = u
            ASSERT_EQ(mpAdd(a.data(), a.data(), v.data(), n), c);
            ASSERT_EQ(a, sum);
            a = u;
            ASSERT_EQ(mpSub(a.data(), a.data(), v.data(), n), b);
            ASSERT_EQ(a, diff);
            a = v;  // w = v
            ASSERT_EQ(mpAdd(a.data(), u.data(), a.data(), n), c);
            ASSERT_EQ(a, sum);
            a = v;
            ASSERT_EQ(mpSub(a.data(), u.data(), a.data(), n), b);
            ASSERT_EQ(a, diff);
            a = u;  // w = u = v
            Digits twice(n);
            const digit c2 = refAdd(twice.data(), u.data(), u.data(), n);
            ASSERT_EQ(mpAdd(a.data(), a.data(), a.data(), n), c2);
            ASSERT_EQ(a, twice);
            ASSERT_EQ(mpSub(a.data(), a.data(), a.data(), n), 0u);
            ASSERT_EQ(a, Digits(n, 0));
            ASSERT_EQ(mpSub(w.data(), v.data(), u.data(), n), rb);
            ASSERT_EQ(padTo(w, n), rdiff);
        }
    }
}

TEST_P(Kernels, ShiftsAgainstReference) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    std::vector<std::uint64_t> counts;
    for (std::uint64_t s = 0; s <= 64; ++s) counts.push_back(s);
    for (std::uint64_t s : {96, 128, 161, 320}) counts.push_back(s);
    for (std::uint64_t n = 1; n <= 300; n += n < 40 ? 1 : 7) {
        for (std::uint64_t s : counts) {
            SCOPED_TRACE("n " + std::to_string(n) + " s " + std::to_string(s));
            const Digits u = operand(rng, n, static_cast<int>(s % 4 == 2 ? 1 : s % 4));
            Digits left(n), right(n);
            refShl(left.data(), u.data(), s, n);
            refShr(right.data(), u.data(), s, n);
            Digits w = guarded(n);
            const digit outL = mpShl(w.data(), u.data(), s, n);
            ASSERT_EQ(padTo(w, n), left);
            ASSERT_EQ(w[n], kGuard);
            const digit outR = mpShr(w.data(), u.data(), s, n);
            ASSERT_EQ(padTo(w, n), right);
            ASSERT_EQ(w[n], kGuard);
            if (s > 0 && s < 32) {
                ASSERT_EQ(outL, u[n - 1] >> (32 - s));
                ASSERT_EQ(outR, u[0] << (32 - s));
            }
            Digits a = u;  // w = u
            ASSERT_EQ(mpShl(a.data(), a.data(), s, n), outL);
            ASSERT_EQ(a, left);
            a = u;
            ASSERT_EQ(mpShr(a.data(), a.data(), s, n), outR);
            ASSERT_EQ(a, right);
        }
    }
}

TEST_P(Kernels, DigitProductsAgainstReference) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t n = 1; n <= 300; ++n) {
        SCOPED_TRACE("n " + std::to_string(n));
        for (int p = 0; p < 3; ++p) {
            const Digits u = operand(rng, n, p == 2 ? 3 : p), acc = operand(rng, n, p);
            const digit d = p == 1 ? kMax : rng.digitAny() | 1;
            Digits expect(n + 1), w = guarded(n);
            refMul(expect.data(), u.data(), n, &d, 1);
            ASSERT_EQ(mpMulSmall(w.data(), u.data(), d, n), expect[n]);
            ASSERT_EQ(padTo(w, n), padTo(expect, n));
            ASSERT_EQ(w[n], kGuard);
            Digits a = u;  // w = u
            ASSERT_EQ(mpMulSmall(a.data(), a.data(), d, n), expect[n]);
            ASSERT_EQ(a, padTo(expect, n));
            // w += u·d against the product plus w.
            Digits sum(n + 1), wide = padTo(acc, n + 1);
            refAdd(sum.data(), expect.data(), wide.data(), n + 1);
            a = acc;
            ASSERT_EQ(mpKernels->addMulDigit(a.data(), u.data(), d, n), sum[n]);
            ASSERT_EQ(a, padTo(sum, n));
        }
    }
}

// Long division's row w -= u·d on m limbs, checked by the identity
// u·d + w' = w + borrow·β^(2m), with maximal multipliers and limbs, empty
// and full w, so that the borrows and the high limbs' carries run through
// every position.
TEST_P(Kernels, SubMulLimbsAgainstReference) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t m = 1; m <= 40; ++m) {
        SCOPED_TRACE("m " + std::to_string(m));
        const std::uint64_t n = 2 * m;
        for (int p = 0; p < 8; ++p) {
            const Digits u = operand(rng, n, p % 4), w0 = operand(rng, n, (p + 2) % 4);
            // The multiplier: all ones, one digit, or two random digits
            // (with the top bit set for odd p, as a normalised quotient limb).
            std::uint64_t d = std::uint64_t{rng.digitAny()} << 32 | rng.digitAny();
            if (p & 1) d |= std::uint64_t{1} << 63;
            if (p == 1 || p == 5) d = ~std::uint64_t{0};
            if (p == 4) d = rng.digitAny();
            const digit dd[2] = {static_cast<digit>(d), static_cast<digit>(d >> 32)};
            Digits w = guarded(n);
            std::copy(w0.begin(), w0.end(), w.begin());
            const std::uint64_t borrow = mpKernels->subMulLimbs(w.data(), u.data(), m, d);
            ASSERT_EQ(w[n], kGuard);
            ASSERT_LE(borrow, d);
            Digits lhs(n + 3), rhs = padTo(w0, n + 3);
            refMul(lhs.data(), u.data(), n, dd, 2);
            refAdd(lhs.data(), lhs.data(), padTo(padTo(w, n), n + 3).data(), n + 3);
            rhs[n] = static_cast<digit>(borrow);
            rhs[n + 1] = static_cast<digit>(borrow >> 32);
            ASSERT_EQ(lhs, rhs);
            // The portable row gives the same digits and borrow.
            Digits wp = w0;
            ASSERT_EQ(mpSubMulLimbsPortable(wp.data(), u.data(), m, d), borrow);
            ASSERT_EQ(wp, padTo(w, n));
        }
    }
}

TEST_P(Kernels, BasecaseProductsAgainstReference) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t un = 1; un <= 300; un += un < 24 ? 1 : 13) {
        for (std::uint64_t vn = 1; vn <= un; vn += vn < 8 ? 1 : 1 + un / 5) {
            SCOPED_TRACE("un " + std::to_string(un) + " vn " + std::to_string(vn));
            const int p = static_cast<int>(rng.below(4));
            const Digits u = operand(rng, un, p), v = operand(rng, vn, p == 2 ? 1 : p);
            Digits expect(un + vn), w = guarded(un + vn);
            refMul(expect.data(), u.data(), un, v.data(), vn);
            mpMulBasecase(w.data(), u.data(), un, v.data(), vn);
            ASSERT_EQ(padTo(w, un + vn), expect);
            ASSERT_EQ(w[un + vn], kGuard);
        }
    }
}

// Every shape of the schoolbook kernels up to 40 limbs: each entry step of
// their rows (length mod 4), odd top digits padded on either factor or both,
// random and all-ones factors (every product limb and carry at its maximum).
TEST_P(Kernels, BasecaseEveryShapeUpTo40Limbs) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t un = 1; un <= 80; ++un) {
        for (std::uint64_t vn = 1; vn <= un; ++vn) {
            for (int p : {0, 1}) {
                SCOPED_TRACE("un " + std::to_string(un) + " vn " + std::to_string(vn) +
                             " pattern " + std::to_string(p));
                const Digits u = operand(rng, un, p), v = operand(rng, vn, p);
                Digits expect(un + vn), w = guarded(un + vn);
                refMul(expect.data(), u.data(), un, v.data(), vn);
                mpKernels->mulBasecase(w.data(), u.data(), un, v.data(), vn);
                ASSERT_EQ(padTo(w, un + vn), expect);
                ASSERT_EQ(w[un + vn], kGuard);
            }
        }
    }
}

TEST_P(Kernels, BasecaseSquaresAgainstReference) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t n = 1; n <= 300; ++n) {
        SCOPED_TRACE("n " + std::to_string(n));
        for (int p : {0, 1, 3}) {
            const Digits x = operand(rng, n, p);
            Digits expect(2 * n), w = guarded(2 * n);
            refMul(expect.data(), x.data(), n, x.data(), n);
            mpSqrBasecase(w.data(), x.data(), n);
            ASSERT_EQ(padTo(w, 2 * n), expect);
            ASSERT_EQ(w[2 * n], kGuard);
        }
    }
}

// The recursive methods on the set's linear steps and basecases.
TEST_P(Kernels, ProductsAgainstReference) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t n : {301, 640, 1201, 2000}) {
        SCOPED_TRACE("n " + std::to_string(n));
        const Digits u = randomFull(rng, n), v = operand(rng, n, 3);
        Digits expect(2 * n), w(2 * n);
        refMul(expect.data(), u.data(), n, v.data(), n);
        mpMul(w.data(), u.data(), v.data(), n);
        ASSERT_EQ(w, expect);
        refMul(expect.data(), u.data(), n, u.data(), n);
        mpSqr(w.data(), u.data(), n);
        ASSERT_EQ(w, expect);
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, Kernels, ::testing::ValuesIn(setNames()),
                         [](const ::testing::TestParamInfo<std::string>& p) {
                             std::string s = p.param;
                             for (auto& ch : s)
                                 if (ch == '-') ch = '_';
                             return s;
                         });

TEST(KernelChoice, PortableAlwaysThereAndUnknownNamesRefused) {
    const mpKernelSet* saved = mpKernels;
    EXPECT_STREQ(mpKernelSetAt(0).name, "portable");
    EXPECT_TRUE(mpKernelSetSupported("portable"));
    EXPECT_FALSE(mpSelectKernels("no-such-set"));
    EXPECT_EQ(mpKernels, saved);
    EXPECT_TRUE(mpSelectKernels("portable"));
    EXPECT_STREQ(mpKernels->name, "portable");
    mpKernels = saved;
}

}  // namespace
