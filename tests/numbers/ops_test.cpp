// Operations on NUMR objects: the exact ndig each path leaves (single-digit
// paths are not normalised, the rest are), result sizing, the zero-divisor
// and zero-modulus results, aliasing of result and operands, and identities
// over random operands stored with leading zero digits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "digits/tuning.h"
#include "numbers/numr.h"
#include "support/num.h"
#include "support/ref_core.h"
#include "support/testutil.h"
#include "support/tuning_scope.h"

namespace {

// The digits in use, leading zero digits included.
Digits stored(const NUMR* b) {
    // Leading zero digits take part in the comparison, so this is the form to use where the exact
    // ndig left by a path is being checked. value() below is for checks where only the number
    // matters.
    return Digits(b->dig, b->dig + b->ndig);
}
// The value without leading zero digits.
Digits value(const NUMR* b) {
    return Digits(b->dig, b->dig + nrSigDigits(b));
}
std::string hexNum(const NUMR* b) {
    // The tests compare these texts between normalised results and operands padded with leading
    // zero digits, so they rely on hexOf giving the same text for both. A match therefore says
    // nothing about ndig, which needs a check of its own.
    return hexOf(b->dig, b->ndig);
}

// Up to maxLen digits in a carry-breaking pattern, stored with up to two
// extra leading zero digits.
Digits randomNumber(TestRng& rng, std::uint64_t maxLen) {
    // The length is drawn from 0 to maxLen, so the empty number occurs too. With the padding added
    // below, ndig can reach maxLen + 2, and zero can arrive as {}, {0} or {0, 0}.
    Digits d = randomOperand(rng, rng.below(maxLen + 1));
    d.resize(d.size() + rng.below(3), 0);
    return d;
}

Digits randomNonZero(TestRng& rng, std::uint64_t maxLen) {
    Digits d = randomNumber(rng, maxLen);
    // A draw that is zero gets one more digit on top, and the | 1 keeps that digit from being zero
    // itself. Zero digits already there stay below it, so {0, 0} becomes {0, 0, x}: the
    // significant length can exceed maxLen, and callers must not take maxLen as a bound.
    if (sigLen(d) == 0) d.push_back(rng.digitAny() | 1);
    return d;
}

Digits pow2(std::uint64_t k) {
    // k / 32 selects the top digit and k % 32 the bit inside it. For k = 100 that is digit 3 and
    // bit 4, giving {0, 0, 0, 16}. The top digit is never zero, so the result can be compared
    // directly with stored().
    Digits d(k / 32 + 1, 0);
    d.back() = digit{1} << (k % 32);
    return d;
}

// Runs f once with a fresh result and once with the result being each listed
// operand (a fresh copy of it each time), and expects identical stored digits.
// The unaliased run must leave every operand's value and ndig alone.
using OpN = std::function<void(NUMR* w, const std::vector<NUMR*>& in)>;
void expectAliasSafe(const char* name, const OpN& f, const std::vector<Digits>& in,
                     const std::vector<std::size_t>& aliases) {
    SCOPED_TRACE(name);
    // own holds the numbers and ptr only points at them, so the two vectors must live in the same
    // scope for as long as f works on ptr.
    auto build = [&](std::vector<std::unique_ptr<Num>>& own, std::vector<NUMR*>& ptr) {
        for (const auto& d : in) {
            own.push_back(std::make_unique<Num>(d));
            ptr.push_back(own.back()->p);
        }
    };
    std::vector<std::unique_ptr<Num>> own;
    std::vector<NUMR*> ptr;
    build(own, ptr);
    Num w;
    f(w, ptr);
    // The expectation comes from the unaliased run of the same operation. This helper therefore
    // shows only that aliasing changes nothing; whether the value is right has to be checked by
    // the calling test or another one.
    Digits want = stored(w);
    for (std::size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(stored(ptr[i]), in[i]) << "operand " << i << " changed";
    for (std::size_t a : aliases) {
        std::vector<std::unique_ptr<Num>> own2;
        std::vector<NUMR*> ptr2;
        build(own2, ptr2);
        f(ptr2[a], ptr2);
        EXPECT_EQ(hexOf(stored(ptr2[a])), hexOf(want)) << "result is operand " << a;
        // The hexadecimal texts do not tell leading zero digits apart, so the length is compared
        // separately. An aliased run that gave the right value with a different ndig would fail
        // here.
        EXPECT_EQ(ptr2[a]->ndig, want.size()) << "result is operand " << a;
    }
}

// ---- Addition and subtraction ------------------------------------------------

enum class AddOp { kAdd, kSub, kAddSmall, kSubSmall };

// The result is the carry or borrow that the operation returns. The small variants read only the
// lowest digit of v, so their rows give v as a single digit.
digit runAdd(AddOp op, NUMR* w, NUMR* u, NUMR* v) {
    switch (op) {
        case AddOp::kAdd:
            return nrAdd(w, u, v);
        case AddOp::kSub:
            return nrSub(w, u, v);
        case AddOp::kAddSmall:
            return nrAddSmall(w, u, v->dig[0]);
        case AddOp::kSubSmall:
            return nrSubSmall(w, u, v->dig[0]);
    }
    return 0;
}

TEST(NumrOps, AddSubLeaveTheStatedNdig) {
    using enum AddOp;
    struct Row {
        const char* what;
        AddOp op;
        Digits u, v;
        Digits want;  // exact stored digits of the result
        // This is the carry or borrow out of the length the path works on, and a carry may be
        // stored as well. {0xFFFFFFFF} + {1} returns 1 and also holds it as a second digit, while
        // {0xFFFFFFFF} + {1, 0, 0} returns 0, because the carry stays inside the longer operand.
        digit ret;
        // A sum is sized to the longer ndig plus one digit for the carry, a difference to the
        // longer ndig alone. So {5, 0, 0} + {1} asks for 4 digits and {4, 0, 0} - {0, 0} for 3.
        // The small variants count an empty u as one digit.
        std::uint64_t size;  // length the result is sized to
    } rows[] = {
        {"one-digit add carries into a second digit", kAdd, {0xFFFFFFFF}, {1}, {0, 1}, 1, 2},
        {"0 + 0 by the one-digit path keeps one digit", kAdd, {}, {0}, {0}, 0, 2},
        {"one-digit path keeps u's leading zero digits", kAdd, {5, 0, 0}, {1}, {6, 0, 0}, 0, 4},
        {"two empty operands give an empty sum", kAdd, {}, {}, {}, 0, 1},
        {"carry out of the common length", kAdd, {0xFFFFFFFF, 0xFFFFFFFF}, {1, 0}, {0, 0, 1}, 1, 3},
        {"common-length path normalises", kAdd, {1, 0, 0}, {2, 0}, {3}, 0, 4},
        {"short u against a long v", kAdd, {0xFFFFFFFF}, {1, 0, 0}, {0, 1}, 0, 4},
        {"carry ripples through all-ones",
         kAddSmall,
         {0xFFFFFFFF, 0xFFFFFFFF},
         {1},
         {0, 0, 1},
         1,
         3},
        {"adding to an empty number", kAddSmall, {}, {0}, {0}, 0, 2},
        {"one-digit 5 - 5 keeps one zero digit", kSub, {5}, {5}, {0}, 0, 1},
        {"equal two-digit operands give an empty result", kSub, {7, 1}, {7, 1}, {}, 0, 2},
        {"1 - 2^32 borrows and wraps", kSub, {1}, {0, 1}, {1, 0xFFFFFFFF}, 1, 2},
        {"zero held as two digits is not the one-digit path", kSub, {4, 0, 0}, {0, 0}, {4}, 0, 3},
        {"empty minus empty", kSub, {}, {}, {}, 0, 0},
        {"one-digit borrow wraps the digit", kSubSmall, {3}, {5}, {0xFFFFFFFE}, 1, 1},
        {"borrow ripples, leading zeros stay counted",
         kSubSmall,
         {0, 0, 1},
         {1},
         {0xFFFFFFFF, 0xFFFFFFFF, 0},
         0,
         3},
        {"subtracting from an empty number", kSubSmall, {}, {1}, {0xFFFFFFFF}, 1, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Num w, u(r.u), v(r.v);
        EXPECT_EQ(runAdd(r.op, w, u, v), r.ret);
        EXPECT_EQ(stored(w), r.want);
        // w has to be a fresh number for this check, since storage never shrinks. A new number
        // already owns one digit, which is why a requested size of 0 still shows as 1.
        EXPECT_EQ(w->maxdig, std::max<std::uint64_t>(r.size, 1));
        EXPECT_EQ(stored(u), r.u);
        Num a(r.u), b(r.v);
        EXPECT_EQ(runAdd(r.op, a, a, b), r.ret);  // in place, as for ++ and --
        EXPECT_EQ(stored(a), r.want);
        // Only the forms that take two numbers can have v as their result. The small forms receive
        // a digit by value, so there is no second operand to overwrite.
        if (r.op == kAdd || r.op == kSub) {
            Num c(r.u), d(r.v);
            EXPECT_EQ(runAdd(r.op, d, c, d), r.ret);
            EXPECT_EQ(stored(d), r.want);
        }
    }
}

TEST(NumrOps, AddSubIdentitiesOverRandomOperands) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 300; ++iter) {
        Num u(randomNumber(rng, 40)), v(randomNumber(rng, 40)), s, back, t;
        // nrSub works over the longer stored length, leading zero digits included, so a negative
        // difference wraps modulo 2^(32n) for this n and not for the significant length.
        std::uint64_t n = std::max(u->ndig, v->ndig);
        nrAdd(s, u, v);
        nrSub(back, s, v);  // (u + v) - v = u
        ASSERT_EQ(hexNum(back), hexNum(u));
        nrSub(back, s, u);
        ASSERT_EQ(hexNum(back), hexNum(v));
        nrAdd(t, u, u);  // u + u, operands the same object
        nrShl(s, u, 1);
        ASSERT_EQ(hexNum(t), hexNum(s));
        // u < v: the digits are u - v + 2^(32n) and the borrow is 1.
        Num d;
        digit borrow = nrSub(d, u, v);
        ASSERT_EQ(borrow, nrCmp(u, v) < 0 ? 1u : 0u);
        nrAdd(t, d, v);
        // After a borrow, d + v is u + 2^(32n), and cutting to the low 32n bits removes the
        // excess. For u = 1 and v = 2^32, d is {1, 0xFFFFFFFF}, d + v is 2^64 + 1, and its low 64
        // bits are 1 again.
        nrKeepLowBits(t, 32 * std::max<std::uint64_t>(n, 1));
        ASSERT_EQ(hexNum(t), hexNum(u));
    }
}

// ---- Multiplication and powers ----------------------------------------------

enum class MulOp { kMul, kMulSmall, kSqr };

// A square has no second factor, so v is ignored there and its rows leave v empty. The small
// product reads only the lowest digit of v.
int runMul(MulOp op, NUMR* w, NUMR* u, NUMR* v) {
    switch (op) {
        case MulOp::kMul:
            return nrMul(w, u, v);
        case MulOp::kMulSmall:
            return nrMulSmall(w, u, v->dig[0]);
        case MulOp::kSqr:
            return nrSqr(w, u);
    }
    // The switch returns for each of the three operations. Should control get here after an
    // enumerator is added without a case, -1 fails the caller's check for 0.
    return -1;
}

TEST(NumrOps, ProductsLeaveTheStatedNdig) {
    using enum MulOp;
    struct Row {
        const char* what;
        MulOp op;
        Digits u, v;
        Digits want;
        // With a one-digit v the product is sized to the ndig of u plus one, otherwise to twice
        // the longer ndig. Only the right operand selects the short form: three digits times {2}
        // ask for 4, while {2} times three digits asks for 6. A square takes twice the ndig of u,
        // with an empty u counted as one digit, and a product that is zero at once on the
        // one-digit path asks for none.
        std::uint64_t size;  // length a fresh result is sized to
    } rows[] = {
        {"times zero without digits runs over the common length", kMul, {3, 4}, {}, {}, 4},
        {"times zero held as one digit takes the one-digit path", kMul, {3, 4}, {0}, {}, 0},
        {"zero without digits times a long number", kMul, {}, {1, 2}, {}, 4},
        {"zero held as digits times a long number", kMul, {0, 0, 0}, {1, 2}, {}, 6},
        {"full digits carry into the second digit",
         kMul,
         {0xFFFFFFFF},
         {0xFFFFFFFF, 0},
         {1, 0xFFFFFFFE},
         4},
        {"one-digit operand against a long one", kMul, {2}, {0, 0, 0x80000000}, {0, 0, 0, 1}, 6},
        {"long operand against a one-digit one", kMul, {0, 0, 0x80000000}, {2}, {0, 0, 0, 1}, 4},
        {"carry digit goes on top",
         kMulSmall,
         {0xFFFFFFFF, 0xFFFFFFFF},
         {0xFFFFFFFF},
         {1, 0xFFFFFFFF, 0xFFFFFFFE},
         3},
        {"no carry: normalised", kMulSmall, {5, 0, 0}, {3}, {15}, 4},
        {"empty number times a digit", kMulSmall, {}, {7}, {}, 0},
        {"zero held as digits times a digit", kMulSmall, {0, 0}, {7}, {}, 3},
        {"square of a full digit", kSqr, {0xFFFFFFFF}, {}, {1, 0xFFFFFFFE}, 2},
        {"square sized by the stored length", kSqr, {3, 0, 0}, {}, {9}, 6},
        {"square of an empty number", kSqr, {}, {}, {}, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Num w, u(r.u), v(r.v);
        EXPECT_EQ(runMul(r.op, w, u, v), 0);
        EXPECT_EQ(stored(w), r.want);
        EXPECT_EQ(w->maxdig, std::max<std::uint64_t>(r.size, 1));
        // The result may hold a longer earlier value.
        Num old(Digits(9, 0xFFFFFFFF));
        runMul(r.op, old, u, v);
        EXPECT_EQ(stored(old), r.want);
    }
}

TEST(NumrOps, ProductIdentitiesOverRandomOperands) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 200; ++iter) {
        std::uint64_t len = iter % 10 == 0 ? 200 : 30;
        // About a third of the second factors are drawn with at most two digits before padding, so
        // lopsided products occur beside those of similar length. Every tenth round draws from
        // lengths up to 200 digits.
        Num u(randomNumber(rng, len)), v(randomNumber(rng, rng.below(3) ? len : 2));
        Num w, w2, q, r;
        nrMul(w, u, v);
        ASSERT_EQ(w->ndig, nrSigDigits(w));
        nrMul(w2, v, u);
        // Comparing stored digits is stricter than comparing values. It works because products
        // come out normalised on each path, even when swapping the factors leads to a different
        // one.
        ASSERT_EQ(stored(w2), stored(w));
        if (nrIsNonZero(v)) {  // (u·v) div v = u, remainder 0
            nrDivMod(q, r, w, v);
            ASSERT_EQ(hexNum(q), hexNum(u));
            ASSERT_EQ(r->ndig, 0u);
        }
        nrMul(w, u, u);  // both operands the same object
        nrSqr(w2, u);
        ASSERT_EQ(stored(w2), stored(w));
    }
    for (int iter = 0; iter < 60; ++iter) {
        Digits a = randomNumber(rng, 25), b = randomNumber(rng, 25);
        // The Safe variants are the ones checked with the result in place of a factor; nrMul and
        // nrSqr are used in this file only with a separate result. Code that multiplies into one
        // of its own factors should follow the same split.
        expectAliasSafe("nrMulSafe",
                        [](NUMR* res, const auto& ops) { nrMulSafe(res, ops[0], ops[1]); }, {a, b},
                        {0, 1});
        expectAliasSafe("nrSqrSafe", [](NUMR* res, const auto& ops) { nrSqrSafe(res, ops[0]); },
                        {a}, {0});
        // Half the draws are limited to 0, 1 and 2, so multiplying by zero and by one is exercised
        // regularly.
        digit d = rng.below(2) ? rng.digitAny() : static_cast<digit>(rng.below(3));
        expectAliasSafe("nrMulSmall",
                        [d](NUMR* res, const auto& ops) { nrMulSmall(res, ops[0], d); }, {a}, {0});
    }
}

