// Factorials and binomial coefficients: every method (the plain product of
// odd parts, the prime swing, the exact steps, the prime factorisation, the
// quotient of two products) reached with lowered thresholds and checked
// against a reference built from one-digit products and the schoolbook
// product: n! as 1·2·…·n, and C(n, k) through k!·(n−k)!·C(n, k) = n! or
// C(n, m)·m! = (n−m+1)·…·n. The digit routines must fill exactly the
// length they are given and nothing beyond it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "digits/tuning.h"
#include "support/ref_core.h"
#include "support/testutil.h"
#include "support/tuning_scope.h"

namespace {

constexpr digit kJunk = 0xDEADBEEFu;

// (lo+1)·…·hi by one-digit products, normalised.
Digits plainProduct(std::uint64_t hi, std::uint64_t lo) {
    Digits r{1};
    for (std::uint64_t f = lo + 1; f <= hi; ++f) {
        r.push_back(0);
        r.back() = mpMulSmall(r.data(), r.data(), static_cast<digit>(f), r.size() - 1);
        if (r.back() == 0) r.pop_back();
    }
    return r;
}

Digits refProduct(const Digits& u, const Digits& v) {
    Digits w(u.size() + v.size());
    refMul(w.data(), u.data(), u.size(), v.data(), v.size());
    return w;
}

// The routine's result in exactly the digits it asks for, with a guard
// digit above that must stay untouched; the bound must not be far off.
Digits factorialOf(std::uint32_t n) {
    std::uint64_t len = mpFactorialDigits(n);
    Digits w(len + 1, kJunk);
    mpFactorial(w.data(), n, len);
    EXPECT_EQ(w[len], kJunk) << "wrote beyond its length";
    w.pop_back();
    EXPECT_LE(len, sigLen(w) + 8) << "bound far above the value";
    return w;
}

Digits binomialOf(std::uint32_t n, std::uint32_t k) {
    std::uint64_t len = mpBinomialDigits(n, k);
    Digits w(len + 1, kJunk);
    mpBinomial(w.data(), n, k, len);
    EXPECT_EQ(w[len], kJunk) << "wrote beyond its length";
    w.pop_back();
    return w;
}

// C(n, k) checked by k!·(n−k)!·C(n, k) = n!, all three from plain products.
void expectBinomial(std::uint32_t n, std::uint32_t k) {
    SCOPED_TRACE("C(" + std::to_string(n) + ", " + std::to_string(k) + ")");
    Digits c = binomialOf(n, k);
    if (k > n) {
        EXPECT_EQ(sigLen(c), 0u);
        return;
    }
    Digits lhs = refProduct(refProduct(plainProduct(k, 0), plainProduct(n - k, 0)), c);
    EXPECT_TRUE(sameValue(lhs, plainProduct(n, 0)));
}

// The settings that send small arguments through every method and every
// level: leaves of one limb, the prime swing from the smallest n, the prime
// factorisation from m = 1 and the quotient from n > m.
std::vector<combinTuning> tunings() {
    const combinTuning d = defaultCombinTuning();
    return {
        d,
        {1, 2, 1, 1},
        {2, 3, 2, 1000000000},
        {3, 26, 5, 2},
        {1, 27, 1000000000, 1},
        {5, 64, 3, 4},
    };
}

TEST(FactorialTest, EveryMethodAgainstThePlainProduct) {
    for (const combinTuning& t : tunings()) {
        TuningScope scope(t);
        SCOPED_TRACE("leaf " + std::to_string(t.leafLimbs) + " swing " +
                     std::to_string(t.swingFactorialN));
        // 0..2 and the one-limb edge at 20/21, the small odd factorial's at
        // 25/26, then sizes that split the levels of the swing unevenly.
        for (std::uint32_t n :
             {0u,   1u,   2u,   3u,   19u,  20u,  21u,  25u,  26u,   27u,   51u,   52u,  53u,
              100u, 255u, 256u, 257u, 299u, 300u, 301u, 777u, 1024u, 2049u, 2500u, 4100u}) {
            SCOPED_TRACE(n);
            EXPECT_TRUE(sameValue(factorialOf(n), plainProduct(n, 0)));
        }
    }
}

TEST(FactorialTest, RandomArgumentsAgainstThePlainProduct) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int i = 0; i < 40; ++i) {
        combinTuning t{1 + rng.below(20), static_cast<std::uint32_t>(2 + rng.below(400)), 1, 1};
        TuningScope scope(t);
        auto n = static_cast<std::uint32_t>(rng.below(i < 30 ? 400 : 5000));
        SCOPED_TRACE(n);
        EXPECT_TRUE(sameValue(factorialOf(n), plainProduct(n, 0)));
    }
}

