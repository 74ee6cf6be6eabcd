// The operations behind the combinatorial, byte and complement built-ins:
// range products by binary splitting against plain repeated multiplication,
// binomials against Pascal's triangle, the byte operations on the rows that
// catch byte-order and length faults, and the word-wise complement against
// its bit-by-bit definition on random operands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "interp/interp.h"
#include "support/num.h"
#include "support/testutil.h"

namespace {

std::string hexNum(const NUMR* b) {
    return hexOf(b->dig, b->ndig);
}

// Every result of these operations is normalised: no leading zero digit
// counted in ndig.
void expectNormalised(const NUMR* b) {
    EXPECT_EQ(b->ndig, nrSigDigits(b)) << "leading zero digits counted";
}

// (lo+1)·…·hi by one small multiplication after another.
std::string plainProduct(std::uint32_t hi, std::uint32_t lo) {
    Num r;
    nrSetSmall(r, 1);
    for (std::uint64_t f = std::uint64_t{lo} + 1; f <= hi; ++f)
        nrMulSmall(r, r, static_cast<digit>(f));
    return hexNum(r);
}

// ---- Range products and factorials ------------------------------------------

TEST(RangeProductTest, MatchesRepeatedMultiplication) {
    struct Row {
        std::uint32_t hi, lo;
        const char* why;
    } rows[] = {
        {0, 0, "empty range is 1"},
        {7, 7, "empty range away from 0"},
        {8, 7, "one factor"},
        {9, 7, "two factors: hi·(hi−1)"},
        {10, 7, "three factors, the last leaf shape"},
        {11, 7, "four factors: the first split"},
        {1000, 0, "1000!: many levels of splitting"},
        {1000, 999, "one factor at the top of a long range"},
        {4294967295, 4294967285, "hi + lo overflows 32 bits in the midpoint"},
        {4294967295, 4294967292, "three factors each near 2^32: carries into new digits"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Num w;
        nrRangeProduct(w, r.hi, r.lo);
        EXPECT_EQ(hexNum(w), plainProduct(r.hi, r.lo));
        expectNormalised(w);
    }
}

TEST(FactorialTest, KnownValuesAndEveryBoundaryOfTheSplitting) {
    Num w;
    nrFactorial(w, 0);
    EXPECT_EQ(hexNum(w), "1");  // 0! = 1, not the empty product 0
    nrFactorial(w, 20);
    EXPECT_EQ(decOf(w->dig, w->ndig), "2432902008176640000");
    // Small n reach each leaf shape and each split position once.
    for (std::uint32_t n = 0; n <= 70; ++n) {
        SCOPED_TRACE(n);
        nrFactorial(w, n);
        EXPECT_EQ(hexNum(w), plainProduct(n, 0));
    }
    // A result that was large before must be replaced, not added to.
    Num big(std::string(200, 'f'));
    nrFactorial(big, 3);
    EXPECT_EQ(hexNum(big), "6");
    expectNormalised(big);
}

// The product trees stop at the interrupt countdown's first, second, ...
// check until a run completes with the uninterrupted result; the sanitizer
// build's leak check covers the private halves of every interrupted level.
TEST(FactorialTest, InterruptedProductTreesUnwind) {
    struct countdownOff {
        ~countdownOff() { mpInterruptAfter(0); }
    } off;
    auto run = [](bool binomial) {
        Num w;
        if (binomial)
            nrBinomial(w, 200000, 90000);
        else
            nrFactorial(w, 100000);
        return hexNum(w);
    };
    for (bool binomial : {false, true}) {
        SCOPED_TRACE(binomial ? "binomial" : "factorial");
        const std::string want = run(binomial);
        int stopped = 0;
        for (std::uint64_t n = 1;; n *= 4) {
            mpInterruptAfter(n);
            try {
                std::string got = run(binomial);
                mpInterruptAfter(0);
                EXPECT_EQ(got, want);
                break;
            } catch (const mpInterrupted&) {
                ++stopped;
            }
        }
        EXPECT_GE(stopped, 3);
    }
}

// ---- Binomials and permutations ---------------------------------------------

TEST(BinomialTest, Rows) {
    struct Row {
        std::uint32_t n, k;
        const char* dec;
        const char* why;
    } rows[] = {
        {5, 2, "10", "plain row"},
        {5, 0, "1", "k = 0: no step at all"},
        {5, 5, "1", "k = n: min(k, n−k) is 0"},
        {2, 5, "0", "k > n"},
        {0, 0, "1", "both zero"},
        {100, 50, "100891344545564193334812497256", "intermediate values beyond 64 bits"},
        {4294967295, 2, "9223372030412324865", "n − i does not wrap; product beyond 32 bits"},
        {4294967295, 4294967293, "9223372030412324865", "symmetry takes the short side"},
        {4294967295, 4294967295, "1", "k = n at the top of the range"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Num w;
        nrBinomial(w, r.n, r.k);
        EXPECT_EQ(decOf(w->dig, w->ndig), r.dec);
        expectNormalised(w);
    }
}

TEST(BinomialTest, PascalTriangle) {
    // Every entry of rows 0 to 66 fits 64 bits; each division step must be
    // exact for the whole triangle to come out.
    std::vector<std::uint64_t> row{1};
    for (std::uint32_t n = 0; n <= 66; ++n) {
        for (std::uint32_t k = 0; k <= n + 1; ++k) {
            SCOPED_TRACE("C(" + std::to_string(n) + ", " + std::to_string(k) + ")");
            Num w;
            nrBinomial(w, n, k);
            std::uint64_t want = k <= n ? row[k] : 0;
            Digits d{static_cast<digit>(want), static_cast<digit>(want >> 32)};
            EXPECT_TRUE(sameValue(Digits(w->dig, w->dig + w->ndig), d)) << hexNum(w);
        }
        std::vector<std::uint64_t> next(row.size() + 1, 1);
        for (std::size_t k = 1; k < row.size(); ++k) next[k] = row[k - 1] + row[k];
        row = next;
    }
}

// Many factors take the quotient of two range products, few the step-by-step
// method; Pascal's rule C(n, k) = C(n−1, k−1) + C(n−1, k) ties the two
// together where k − 1 and k fall on either side of the switch, and checks
// the products far beyond it.
TEST(BinomialTest, PascalRuleAcrossTheMethods) {
    struct Row {
        std::uint32_t n, k;
    } rows[] = {
        {300, 127}, {300, 128},   {300, 129},         {300, 173},
        {256, 128}, {5000, 2500}, {4294967295u, 130}, {1000000, 999800},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("C(" + std::to_string(r.n) + ", " + std::to_string(r.k) + ")");
        Num whole, left, right, sum;
        nrBinomial(whole, r.n, r.k);
        nrBinomial(left, r.n - 1, r.k - 1);
        nrBinomial(right, r.n - 1, r.k);
        nrAdd(sum, left, right);
        expectNormalised(whole);
        EXPECT_EQ(nrCmp(whole, sum), 0) << hexNum(whole) << " vs " << hexNum(sum);
    }
}

TEST(PermutationsTest, Rows) {
    struct Row {
        std::uint32_t n, k;
        const char* dec;
        const char* why;
    } rows[] = {
        {5, 2, "20", "plain row, the two top factors of n"},
        {5, 0, "1", "k = 0 is the empty product, 1 and not 0"},
        {5, 5, "120", "k = n runs all the way down to 1, giving n!"},
        {2, 5, "0", "k > n has no arrangement; n − k must not wrap"},
        {0, 0, "1", "both zero is the empty product as well"},
        {4294967295, 2, "18446744060824649730", "factors near 2^32"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Num w;
        nrPermutations(w, r.n, r.k);
        EXPECT_EQ(decOf(w->dig, w->ndig), r.dec);
    }
    Num w;
    nrPermutations(w, 1000, 1000);  // all of 1000!
    EXPECT_EQ(hexNum(w), plainProduct(1000, 0));
    nrPermutations(w, 1000, 37);  // a range that does not start at 1
    EXPECT_EQ(hexNum(w), plainProduct(1000, 963));
}

// ---- Bytes ------------------------------------------------------------------

TEST(RevBytesTest, Rows) {
    struct Row {
        const char* x;
        std::uint64_t n;
        const char* want;
        const char* why;
    } rows[] = {
        {"1234", 2, "3412", "two bytes swapped"},
        {"12", 4, "12000000", "zero bytes in front of a short value end up low"},
        {"123456", 2, "5634", "only the n low bytes are taken"},
        {"1234", 1, "1234", "n = 1 copies"},
        {"1234", 0, "1234", "n = 0 copies"},
        {"0", 5, "0", "zero stays zero"},
        {"102030405060708090a0b", 11, "b0a090807060504030201", "across three digits"},
        {"ff00000000", 5, "ff", "leading bytes become zero: normalised"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Num x(r.x), w;
        revBytes(w, x, r.n);
        EXPECT_EQ(hexNum(w), r.want);
        expectNormalised(w);
        EXPECT_EQ(hexNum(x), r.x) << "operand changed";
        revBytes(x, x, r.n);  // in place
        EXPECT_EQ(hexNum(x), r.want) << "in place";
    }
}

TEST(GetByteTest, Rows) {
    struct Row {
        Digits x;
        std::uint64_t n;
        std::uint32_t want;
        const char* why;
    } rows[] = {
        {{0x1234}, 0, 0x34, "lowest byte"},
        {{0x1234}, 1, 0x12, "second byte"},
        {{0x1234}, 2, 0, "beyond the byte length"},
        {{0x1234, 0, 0}, 9, 0, "inside stored leading zero digits"},
        {{0x11223344, 0xAABBCCDD}, 4, 0xDD, "first byte of the second digit"},
        {{0x11223344, 0xAABBCCDD}, 7, 0xAA, "top byte of the top digit"},
        {{0x1234}, std::uint64_t{1} << 40, 0, "a position far beyond any digit"},
        {{}, 0, 0, "zero with no digits"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Num x(r.x);
        EXPECT_EQ(getByte(x, r.n), r.want);
    }
}

TEST(SetByteTest, Rows) {
    struct Row {
        const char* w;
        std::uint64_t n;
        const char* b;
        const char* want;
        const char* why;
    } rows[] = {
        {"1234", 3, "1ff", "ff001234", "b mod 256; zero bytes filled in between"},
        {"1234", 0, "0", "1200", "clearing the lowest byte"},
        {"ff000000", 3, "0", "0", "clearing the only non-zero byte normalises"},
        {"0", 9, "1", "1000000000000000000", "growing by three digits"},
        {"1234", 1, "10000000000000041", "4134", "b = 2^64 + 0x41: mod 256 of the whole number"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Num w(r.w), b(r.b);
        setByte(w, r.n, b);
        EXPECT_EQ(hexNum(w), r.want);
        expectNormalised(w);
    }
}

TEST(FillBytesTest, Rows) {
    struct Row {
        std::uint64_t n;
        const char* b;
        const char* want;
        const char* why;
    } rows[] = {
        {3, "41", "414141", "plain row"},
        {0, "7", "0", "no bytes"},
        {5, "1ff", "ffffffffff", "b mod 256, five bytes across a digit boundary"},
        {4, "100", "0", "b = 256 fills with zeros: value 0, normalised"},
        {8, "fffffffffffffff01", "101010101010101", "b mod 256 of a long number"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Num w(std::string("123456789abcdef0123")), b(r.b);  // a previous value is replaced
        fillBytes(w, r.n, b);
        EXPECT_EQ(hexNum(w), r.want);
        expectNormalised(w);
    }
}

void fillHuge() {
    Num w, b(std::string("41"));
    fillBytes(w, std::uint64_t{1} << 62, b);
}
void revHuge() {
    Num w, x(std::string("41"));
    revBytes(w, x, ~std::uint64_t{0});
}

TEST(ByteBufferDeathTest, UnallocatableBufferIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A sanitizer build may warn about the size before the report.
    EXPECT_EXIT(fillHuge(), ::testing::ExitedWithCode(1), "FATAL ERROR: Out of memory\n$");
    EXPECT_EXIT(revHuge(), ::testing::ExitedWithCode(1), "FATAL ERROR: Out of memory\n$");
}

// ---- Complement -------------------------------------------------------------

// (2^n − 1) XOR (x mod 2^n), one bit at a time.
Digits complBits(const Digits& x, std::uint64_t n) {
    Digits w(n / 32 + 1, 0);
    for (std::uint64_t i = 0; i < n; ++i) {
        digit bit = i / 32 < x.size() ? (x[i / 32] >> (i % 32)) & 1 : 0;
        if (bit == 0) w[i / 32] |= digit{1} << (i % 32);
    }
    return w;
}

TEST(ComplTest, Rows) {
    struct Row {
        const char* x;
        std::uint64_t n;
        const char* want;
        const char* why;
    } rows[] = {
        {"5", 4, "a", "plain row"},
        {"0", 64, "ffffffffffffffff", "two whole digits of ones from nothing"},
        {"12345", 0, "0", "n = 0 is 0"},
        {"ffffffff", 32, "0", "all ones complement to 0: normalised"},
        {"10000000000", 33, "1ffffffff", "bits of x above n are dropped"},
        {"5", 1, "0", "a single bit"},
        {"5", 33, "1fffffffa", "a partial digit above the operand"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Num x(r.x), w;
        complement(w, x, r.n);
        EXPECT_EQ(hexNum(w), r.want);
        expectNormalised(w);
    }
}

TEST(ComplTest, MatchesBitByBitDefinition) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 400; ++iter) {
        Digits x = randomOperand(rng, rng.below(6));
        x.resize(x.size() + rng.below(3), 0);  // stored leading zero digits
        // Counts around every digit boundary, below and beyond the operand.
        std::uint64_t n = 32 * rng.below(9) + rng.below(3) - 1;
        if (n > 1000) n = 0;
        SCOPED_TRACE("x = " + hexOf(x) + ", n = " + std::to_string(n));
        Digits want = complBits(x, n);
        Num xn(x), w;
        complement(w, xn, n);
        EXPECT_TRUE(sameValue(Digits(w->dig, w->dig + w->ndig), want)) << hexNum(w);
        expectNormalised(w);
        EXPECT_TRUE(sameValue(Digits(xn->dig, xn->dig + xn->ndig), x)) << "operand changed";
        complement(xn, xn, n);  // in place
        EXPECT_TRUE(sameValue(Digits(xn->dig, xn->dig + xn->ndig), want)) << "in place";
    }
}

}  // namespace