// Exponent 0 gives 1 for each base, zero in either stored form included, and every other result is
// normalised. For the odd exponent, 7^13 = 96889010407 = 22 * 2^32 + 0x8F08F8E7, which is the
// expected pair of digits with 22 written as 0x16.
TEST(NumrOps, PowerEdgeCases) {
    struct Row {
        const char* what;
        Digits u;
        std::uint32_t e;
        Digits want;
    } rows[] = {
        {"u^0 = 1", {3}, 0, {1}},
        {"0^0 = 1", {}, 0, {1}},
        {"0^0 = 1 with zero held as digits", {0, 0}, 0, {1}},
        {"0^5 = 0", {}, 5, {}},
        {"zero held as digits stays zero", {0, 0}, 3, {}},
        {"u^1 is u, normalised", {9, 0, 0}, 1, {9}},
        {"odd exponent, several multiplies", {7}, 13, {0x8F08F8E7, 0x16}},
        {"1 to the largest exponent", {1}, 0xFFFFFFFF, {1}},
        {"square carries into the second digit", {0xFFFFFFFF}, 2, {1, 0xFFFFFFFE}},
        {"base with leading zero digits", {0, 1, 0}, 2, {0, 0, 1}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Num w(Digits{5, 5, 5, 5}), u(r.u);  // an earlier value in w is replaced
        EXPECT_EQ(nrPow(w, u, r.e), 0);
        EXPECT_EQ(stored(w), r.want);
        EXPECT_EQ(stored(u), r.u);
    }
}

TEST(NumrOps, PowerUsesAllThirtyTwoExponentBits) {
    Num w, two(Digits{2});
    // 2^65536 has only bit 65536 set and so is 65537 bits long. An exponent reduced to 16 bits
    // would become 0 here and give the value 1.
    nrPow(w, two, 65536);  // not cut to 16 bits
    EXPECT_EQ(nrBitLen(w), 65537u);
    EXPECT_EQ(stored(w), pow2(65536));
    // 65535 is the largest exponent that fits 16 bits, so the two powers lie on either side of
    // that boundary.
    nrPow(w, two, 65535);
    EXPECT_EQ(nrBitLen(w), 65536u);
    EXPECT_EQ(stored(w), pow2(65535));
}

TEST(NumrOps, PowerMatchesRepeatedProducts) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 40; ++iter) {
        Num u(randomNumber(rng, 6)), w, acc(Digits{1});
        std::uint32_t e = static_cast<std::uint32_t>(rng.below(24));
        // acc starts at 1 and is both factor and result of each step. With e = 0 the loop does not
        // run and acc stays 1, which agrees with nrPow for a zero base as well.
        for (std::uint32_t i = 0; i < e; ++i) nrMulSafe(acc, acc, u);
        nrPow(w, u, e);
        ASSERT_EQ(hexNum(w), hexNum(acc)) << "e = " << e;
        ASSERT_EQ(w->ndig, nrSigDigits(w));
        nrPow(u, u, e);  // the base is read before the result is written
        ASSERT_EQ(hexNum(u), hexNum(acc)) << "in place, e = " << e;
    }
}

