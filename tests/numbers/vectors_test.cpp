// BoringSSL's big-number vectors run through the NUMR operations, with the
// inverse operations each row allows. Every other row stores its operands
// with leading zero digits, since the operations must not depend on a
// normalised ndig.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "numbers/numr.h"
#include "support/num.h"
#include "support/testutil.h"

namespace {

std::string hexNum(const NUMR* b) {
    return hexOf(b->dig, b->ndig);
}
std::string hexOfDec(const std::string& dec) {
    return hexOf(digitsFromDec(dec));
}

// The decimal column as digits; row index i decides how many leading zero
// digits are stored with it (none on even rows).
Digits load(const std::string& dec, std::size_t i) {
    // Digits run from least to most significant, so zeros appended at the end become leading
    // digits and leave the value unchanged. Index 1 adds 2 zeros, index 3 adds 1 and index 5 adds
    // 3.
    Digits d = digitsFromDec(dec);
    d.resize(d.size() + (i % 2 == 0 ? 0 : 1 + i % 3), 0);
    return d;
}

// The index counts from 0 and the label from 1, so index 0 of sum.tsv is reported as "sum.tsv row
// 1".
std::string rowName(const char* file, std::size_t i) {
    return std::string(file) + " row " + std::to_string(i + 1);
}

TEST(NumrVectors, Sum) {
    auto rows = readTsv("bignum/sum.tsv");
    // Without this check an empty table would skip the loop and the test would pass having
    // compared nothing.
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rowName("sum.tsv", i));
        const auto& r = rows[i];
        // Passing i + 1 for the second operand flips its parity, so exactly one of a and b is
        // padded in each row. At index 1, a gets 2 extra zeros and b none; at index 2, a gets none
        // and b gets 1.
        Num a(load(r[0], i)), b(load(r[1], i + 1)), s(load(r[2], i)), w;
        nrAdd(w, a, b);
        EXPECT_EQ(hexNum(w), hexOfDec(r[2]));
        // w still holds the sum here, so the reuse also checks that nrSub replaces the old
        // contents of its output.
        nrSub(w, s, a);  // Sum - A = B
        EXPECT_EQ(hexNum(w), hexOfDec(r[1]));
        nrSub(w, s, b);  // Sum - B = A
        EXPECT_EQ(hexNum(w), hexOfDec(r[0]));
    }
}

TEST(NumrVectors, Product) {
    auto rows = readTsv("bignum/product.tsv");
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rowName("product.tsv", i));
        const auto& r = rows[i];
        Num a(load(r[0], i)), b(load(r[1], i + 1)), p(load(r[2], i)), w, q, rem;
        nrMul(w, a, b);
        EXPECT_EQ(hexNum(w), hexOfDec(r[2]));
        // Equal factors let the product column serve as the expected square too, which checks
        // nrSqr against the same value as nrMul.
        if (r[0] == r[1]) {
            nrSqr(w, a);
            EXPECT_EQ(hexNum(w), hexOfDec(r[2]));
        }
        // Zero factors occur as valid products but cannot be divisors, so each division is guarded
        // separately. With A = 0 and B = 7 only the division by B runs, giving 0.
        if (nrIsNonZero(a)) {  // Product / A = B exactly
            nrDivMod(q, rem, p, a);
            EXPECT_EQ(hexNum(q), hexOfDec(r[1]));
            // A zero remainder must have no digits at all, even when the operands were stored with
            // leading zeros.
            EXPECT_EQ(rem->ndig, 0u);
        }
        if (nrIsNonZero(b)) {
            nrDivMod(q, rem, p, b);
            EXPECT_EQ(hexNum(q), hexOfDec(r[0]));
            EXPECT_EQ(rem->ndig, 0u);
        }
    }
}

TEST(NumrVectors, Quotient) {
    auto rows = readTsv("bignum/quotient.tsv");
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rowName("quotient.tsv", i));
        const auto& r = rows[i];
        Num a(load(r[0], i)), b(load(r[1], i + 1)), q, rem, back, sum;
        // There is no zero guard here, so the table must hold only non-zero divisors.
        nrDivMod(q, rem, a, b);
        EXPECT_EQ(hexNum(q), hexOfDec(r[2]));
        EXPECT_EQ(hexNum(rem), hexOfDec(r[3]));
        nrMul(back, q, b);  // Quotient·B + Remainder = A
        nrAdd(sum, back, rem);
        EXPECT_EQ(hexNum(sum), hexOfDec(r[0]));
    }
}

