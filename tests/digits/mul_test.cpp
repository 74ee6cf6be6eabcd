// Products of digit arrays against the half-digit reference.
#include <gtest/gtest.h>

#include "support/ref_core.h"
#include "support/testutil.h"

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

}  // namespace