// a·a is the square whether a is one object, two objects of equal value
// (stored with different leading zeros) or a digit array compared equal; a
// value beside a+1 (equal top digits) is a product. Each against the
// schoolbook reference and nrSqr, over lengths across the square's own
// threshold in nrMul and with the square methods' thresholds lowered so that
// a few dozen digits reach Karatsuba, Toom-3 and the transform.
TEST(NumrOps, ProductOfANumberByItselfIsItsSquare) {
    // An entry of 1u << 30 is a threshold far above the 50 stored digits that operands reach in
    // this test, so the method behind it is not chosen. Going down the rows, more thresholds are
    // lowered into the tested range.
    struct Methods {
        const char* what;
        mulTuning t;
    } methods[] = {
        {"defaults", defaultMulTuning()},
        {"karatsuba", {4, 1u << 30, 1u << 30, 4, 1u << 30, 1u << 30}},
        {"toom-3", {4, 9, 1u << 30, 4, 9, 1u << 30}},
        {"transform", {4, 9, 20, 4, 9, 20}},
    };
    // nrMul and nrSqr take no tuning argument, so setMulTuning acts on state outside this test.
    // The scope object is created before the first change and lives until the last product is
    // done.
    TuningScope scope;
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (const Methods& m : methods) {
        SCOPED_TRACE(m.what);
        setMulTuning(m.t);
        for (std::uint64_t len = 1; len <= 48; ++len) {
            Digits a = randomFull(rng, len);
            // A product of two len-digit numbers fits in 2 * len digits, which is the room refMul
            // needs. The top digit can still be zero, so the reference is then cut to its
            // significant length before it is compared.
            Digits want(2 * len);
            refMul(want.data(), a.data(), len, a.data(), len);
            want.resize(sigLen(want));
            Digits padded = a;
            // y equals x in value but counts two more zero digits and is another object. Neither
            // the pointer nor ndig shows that x times y is a square, only a comparison of the
            // digits that ignores leading zeros.
            padded.resize(len + 2, 0);
            Num x(a), y(padded), w1, w2, w3;
            nrMul(w1, x, x);
            nrMul(w2, x, y);
            nrSqr(w3, x);
            EXPECT_EQ(value(w1), want) << "len " << len;
            EXPECT_EQ(value(w2), want) << "len " << len;
            EXPECT_EQ(value(w3), want) << "len " << len;
            EXPECT_EQ(w1->ndig, want.size());

            Digits b = a;  // a + 1 over a's low digits: same top, unequal
            b[0] += 1;
            // If a[0] is 0xFFFFFFFF the increment wraps to 0, and 1 is used instead of passing a
            // carry upward. The lowest digit still differs from a's, and all higher digits stay
            // equal, which keeps the two numbers alike except at the bottom. In that case b is not
            // a + 1, but the reference product is built from b itself.
            if (b[0] == 0) b[0] = 1;
            Digits prod(2 * len);
            refMul(prod.data(), a.data(), len, b.data(), len);
            Num z(b), w4;
            nrMul(w4, x, z);
            EXPECT_EQ(value(w4), Digits(prod.begin(), prod.begin() + sigLen(prod)));
        }
    }
}