TEST(NumrVectors, Shift) {
    auto rows = readTsv("bignum/shift.tsv");
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rowName("shift.tsv", i));
        const auto& r = rows[i];
        std::uint64_t k = std::stoull(r[2]);
        Num a(load(r[1], i)), w, back;
        if (r[0] == "lshift") {
            nrShl(w, a, k);
            EXPECT_EQ(hexNum(w), hexOfDec(r[3]));
            // Only left shifts are undone, because a right shift drops low bits: 5 >> 1 is 2, and
            // 2 << 1 is 4, not 5.
            nrShr(back, w, k);  // (A << N) >> N = A
            EXPECT_EQ(hexNum(back), hexOfDec(r[1]));
        } else {
            // An unknown operation name ends the whole test at that row instead of being treated
            // as a right shift.
            ASSERT_EQ(r[0], "rshift");
            nrShr(w, a, k);
            EXPECT_EQ(hexNum(w), hexOfDec(r[3]));
        }
    }
}

TEST(NumrVectors, Exp) {
    auto rows = readTsv("bignum/exp.tsv");
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rowName("exp.tsv", i));
        const auto& r = rows[i];
        Num a(load(r[0], i)), w;
        // nrPow takes a plain 32-bit exponent, so the exponent column must stay below 2^32 for the
        // cast to keep its value.
        nrPow(w, a, static_cast<std::uint32_t>(std::stoul(r[1])));
        EXPECT_EQ(hexNum(w), hexOfDec(r[2]));
    }
}

TEST(NumrVectors, ModExp) {
    auto rows = readTsv("bignum/mod_exp.tsv");
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rowName("mod_exp.tsv", i));
        const auto& r = rows[i];
        Num a(load(r[0], i)), e(load(r[1], i + 1)), m(load(r[2], i)), w;
        nrPowMod(w, a, e, m);
        EXPECT_EQ(hexNum(w), hexOfDec(r[3]));
        // Checks the stored length directly: the result must carry no leading zero digits,
        // whatever padding its inputs had.
        EXPECT_EQ(w->ndig, nrSigDigits(w));
    }
}

TEST(NumrVectors, ModMul) {
    auto rows = readTsv("bignum/mod_mul.tsv");
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rowName("mod_mul.tsv", i));
        const auto& r = rows[i];
        Num a(load(r[0], i)), b(load(r[1], i + 1)), m(load(r[2], i)), w, p, q, rem;
        nrMulMod(w, a, b, m);
        EXPECT_EQ(hexNum(w), hexOfDec(r[3]));
        // This second route shares no result with nrMulMod, so a mismatch in only one of the two
        // comparisons shows which route went wrong.
        nrMul(p, a, b);  // the product reduced by division agrees
        nrDivMod(q, rem, p, m);
        EXPECT_EQ(hexNum(rem), hexOfDec(r[3]));
    }
}

TEST(NumrVectors, ModInv) {
    auto rows = readTsv("bignum/mod_inv.tsv");
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rowName("mod_inv.tsv", i));
        const auto& r = rows[i];
        Num a(load(r[0], i)), m(load(r[1], i + 1)), w, back, one(Digits{1}), q, oneModM;
        // A return of 0 means an inverse was found, so each row needs an A that is coprime to M.
        EXPECT_EQ(nrInvMod(w, a, m), 0);
        EXPECT_EQ(hexNum(w), hexOfDec(r[2]));
        nrMulMod(back, a, w, m);  // A·A⁻¹ = 1 mod M
        // One is reduced by M before the comparison because for M = 1 both sides must be 0, not 1.
        nrDivMod(q, oneModM, one, m);
        EXPECT_EQ(hexNum(back), hexNum(oneModM));
    }
}

TEST(NumrVectors, Gcd) {
    auto rows = readTsv("bignum/gcd.tsv");
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rowName("gcd.tsv", i));
        const auto& r = rows[i];
        Num a(load(r[0], i)), b(load(r[1], i + 1)), w, p, lcm, rem;
        nrGcd(w, a, b);
        EXPECT_EQ(hexNum(w), hexOfDec(r[2]));
        // Swapping the arguments checks symmetry and also moves the padded operand to the other
        // position.
        nrGcd(w, b, a);
        EXPECT_EQ(hexNum(w), hexOfDec(r[2]));
        // The gcd is zero only when A and B are both zero, and then there is nothing to divide by.
        // Otherwise it divides the product exactly: for 4 and 6, 24 / 2 gives 12 with no
        // remainder.
        if (nrIsNonZero(w)) {  // lcm = A·B / gcd
            nrMul(p, a, b);
            nrDivMod(lcm, rem, p, w);
            EXPECT_EQ(hexNum(lcm), hexOfDec(r[3]));
            EXPECT_EQ(rem->ndig, 0u);
        }
    }
}

}  // namespace