TEST(BinomialTest, EveryMethodAgainstFactorials) {
    struct Row {
        std::uint32_t n, k;
    } rows[] = {
        {0, 0},   {1, 0},      {1, 1},     {2, 1},      {5, 0},       {5, 5},      {2, 5},
        {0, 3},   {7, 8},      {30, 15},   {64, 32},    {100, 3},     {100, 97},   {255, 128},
        {256, 1}, {1000, 500}, {1000, 10}, {1024, 511}, {2047, 1023}, {3000, 200}, {3000, 2999},
    };
    for (const combinTuning& t : tunings()) {
        TuningScope scope(t);
        SCOPED_TRACE("leaf " + std::to_string(t.leafLimbs) + " prime from " +
                     std::to_string(t.binomialPrimeFactors) + " ratio " +
                     std::to_string(t.binomialSieveRatio));
        for (const Row& r : rows) expectBinomial(r.n, r.k);
    }
}

TEST(BinomialTest, RandomArgumentsAgainstFactorials) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int i = 0; i < 60; ++i) {
        combinTuning t{1 + rng.below(20), 300, static_cast<std::uint32_t>(1 + rng.below(64)),
                       static_cast<std::uint32_t>(1 + rng.below(8))};
        TuningScope scope(t);
        auto n = static_cast<std::uint32_t>(rng.below(i < 40 ? 300 : 3000));
        auto k = static_cast<std::uint32_t>(rng.below(n + 3));
        expectBinomial(n, k);
    }
}

// Near 2^32 the factors fill their digits and the packing holds two a
// limb: C(n, m)·m! must equal the falling product (n−m+1)·…·n, by the
// steps and by the quotient (the sieve to 2^32 is out of reach here).
TEST(BinomialTest, ArgumentsNearTheTopOfTheRange) {
    const std::uint32_t top = 4294967295u;
    for (std::uint32_t prime : {1000000000u, 1u}) {
        TuningScope scope(combinTuning{16, 300, prime, 1});
        for (std::uint32_t m : {1u, 2u, 3u, 63u, 64u, 65u, 300u}) {
            for (std::uint32_t k : {m, top - m}) {
                SCOPED_TRACE("C(2^32 - 1, " + std::to_string(k) + ")");
                Digits c = binomialOf(top, k);
                Digits lhs = refProduct(plainProduct(m, 0), c);
                EXPECT_TRUE(sameValue(lhs, plainProduct(top, top - m)));
            }
        }
        EXPECT_TRUE(sameValue(binomialOf(top, top), Digits{1}));
        EXPECT_TRUE(sameValue(binomialOf(top, 0), Digits{1}));
        EXPECT_EQ(sigLen(binomialOf(top - 1, top)), 0u);
    }
}

// A large central coefficient by the default methods, cross-checked by the
// identity with the prime-swing factorials (each already checked against
// plain products above) and with the quotient method.
TEST(BinomialTest, LargeCentralCoefficientAgreesAcrossMethods) {
    const std::uint32_t n = 60000, k = 30000;
    Digits fast = binomialOf(n, k);
    {
        TuningScope scope(combinTuning{16, 300, 1, 1});
        EXPECT_TRUE(sameValue(binomialOf(n, k), fast));
    }
    Digits lhs = refProduct(refProduct(factorialOf(k), factorialOf(n - k)), fast);
    EXPECT_TRUE(sameValue(lhs, factorialOf(n)));
}

}  // namespace