// ---- Division -------------------------------------------------------------------

TEST(NumrOps, DivModEdgeCases) {
    // The last row makes the division's first guess too large for a digit. The top two digits of
    // u, 0x80000000A6CECC1B, divided by the top digit of v, 0x80000000, give 0x100000001, which
    // needs 33 bits. The true quotient is 0xFFFFFFFF, so the estimate has to be corrected and not
    // cut to 32 bits.
    struct Row {
        const char* what;
        Digits u, v;
        Digits q, r;  // exact stored digits (normalised)
    } rows[] = {
        {"divisor zero without digits", {7}, {}, {}, {}},
        {"divisor zero held as two digits", {7}, {0, 0}, {}, {}},
        {"dividend below divisor", {5}, {7}, {}, {5}},
        {"2^64 by 2^32", {0, 0, 1}, {0, 1}, {0, 1}, {}},
        {"divisor stored longer than the dividend", {9}, {4, 0, 0}, {2}, {1}},
        {"empty dividend", {}, {7}, {}, {}},
        {"dividend with leading zero digits", {10, 0, 0, 0}, {3}, {3}, {1}},
        {"33-bit quotient estimate",
         {0x7311D8A3, 0xA6CECC1B, 0x80000000},
         {0xC386BBC4, 0x80000000},
         {0xFFFFFFFF},
         {0x36989467, 0x63481058}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Num q(Digits{1, 2, 3, 4, 5, 6}), rem(Digits{6, 5, 4, 3, 2, 1}), u(r.u), v(r.v);
        // A zero divisor is not reported through the return value, which is 0 there too. Both
        // results come out empty, the remainder included, so a caller who must tell this case
        // apart has to test v first. The six digits put in q and rem beforehand show whether they
        // are really cleared.
        EXPECT_EQ(nrDivMod(q, rem, u, v), 0);
        EXPECT_EQ(stored(q), r.q);
        EXPECT_EQ(stored(rem), r.r);
        EXPECT_EQ(stored(u), r.u);
        EXPECT_EQ(stored(v), r.v);
    }
    // Dividend and divisor are one object in these rows, so preparing one of them must not disturb
    // the other. Zero by itself follows the rule for a zero divisor and gives an empty quotient,
    // not 1.
    struct Same {
        const char* what;
        Digits x;
        Digits q;
    } same[] = {
        {"x / x over several digits", {5, 6, 0}, {1}},
        {"x / x for one digit", {7}, {1}},
        {"0 / 0, same object", {0}, {}},
    };
    for (const auto& s : same) {
        SCOPED_TRACE(s.what);
        Num q, rem, x(s.x);
        nrDivMod(q, rem, x, x);
        EXPECT_EQ(stored(q), s.q);
        EXPECT_EQ(rem->ndig, 0u);
        EXPECT_EQ(stored(x), s.x);
    }
}

// In the last row u is 2 * 2^32 + 0xFFFFFFFF = 3 * 0xFFFFFFFF + 2. Its top digit 2 is smaller than
// the divisor, so it adds no quotient digit and the result is the single digit 3.
TEST(NumrOps, DivSmallEdgeCases) {
    struct Row {
        const char* what;
        Digits u;
        digit d;
        Digits want;
    } rows[] = {
        {"leading zero digits of u are dropped", {10, 0, 0}, 3, {3}},
        {"2^32 / 3", {0, 1}, 3, {1431655765}},
        {"divisor zero leaves a fresh result zero", {10, 20}, 0, {}},
        {"empty dividend", {}, 5, {}},
        {"top digit runs out", {0xFFFFFFFF, 2}, 0xFFFFFFFF, {3}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Num w, u(r.u);
        nrDivSmall(w, u, r.d);
        EXPECT_EQ(stored(w), r.want);
        // The row with divisor zero states only what a fresh result holds, so the in-place form is
        // left out for it.
        if (r.d != 0) {
            nrDivSmall(u, u, r.d);
            EXPECT_EQ(stored(u), r.want);
        }
    }
}

TEST(NumrOps, DivisionIdentitiesOverRandomOperands) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 300; ++iter) {
        std::uint64_t len = iter % 10 == 0 ? 150 : 30;
        Num u(randomNumber(rng, len)), v(randomNonZero(rng, rng.below(2) ? len : 3));
        Num q, r, back, sum;
        nrDivMod(q, r, u, v);
        ASSERT_EQ(q->ndig, nrSigDigits(q));
        ASSERT_EQ(r->ndig, nrSigDigits(r));
        // A remainder below v together with q·v + r = u determines q and r uniquely, so no second
        // division is needed as a reference. The comparison with nrDivSmall further down covers
        // the case of one significant digit, whether or not v is stored with leading zeros.
        ASSERT_LT(nrCmp(r, v), 0);
        nrMul(back, q, v);  // q·v + r = u
        nrAdd(sum, back, r);
        ASSERT_EQ(hexNum(sum), hexNum(u));
        Digits dv = value(v);
        if (dv.size() == 1) {  // the one-digit division agrees
            Num w;
            nrDivSmall(w, u, dv[0]);
            ASSERT_EQ(stored(w), stored(q));
        }
    }
}

// nrMod gives nrDivMod's remainder, over results that held longer values
// before; a one-digit divisor (leading zero digits or not) leaves q alone,
// a longer one gives the quotient in q as nrDivMod does.
TEST(NumrOps, ModAgreesWithDivMod) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 300; ++iter) {
        std::uint64_t len = iter % 10 == 0 ? 150 : rng.below(30);
        Digits dv = randomNonZero(rng, iter % 3 == 0 ? 3 : 1);
        if (iter % 4 == 0) dv.resize(dv.size() + 2);  // stored with leading zeros
        Digits ud = randomNumber(rng, len);
        Num u(ud), v(dv), q, r;
        nrDivMod(q, r, u, v);
        Digits before = randomNumber(rng, 40);
        Num mr(before), mq(before);
        nrMod(mr, mq, u, v);
        ASSERT_EQ(stored(mr), stored(r)) << "len " << len;
        // The case is decided by the significant length of v and not by the iteration.
        // randomNonZero with maxLen 1 can still return a longer value when it puts a digit on top
        // of padded zeros.
        if (value(v).size() == 1)
            ASSERT_EQ(stored(mq), before);
        else
            ASSERT_EQ(stored(mq), stored(q));
        ASSERT_EQ(stored(u), ud);
    }
    Num u(Digits{5}), zero, r(Digits{9, 9}), q;
    nrMod(r, q, u, zero);  // v = 0 gives r = 0, as nrDivMod
    EXPECT_EQ(stored(r), Digits{});
}

TEST(NumrOps, RootsBracketTheirArgument) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 40; ++iter) {
        // The two bounds determine each root. For u = 10 the square root is 3, as 9 <= 10 < 16,
        // and the cube root is 2, as 8 <= 10 < 27. Zero, which the draw can produce in several
        // stored forms, has root 0, as 0 <= 0 < 1.
        Digits x = randomNumber(rng, 12);
        Num u(x), s, c, lo, hi, one(Digits{1}), t;
        nrSqrt(s, u);  // s² <= u < (s+1)²
        ASSERT_EQ(s->ndig, nrSigDigits(s));
        nrSqr(lo, s);
        ASSERT_LE(nrCmp(lo, u), 0);
        nrAdd(t, s, one);
        nrSqr(hi, t);
        ASSERT_GT(nrCmp(hi, u), 0);
        nrCbrt(c, u);  // c³ <= u < (c+1)³
        ASSERT_EQ(c->ndig, nrSigDigits(c));
        nrPow(lo, c, 3);
        ASSERT_LE(nrCmp(lo, u), 0);
        nrAdd(t, c, one);
        nrPow(hi, t, 3);
        ASSERT_GT(nrCmp(hi, u), 0);
        expectAliasSafe("nrSqrt", [](NUMR* res, const auto& ops) { nrSqrt(res, ops[0]); }, {x},
                        {0});
        expectAliasSafe("nrCbrt", [](NUMR* res, const auto& ops) { nrCbrt(res, ops[0]); }, {x},
                        {0});
    }
}

// ---- Bits and shifts ----------------------------------------------------------

TEST(NumrOps, ShiftEdgeCases) {
    struct Row {
        const char* what;
        bool left;
        Digits u;
        std::uint64_t k;
        Digits want;
        // A left shift is sized to ndig + k / 32 + 1, the last digit taking the bits pushed out at
        // the top: one digit shifted by 100 asks for 1 + 3 + 1 = 5. A right shift asks for the
        // ndig of u, even when the result is empty.
        std::uint64_t size;  // length a fresh result is sized to
    } rows[] = {
        {"1 << 100", true, {1}, 100, {0, 0, 0, 16}, 5},
        {"empty number shifted left", true, {}, 40, {}, 2},
        {"bit crosses into a new digit", true, {0x80000001}, 1, {2, 1}, 2},
        {"leading zero digits count in the size", true, {1, 0, 0}, 32, {0, 1}, 5},
        {"2^100 >> 200", false, {0, 0, 0, 16}, 200, {}, 4},
        {"bit crosses down a digit", false, {1, 1}, 1, {0x80000000}, 2},
        {"shift by 0 normalises", false, {5, 0, 0}, 0, {5}, 3},
        {"whole-digit shift", false, {0, 0, 1}, 32, {0, 1}, 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // a is shifted in place, where source and target digits overlap. A digit overwritten
        // before it has been read would show up against the same expected digits.
        Num w, u(r.u), a(r.u);
        if (r.left) {
            nrShl(w, u, r.k);
            nrShl(a, a, r.k);
        } else {
            nrShr(w, u, r.k);
            nrShr(a, a, r.k);
        }
        EXPECT_EQ(stored(w), r.want);
        EXPECT_EQ(w->maxdig, std::max<std::uint64_t>(r.size, 1));
        EXPECT_EQ(stored(u), r.u);
        EXPECT_EQ(stored(a), r.want);
    }
}

TEST(NumrOps, ShiftIdentitiesOverRandomOperands) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 300; ++iter) {
        Digits x = randomNumber(rng, 30);
        // One draw in four is a multiple of 32 from 0 to 224. Such shifts move whole digits and
        // have no bits to carry between neighbours, and plain draws below 200 would seldom hit
        // them.
        std::uint64_t k = rng.below(4) ? rng.below(200) : 32 * rng.below(8);
        Num u(x), up, down, p, prod;
        nrShl(up, u, k);  // (u << k) >> k = u
        nrShr(down, up, k);
        ASSERT_EQ(hexNum(down), hexNum(u)) << "k = " << k;
        // p starts as zero, so setting bit k makes it exactly 2^k. The same p serves as the
        // multiplier for the left shift and as the divisor for the right shift.
        nrSetBit(p, k, 1);  // u << k = u·2^k
        nrMul(prod, u, p);
        ASSERT_EQ(stored(up), stored(prod)) << "k = " << k;
        Num q, r;  // u >> k = u div 2^k
        nrShr(down, u, k);
        nrDivMod(q, r, u, p);
        ASSERT_EQ(stored(down), stored(q)) << "k = " << k;
        expectAliasSafe("nrShl", [k](NUMR* res, const auto& ops) { nrShl(res, ops[0], k); }, {x},
                        {0});
        expectAliasSafe("nrShr", [k](NUMR* res, const auto& ops) { nrShr(res, ops[0], k); }, {x},
                        {0});
    }
}

TEST(NumrOps, BitwiseMatchesDigitByDigitAndAliases) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 200; ++iter) {
        Digits a = randomNumber(rng, 20), b = randomNumber(rng, 20);
        std::size_t n = std::max(a.size(), b.size());
        // The shorter operand is extended with zero digits, so the expected digits can be computed
        // position by position. For AND this makes everything above the shorter operand zero.
        Digits pa = padTo(a, n), pb = padTo(b, n), x(n), o(n), y(n);
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = pa[i] ^ pb[i];
            o[i] = pa[i] | pb[i];
            y[i] = pa[i] & pb[i];
        }
        Num u(a), v(b), w;
        nrXor(w, u, v);
        // sigLen drops the top digits that became zero, because the result has to be normalised:
        // {1, 3} ^ {2, 3} leaves {3}, one digit and not two.
        ASSERT_EQ(stored(w), padTo(x, sigLen(x)));
        nrOr(w, u, v);
        ASSERT_EQ(stored(w), padTo(o, sigLen(o)));
        nrAnd(w, u, v);
        ASSERT_EQ(stored(w), padTo(y, sigLen(y)));
        expectAliasSafe("nrXor", [](NUMR* res, const auto& ops) { nrXor(res, ops[0], ops[1]); },
                        {a, b}, {0, 1});
        expectAliasSafe("nrOr", [](NUMR* res, const auto& ops) { nrOr(res, ops[0], ops[1]); },
                        {a, b}, {0, 1});
        expectAliasSafe("nrAnd", [](NUMR* res, const auto& ops) { nrAnd(res, ops[0], ops[1]); },
                        {a, b}, {0, 1});
        // Addition and subtraction are only checked for aliasing here. Their one-digit path keeps
        // leading zero digits and the common-length path drops them, so the comparison of ndig
        // also catches an aliased call that takes the other path.
        expectAliasSafe("nrAdd", [](NUMR* res, const auto& ops) { nrAdd(res, ops[0], ops[1]); },
                        {a, b}, {0, 1});
        expectAliasSafe("nrSub", [](NUMR* res, const auto& ops) { nrSub(res, ops[0], ops[1]); },
                        {a, b}, {0, 1});
    }
    Num same(Digits{1, 2, 3}), w;
    nrXor(w, same, same);  // x ^ x normalises to no digits
    EXPECT_EQ(w->ndig, 0u);
}

TEST(NumrOps, SetBitAndKeepLowBits) {
    struct SetRow {
        const char* what;
        Digits b;
        // Bit k lies in digit k / 32 at position k % 32. For k = 100 that is digit 3 and position
        // 4, hence the 16 above three zero digits. Clearing that bit again leaves nothing, and the
        // result is normalised to no digits.
        std::uint64_t k;
        int flag;
        Digits want;
    } sets[] = {
        {"set far above zero", {}, 100, 1, {0, 0, 0, 16}},
        {"clear far above the value leaves it", {5}, 100, 0, {5}},
        {"clear the only bit", {0, 0, 0, 16}, 100, 0, {}},
        {"set the low bit of zero held as digits", {0, 0, 0}, 0, 1, {1}},
        {"set the top bit of a digit", {1}, 31, 1, {0x80000001}},
        {"clear inside the value", {0xFFFFFFFF}, 0, 0, {0xFFFFFFFE}},
        {"any non-zero flag sets", {}, 33, -7, {0, 2}},
    };
    for (const auto& r : sets) {
        SCOPED_TRACE(r.what);
        Num b(r.b);
        EXPECT_EQ(nrSetBit(b, r.k, r.flag), 0);
        EXPECT_EQ(stored(b), r.want);
        // Storage grows to exactly the digit holding bit k, even when clearing.
        EXPECT_EQ(b->maxdig, std::max<std::uint64_t>({r.b.size(), r.k / 32 + 1, 1}));
    }
    struct KeepRow {
        const char* what;
        Digits b;
        // Keeping k bits is the same as reducing modulo 2^k. For k = 33 one whole digit stays and
        // 33 % 32 = 1 bit of the next, so two full digits become {0xFFFFFFFF, 1}.
        std::uint64_t k;
        Digits want;
    } keeps[] = {
        {"2^40 + 7 mod 2^32", {7, 256}, 32, {7}},
        {"k = 0 keeps nothing", {7, 256}, 0, {}},
        {"k above the value keeps it", {5}, 1000, {5}},
        {"k above the value normalises", {5, 0, 0}, 1000, {5}},
        {"part of a digit", {0xFFFFFFFF, 0xFFFFFFFF}, 33, {0xFFFFFFFF, 1}},
        {"whole digits", {1, 2, 3}, 64, {1, 2}},
        {"only zero digits remain", {0, 0, 5}, 64, {}},
    };
    for (const auto& r : keeps) {
        SCOPED_TRACE(r.what);
        Num b(r.b);
        nrKeepLowBits(b, r.k);
        EXPECT_EQ(stored(b), r.want);
    }
}

// ---- Modular arithmetic and number theory -------------------------------------

TEST(NumrOps, ModularEdgeCases) {
    struct InvRow {
        const char* what;
        Digits x, m;
        Digits want;
        // 1 means that no inverse exists, and w is then empty. An empty w alone does not say so:
        // modulus 1 also gives an empty result but returns 0, so callers have to look at the
        // return value.
        int none;
    } invs[] = {
        {"3 mod 7", {3}, {7}, {5}, 0},
        {"2 mod 4 has none", {2}, {4}, {}, 1},
        {"x above the modulus", {10}, {7}, {5}, 0},
        {"x with leading zero digits", {3, 0, 0}, {7}, {5}, 0},
        {"0 mod 7 has none", {}, {7}, {}, 1},
        {"modulus 1 gives 0", {5}, {1}, {}, 0},
        {"modulus 0: 1 is its own inverse", {1}, {}, {1}, 0},
        {"modulus 0: nothing else has one", {5}, {0}, {}, 1},
        {"both empty", {}, {}, {}, 1},
    };
    for (const auto& r : invs) {
        SCOPED_TRACE(r.what);
        Num w, x(r.x), m(r.m);
        EXPECT_EQ(nrInvMod(w, x, m), r.none);
        EXPECT_EQ(stored(w), r.want);
    }
    // Exponent 0 gives 1 reduced by the modulus, hence 0 for modulus 1 but 1 for modulus 0, where
    // nothing is reduced. With modulus 0 and exponent 5 the result is empty. In the last row 1000
    // mod 7 is 6, and 6^3 = 216 = 30 * 7 + 6.
    struct PowRow {
        const char* what;
        Digits x, e, m;
        Digits want;
    } pows[] = {
        {"exponent 0, modulus 0", {2}, {}, {}, {1}},
        {"exponent 0, modulus 1", {2}, {0}, {1}, {}},
        {"exponent 0, modulus 7", {2}, {}, {7}, {1}},
        {"everything empty: 0^0 mod 0", {}, {}, {}, {1}},
        {"0^0 mod 1", {}, {}, {1}, {}},
        {"modulus 0, exponent 5", {2}, {5}, {}, {}},
        {"4^13 mod 497", {4}, {13}, {497}, {445}},
        {"base above the modulus, exponent 1", {10, 0}, {1}, {7}, {3}},
        {"base above the modulus", {1000}, {3}, {7}, {6}},
    };
    for (const auto& r : pows) {
        SCOPED_TRACE(r.what);
        Num w, x(r.x), e(r.e), m(r.m);
        nrPowMod(w, x, e, m);
        EXPECT_EQ(stored(w), r.want);
    }
    // In the row with modulus 2^32 the product (2^32 - 1)^2 has the digits {1, 0xFFFFFFFE}. It
    // needs twice the length of its factors before the reduction leaves the low digit 1.
    struct MulRow {
        const char* what;
        Digits x, y, m;
        Digits want;
    } muls[] = {
        {"3·5 mod 7", {3}, {5}, {7}, {1}},
        {"modulus 0 gives 0", {3}, {5}, {}, {}},
        {"factors above the modulus", {10, 0, 0}, {10}, {7}, {2}},
        {"product exceeds the common length", {0xFFFFFFFF}, {0xFFFFFFFF}, {0, 1}, {1}},
        {"everything empty", {}, {}, {}, {}},
    };
    for (const auto& r : muls) {
        SCOPED_TRACE(r.what);
        Num w, x(r.x), y(r.y), m(r.m);
        nrMulMod(w, x, y, m);
        EXPECT_EQ(stored(w), r.want);
    }
    // For the powers of two, {0, 0x30000000} is 3 * 2^60, so its gcd with 2^100 is 2^60, stored as
    // {0, 0x10000000}. When one operand is zero the other is the result, normalised.
    struct GcdRow {
        const char* what;
        Digits x, y;
        Digits want;
    } gcds[] = {
        {"gcd(0, 0) = 0", {}, {}, {}},
        {"gcd(12, 18)", {12}, {18}, {6}},
        {"powers of two", pow2(100), {0, 0x30000000}, {0, 0x10000000}},
        {"gcd(0, 9)", {}, {9}, {9}},
        {"gcd(9, 0) with zero held as digits", {9}, {0, 0}, {9}},
        {"leading zero digits", {9, 0, 0}, {6}, {3}},
    };
    for (const auto& r : gcds) {
        SCOPED_TRACE(r.what);
        Num w, x(r.x), y(r.y);
        EXPECT_EQ(nrGcd(w, x, y), 0);
        EXPECT_EQ(stored(w), r.want);
    }
}

TEST(NumrOps, ModularIdentitiesOverRandomOperands) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 150; ++iter) {
        Digits dx = randomNumber(rng, 12), dy = randomNumber(rng, 12);
        Digits dm = randomNonZero(rng, 10);
        Num x(dx), y(dy), m(dm), w, p, q, r;
        // x·y mod m agrees with the product reduced by division.
        nrMulMod(w, x, y, m);
        nrMul(p, x, y);
        nrDivMod(q, r, p, m);
        ASSERT_EQ(stored(w), stored(r));
        // x^(a+b) = x^a · x^b mod m, exponents long enough for the window path.
        Num ea(randomNumber(rng, 3)), eb(randomNumber(rng, 3)), es, pa, pb, ps, prod;
        nrAdd(es, ea, eb);
        nrPowMod(pa, x, ea, m);
        nrPowMod(pb, x, eb, m);
        nrPowMod(ps, x, es, m);
        nrMulMod(prod, pa, pb, m);
        ASSERT_EQ(hexNum(ps), hexNum(prod));
        // The modulus is never zero in this test, so a reduced result has to lie strictly below
        // it. For modulus 1 that leaves only 0.
        ASSERT_LT(nrCmp(ps, m), 0);
        // Short exponents agree with the plain power reduced.
        std::uint32_t e = static_cast<std::uint32_t>(rng.below(30));
        Num ne, pw;
        nrSetSmall(ne, e);
        nrPowMod(w, x, ne, m);
        // The plain power is not reduced on the way. With x of at most 12 digits before padding
        // and e at most 29, it stays within 12 * 29 = 348 digits, which keeps the division that
        // follows affordable.
        nrPow(pw, x, e);
        nrDivMod(q, r, pw, m);
        ASSERT_EQ(stored(w), stored(r)) << "e = " << e;
        // x·invmod(x, m) = 1 mod m when an inverse exists; else gcd(x, m) != 1.
        Num inv, g, one(Digits{1}), oneModM;
        int none = nrInvMod(inv, x, m);
        nrGcd(g, x, m);
        // 1 mod m is 0 when m is 1 and otherwise 1. Comparing with this value instead of a literal
        // 1 makes the check hold for modulus 1 too, where nrInvMod reports success with the result
        // 0.
        nrDivMod(q, oneModM, one, m);
        if (none == 0) {
            ASSERT_LT(nrCmp(inv, m), 0);
            nrMulMod(w, x, inv, m);
            ASSERT_EQ(stored(w), stored(oneModM));
            ASSERT_EQ(nrEqual(g, one), 1);
        } else {
            ASSERT_EQ(inv->ndig, 0u);
            ASSERT_EQ(nrEqual(g, one), 0);
        }
    }
}

TEST(NumrOps, GcdFoldsLeft) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 150; ++iter) {
        // Random numbers sharing a random factor, so the gcd is rarely 1.
        Num f(randomNonZero(rng, 3));
        Num a, b, c, ra(randomNumber(rng, 8)), rb(randomNumber(rng, 8)), rc(randomNumber(rng, 8));
        nrMul(a, ra, f);
        nrMul(b, rb, f);
        nrMul(c, rc, f);
        Num w, bc, right;
        nrCopy(w, a);  // w = gcd(gcd(a, b), c), w first operand and result
        nrGcd(w, w, b);
        Num g;
        // w is about to be folded with c, so gcd(a, b) is saved here for the cofactor checks at
        // the end of the round.
        nrCopy(g, w);
        nrGcd(w, w, c);
        // Grouping the operands the other way, gcd(a, gcd(b, c)), must give the same value as the
        // left fold.
        nrGcd(bc, b, c);
        nrGcd(right, a, bc);
        ASSERT_EQ(hexNum(w), hexNum(right));
        // g divides a and b, and the cofactors are coprime.
        if (nrIsNonZero(g)) {
            Num qa, qb, r, h;
            nrDivMod(qa, r, a, g);
            ASSERT_EQ(r->ndig, 0u);
            nrDivMod(qb, r, b, g);
            ASSERT_EQ(r->ndig, 0u);
            // Coprime cofactors show that g is the greatest common divisor and not just a common
            // one. For 12 and 18 a wrong g = 3 would leave 4 and 6, which still share 2, while the
            // right g = 6 leaves 2 and 3.
            nrGcd(h, qa, qb);
            ASSERT_EQ(stored(h), Digits{1});
        } else {
            ASSERT_TRUE(nrIsZero(a) && nrIsZero(b));
        }
    }
}

TEST(NumrOps, ModularOperationsAlias) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 60; ++iter) {
        Digits x = randomNumber(rng, 8), y = randomNumber(rng, 8), e = randomNumber(rng, 2);
        // Every fifth modulus is a zero without digits, so the special results for modulus 0 go
        // through the aliasing check as well. The alias list includes the modulus itself, which
        // must be read in full before the result replaces it.
        Digits m = iter % 5 == 0 ? Digits{} : randomNonZero(rng, 8);
        expectAliasSafe("nrPowMod",
                        [](NUMR* res, const auto& ops) { nrPowMod(res, ops[0], ops[1], ops[2]); },
                        {x, e, m}, {0, 1, 2});
        expectAliasSafe("nrMulMod",
                        [](NUMR* res, const auto& ops) { nrMulMod(res, ops[0], ops[1], ops[2]); },
                        {x, y, m}, {0, 1, 2});
        expectAliasSafe("nrInvMod",
                        [](NUMR* res, const auto& ops) { nrInvMod(res, ops[0], ops[1]); }, {x, m},
                        {0, 1});
        expectAliasSafe("nrGcd", [](NUMR* res, const auto& ops) { nrGcd(res, ops[0], ops[1]); },
                        {x, y}, {0, 1});
    }
}

// ---- Stale storage ----------------------------------------------------------------

TEST(NumrOps, StaleDigitsAboveNdigNeverEnterAResult) {
    // Storage left larger than ndig by an earlier value keeps stale digits
    // there; the operations size operands and results within that storage
    // without asking for more, and must zero what they bring into use.
    auto stale = [](const Digits& d, std::uint64_t room) {
        auto n = std::make_unique<Num>(Digits(room, 0xFFFFFFFF));
        // Lowering ndig by hand leaves the all-ones digits in storage. With d = {1} and room = 8
        // the value is 1, and seven digits of 0xFFFFFFFF lie above it. d must not be longer than
        // room, since it is copied into that storage.
        n->p->ndig = d.size();
        std::copy(d.begin(), d.end(), n->p->dig);
        return n;
    };
    struct Row {
        const char* what;
        std::function<void(NUMR*, NUMR*, NUMR*)> op;
        Digits u, v, want;
    } rows[] = {
        {"sum of one-digit operands with a carry",
         [](NUMR* w, NUMR* u, NUMR* v) { nrAdd(w, u, v); },
         {0xFFFFFFFF},
         {1},
         {0, 1}},
        {"sum against a zero without digits",
         [](NUMR* w, NUMR* u, NUMR* v) { nrAdd(w, u, v); },
         {},
         {5, 7},
         {5, 7}},
        {"one-digit sum on an empty operand",
         [](NUMR* w, NUMR* u, NUMR* v) { nrAddSmall(w, u, v->dig[0]); },
         {},
         {3},
         {3}},
        {"difference widening the shorter operand",
         [](NUMR* w, NUMR* u, NUMR* v) { nrSub(w, u, v); },
         {0, 2},
         {1, 0},
         {0xFFFFFFFF, 1}},
        {"product sized to twice the common length",
         [](NUMR* w, NUMR* u, NUMR* v) { nrMul(w, u, v); },
         {0, 1},
         {3},
         {0, 3}},
        {"product of two two-digit operands",
         [](NUMR* w, NUMR* u, NUMR* v) { nrMul(w, u, v); },
         {1, 1},
         {1, 1},
         {1, 2, 1}},
        {"or with a longer operand",
         [](NUMR* w, NUMR* u, NUMR* v) { nrOr(w, u, v); },
         {1},
         {0, 0, 4},
         {1, 0, 4}},
        {"and with a longer operand",
         [](NUMR* w, NUMR* u, NUMR* v) { nrAnd(w, u, v); },
         {3},
         {1, 8, 8},
         {1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto u = stale(r.u, 8);
        auto v = stale(r.v, 8);
        // The result starts as a zero without digits whose whole storage is all ones. A result
        // digit that is counted but never written would therefore read 0xFFFFFFFF.
        auto w = stale({}, 8);
        r.op(*w, *u, *v);
        // Only the value is compared, since leading zero digits left by a one-digit path are not
        // the concern here. A stale digit brought into use would change the value: {0, 2} - {1, 0}
        // has to be {0xFFFFFFFF, 1}, with the zero digit of u borrowing from the 2.
        EXPECT_EQ(value(*w), r.want);
        EXPECT_EQ(w->p->maxdig, 8u);  // the storage was enough: not replaced
        // The operands keep their values (and ndig) whatever was widened.
        EXPECT_EQ(stored(*u), r.u);
        EXPECT_EQ(stored(*v), r.v);
    }
}

TEST(NumrOps, PowerReplacesTheResultsStorageSafely) {
    // nrPow trades storage between its result and its scratch: the result
    // keeps the right value whatever storage it had, and repeated powers
    // into the same object agree with a fresh one.
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    Num again;
    for (int iter = 0; iter < 30; ++iter) {
        Num u(randomNumber(rng, 5)), fresh;
        std::uint32_t e = static_cast<std::uint32_t>(rng.below(40));
        nrPow(fresh, u, e);
        // again lives across the iterations, so each power meets the value and storage left by the
        // one before, which may be longer or shorter than the new result needs.
        nrPow(again, u, e);
        ASSERT_EQ(stored(again), stored(fresh)) << "e = " << e;
        ASSERT_EQ(again->ndig, nrSigDigits(again));
    }
}

}  // namespace
