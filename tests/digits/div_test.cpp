// Long division: crafted operands for each branch of the quotient estimate,
// the trivial-quotient shortcuts and zero divisors, then random operands
// against the shift-and-subtract reference and the identity u = q·v + r.
#include <gtest/gtest.h>

#include <string>

#include "digits/kernels.h"
#include "digits/tuning.h"
#include "support/ref_core.h"
#include "support/ref_div.h"
#include "support/testutil.h"
#include "support/tuning_scope.h"

namespace {

constexpr digit kJunk = 0xDEADBEEFu;  // prefilled output: catches digits left unwritten

struct Division {
    Digits q, r;
    int rc;
};

Division divide(const Digits& u, const Digits& v) {
    Division d{Digits(u.size(), kJunk), Digits(u.size(), kJunk), 0};
    d.rc = mpDivMod(d.q.data(), d.r.data(), u.data(), u.size(), v.data(), v.size());
    return d;
}

Division divideRef(const Digits& u, const Digits& v) {
    Division d{Digits(u.size(), kJunk), Digits(u.size(), kJunk), 0};
    d.rc = refDivMod(d.q.data(), d.r.data(), u.data(), u.size(), v.data(), v.size());
    return d;
}

// Value comparison ignoring leading zero digits: -1, 0, 1.
int cmpValue(const Digits& a, const Digits& b) {
    std::uint64_t n = sigLen(a), m = sigLen(b);
    if (n != m) return n < m ? -1 : 1;
    for (std::uint64_t i = n; i-- > 0;)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

// a·b + c by the reference product.
Digits mulAdd(const Digits& a, const Digits& b, const Digits& c) {
    Digits w(a.size() + b.size() + c.size() + 1, 0);
    refMul(w.data(), a.data(), a.size(), b.data(), b.size());
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        carry += std::uint64_t{w[i]} + (i < c.size() ? c[i] : 0);
        w[i] = static_cast<digit>(carry);
        carry >>= 32;
    }
    return w;
}

// v − 1 for a non-zero v: the largest remainder v allows.
Digits minusOne(Digits v) {
    for (std::size_t i = 0; v[i]-- == 0;) ++i;
    return v;
}

// mpDivMod(u, v) agrees with the reference division and leaves v as it was;
// returns its result.
Division expectAsReference(const Digits& u, const Digits& v) {
    SCOPED_TRACE("u " + hexOf(u) + " / v " + hexOf(v));
    const Digits vBefore = v;
    Division d = divide(u, v), ref = divideRef(u, v);
    EXPECT_EQ(d.rc, ref.rc);
    EXPECT_EQ(d.q, ref.q);
    EXPECT_EQ(d.r, ref.r);
    EXPECT_EQ(v, vBefore);
    return d;
}

// mpDivMod(u, v) gives back exactly q and r, for u = q·v + r built by the
// caller with r < v.
void expectDividesBack(const Digits& u, const Digits& v, const Digits& q, const Digits& r) {
    SCOPED_TRACE("q " + hexOf(q) + " v " + hexOf(v) + " r " + hexOf(r));
    Division d = divide(u, v);
    EXPECT_EQ(d.rc, 0);
    EXPECT_TRUE(sameValue(d.q, q)) << hexOf(d.q);
    EXPECT_TRUE(sameValue(d.r, r)) << hexOf(d.r);
}

// The full contract for a non-zero v: q and r of ul digits, u = q·v + r,
// r < v.
void expectDivision(const Digits& u, const Digits& v, const Division& d) {
    EXPECT_EQ(d.rc, 0);
    ASSERT_EQ(d.q.size(), u.size());
    EXPECT_TRUE(sameValue(mulAdd(d.q, v, d.r), u)) << "q " << hexOf(d.q) << " r " << hexOf(d.r);
    EXPECT_LT(cmpValue(d.r, v), 0) << "r " << hexOf(d.r);
}

TEST(DivModTest, CraftedOperands) {
    struct Row {
        const char* name;
        Digits u, v, q, r;  // least significant digit first
    };
    const Row rows[] = {
        // Divisor with a zero low digit and a zero top digit: normalisation by 31 bits.
        {"2^64 / 2^32", {0, 0, 1}, {0, 1, 0}, {0, 1}, {}},
        // Single-digit u < v: the shortcut must copy u into r.
        {"5 / 7", {5}, {7}, {}, {5}},
        // Equal single digits.
        {"7 / 7", {7}, {7}, {1}, {}},
        // Top remainder digit equals the divisor's top digit: q̂ = 2^32 - 1 without
        // mpDivDouble, then one correction by the second-digit test.
        {"33-bit estimate",
         {0x7311D8A3, 0xA6CECC1B, 0x80000000},
         {0xC386BBC4, 0x80000000},
         {0xFFFFFFFF},
         {0x36989467, 0x63481058}},
        // q̂ passes the two-digit test but q̂·v exceeds the window: add-back (D6).
        {"add back, normalised divisor",
         {0, 0, 0x80000000, 0x091A2B3C},
         {0xFFFFFFFF, 0, 0x80000000},
         {0x12345678},
         {0x12345678, 0xEDCBA988, 0x7FFFFFFF}},
        // Add-back and the 33-bit estimate in one three-digit quotient, divisor
        // shifted by 31 bits.
        {"add back, shifted divisor",
         {0x1F4E52D6, 0, 0x80000000, 0xFFFFFFFF, 0xC39FC593},
         {0xFFFFFFFF, 0xFFFFFFFF, 0x1},
         {0xF0E7F165, 0xFFFFFFFF, 0x61CFE2C9},
         {0x1036443B}},
        // Add-back right after a 33-bit estimate, all-ones divisor.
        {"add back after 33-bit estimate",
         {0x50D7D13F, 0, 0x1, 0xFFFFFFFF, 0xFFFFFFFE},
         {0x54F46A69, 0xFFFFFFFF, 0xFFFFFFFF},
         {0xFFFFFFFF, 0xFFFFFFFE},
         {0xA5CC3BA8, 0x54F46A68, 0xAB0B9597}},
        // The second-digit test fires twice.
        {"two corrections",
         {0x015C33B2, 0, 0x21DA8979, 0x21DA8979},
         {0xFFFFFFFE, 1, 1},
         {0xDE257687, 0x21DA8978},
         {0xBDA720C0, 0x876A25E3}},
        // Multi-digit u < v of equal length: differs only in the low digit.
        {"u < v, same length", {5, 9}, {6, 9}, {}, {5, 9}},
        // Multi-digit u == v: q = 1 must be set over all ul digits.
        {"u == v, three digits", {1, 2, 3}, {1, 2, 3}, {1}, {}},
        // u has fewer significant digits than v.
        {"u shorter than v", {0xFFFFFFFF, 0, 0}, {0, 1}, {}, {0xFFFFFFFF}},
        // One significant divisor digit in a longer array: the short division path.
        {"2^32 / 3", {0, 1}, {3, 0, 0}, {1431655765}, {1}},
        // Leading zero digits in both, v longer than u.
        {"padded operands",
         {0x89ABCDEF, 0x01234567, 0xFFFFFFFF, 0, 0},
         {0x00000001, 0x00010000, 0, 0, 0, 0},
         {0xFFFF0122, 0xFFFF},
         {0x89ACCCCD, 0x4567}},
        // Dividend of length 0.
        {"empty u", {}, {3}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Digits v = row.v;
        Division d = divide(row.u, row.v);
        EXPECT_EQ(d.rc, 0);
        EXPECT_EQ(d.q, padTo(row.q, row.u.size())) << hexOf(d.q);
        EXPECT_EQ(d.r, padTo(row.r, row.u.size())) << hexOf(d.r);
        expectDivision(row.u, row.v, d);
        EXPECT_EQ(row.v, v);
    }
}

TEST(DivModTest, ZeroDivisorReturnsMinusOneWithZeros) {
    struct Row {
        const char* name;
        Digits u, v;
    };
    const Row rows[] = {
        {"7 / 0", {7}, {0}},                         // the design's row
        {"divisor of length 0", {1, 2}, {}},         // no digits at all to look at
        {"padded zero divisor", {1, 2}, {0, 0, 0}},  // zero digits beyond u's length
        {"0 / 0", {0, 0}, {0, 0}},                   // zero dividend does not win
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Division d = divide(row.u, row.v);
        EXPECT_EQ(d.rc, -1);
        EXPECT_EQ(d.q, Digits(row.u.size(), 0));
        EXPECT_EQ(d.r, Digits(row.u.size(), 0));
    }
}

// v may be the very array u: q = 1, r = 0 for non-zero u, -1 for zero.
TEST(DivModTest, DivisorSameArrayAsDividend) {
    struct Row {
        const char* name;
        Digits u;
        int rc;
    };
    const Row rows[] = {
        {"one digit", {9}, 0},                                 // short division path
        {"normalised top digit", {5, 0x80000000}, 0},          // no shift needed
        {"needs a shift", {0xFFFFFFFF, 0xFFFFFFFF, 1, 0}, 0},  // shift, padding digit
        {"zero", {0, 0}, -1},                                  // zero divisor check first
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Digits u = row.u, q(u.size(), kJunk), r(u.size(), kJunk);
        EXPECT_EQ(mpDivMod(q.data(), r.data(), u.data(), u.size(), u.data(), u.size()), row.rc);
        EXPECT_EQ(q, padTo(row.rc == 0 ? Digits{1} : Digits{}, u.size()));
        EXPECT_EQ(r, Digits(u.size(), 0));
        EXPECT_EQ(u, row.u);
    }
}

// Random u and v of independent lengths 0..60 digits, in the carry-breaking
// patterns, against the reference and the identity.
TEST(DivModTest, RandomMatchesReference) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 2000; ++iter) {
        const Digits u = randomOperand(rng, rng.below(61));
        const Digits v = randomOperand(rng, rng.below(61));
        const Division d = expectAsReference(u, v);
        if (sigLen(v) != 0) expectDivision(u, v, d);
        if (HasFailure()) return;
    }
}

// u built as q·v + r with q and r chosen: quotient digits of all ones, and r
// at its largest (v - 1), are where estimates go wrong.
TEST(DivModTest, RecoversChosenQuotientAndRemainder) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 1000; ++iter) {
        Digits v = randomOperand(rng, rng.below(30) + 1);
        if (sigLen(v) == 0) v[0] = 1;
        const Digits q = randomOperand(rng, rng.below(30) + 1);
        Digits r(v.size(), 0);
        switch (rng.below(3)) {
            case 0:  // r = v - 1
                r = minusOne(v);
                break;
            case 1: {  // r random below v
                Digits t = randomOperand(rng, v.size()), quot(v.size());
                refDivMod(quot.data(), r.data(), t.data(), t.size(), v.data(), v.size());
                break;
            }
            default:  // r = 0
                break;
        }
        expectDividesBack(mulAdd(q, v, r), v, q, r);
        if (HasFailure()) return;
    }
}

// ---- Algorithm D on 64-bit limbs ---------------------------------------------
// Algorithm D runs on 64-bit limbs with the 3/2 reciprocal where the compiler
// has a 128-bit product; limbBits 32 selects the portable kernel on digits.
// Both are checked wherever this machine has them (the 32-bit one always).

// Sets the base case's limb width (and optionally the thresholds) for one
// test and restores the tuning afterwards.
struct LimbBits {
    divTuning saved = currentDivTuning();
    explicit LimbBits(unsigned bits, std::uint64_t recursive = 1u << 30,
                      std::uint64_t newton = 1u << 30) {
        setDivTuning(divTuning{recursive, newton, bits});
    }
    ~LimbBits() { setDivTuning(saved); }
};

// A divisor of n >= 3 digits whose top limb (as this kernel sees it after
// normalisation) is 2^63 or 2^64 - 1 and whose other digits are all ones,
// zeros or random: the 3/2 division's extreme reciprocals, and with the
// low digits all ones the estimate from the top two limbs is most often one
// too large. With either parity of n the top limb is (v[n-1], v[n-2]): an
// odd divisor is padded with a zero digit below.
Digits limbDivisor(TestRng& rng, std::uint64_t n, int top, int low) {
    Digits v = low == 0 ? Digits(n, 0xFFFFFFFFu) : low == 1 ? Digits(n, 0) : randomFull(rng, n);
    if (top == 0) {
        v[n - 1] = 0x80000000u;
        v[n - 2] = 0;
    } else {
        v[n - 1] = v[n - 2] = 0xFFFFFFFFu;
    }
    return v;
}

// Both kernels against the reference over random lengths of 0 to 60 digits,
// odd and even, in the carry-breaking patterns, and the identity.
TEST(DivModLimbTest, RandomMatchesReferenceBothKernels) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (unsigned bits : {32u, 64u}) {
        LimbBits kernel(bits);
        SCOPED_TRACE("limb bits " + std::to_string(bits));
        for (int iter = 0; iter < 1500; ++iter) {
            const Digits u = randomOperand(rng, rng.below(61));
            const Digits v = randomOperand(rng, rng.below(61));
            const Division d = expectAsReference(u, v);
            if (sigLen(v) != 0) expectDivision(u, v, d);
            if (HasFailure()) return;
        }
    }
}

// The limb kernel's rare branches, on both kernels: u = q·v + r with the
// divisors of limbDivisor, r = v - 1 (the estimate one too large: the
// add-back) or 0, q all ones (windows whose top limbs equal the divisor's:
// the quotient limb at its maximum without the 3/2 division) or random,
// every length parity of divisor and quotient; and u = v·β^k - 1 and
// u = v·β^k + v - 1, whose top digits are the divisor's.
TEST(DivModLimbTest, CraftedOperandsAtTheRareBranches) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (unsigned bits : {32u, 64u}) {
        LimbBits kernel(bits);
        SCOPED_TRACE("limb bits " + std::to_string(bits));
        for (std::uint64_t n = 3; n <= 10; ++n) {
            for (int top = 0; top < 2; ++top) {
                for (int low = 0; low < 3; ++low) {
                    SCOPED_TRACE("n " + std::to_string(n) + " top " + std::to_string(top) +
                                 " low " + std::to_string(low));
                    const Digits v = limbDivisor(rng, n, top, low);
                    for (std::uint64_t qn = 1; qn <= 6; ++qn) {
                        Digits q = randomFull(rng, qn);
                        if (qn % 2 == 0) q.assign(qn, 0xFFFFFFFFu);
                        expectDividesBack(mulAdd(q, v, minusOne(v)), v, q, minusOne(v));
                        expectDividesBack(mulAdd(q, v, {}), v, q, {});
                        // v·β^qn - 1 and v·β^qn + v - 1: the top digits are v's.
                        Digits shifted(qn, 0);
                        shifted.insert(shifted.end(), v.begin(), v.end());
                        expectAsReference(minusOne(shifted), v);
                        expectAsReference(mulAdd(shifted, {1}, minusOne(v)), v);
                    }
                    // v = u, and v inside a longer u.
                    expectAsReference(v, v);
                    expectAsReference(padTo(v, n + 3), v);
                    if (HasFailure()) return;
                }
            }
        }
    }
}

// The recursion and the Newton division on top of either kernel, thresholds
// lowered so that their pieces are a few limbs long.
TEST(DivModLimbTest, RecursionAndNewtonOverBothKernels) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (unsigned bits : {32u, 64u}) {
        for (std::uint64_t cut : {5u, 8u, 13u}) {
            for (std::uint64_t newton : {9u, 1u << 30}) {
                LimbBits kernel(bits, cut, newton);
                SCOPED_TRACE("bits " + std::to_string(bits) + " cut " + std::to_string(cut) +
                             " newton " + std::to_string(newton));
                for (int iter = 0; iter < 120; ++iter) {
                    const Digits u = randomOperand(rng, rng.below(131));
                    const Digits v = rng.below(3) == 0
                                         ? limbDivisor(rng, rng.below(40) + 3, iter % 2, iter % 3)
                                         : randomOperand(rng, rng.below(71));
                    expectAsReference(u, v);
                    if (HasFailure()) return;
                }
            }
        }
    }
}

// The limb kernel's multiply-and-subtract row comes from the kernel set:
// every set this processor runs, with Algorithm D alone and under lowered
// recursion and Newton thresholds, against the reference.
TEST(DivModLimbTest, EveryKernelSetMatchesReference) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    const mpKernelSet* saved = mpKernels;
    for (int i = 0; i < mpKernelSetCount(); ++i) {
        const char* name = mpKernelSetAt(i).name;
        if (!mpSelectKernels(name)) continue;
        for (std::uint64_t cut : {8u, 1u << 30}) {
            LimbBits kernel(64, cut, cut == 8 ? 24 : 1u << 30);
            SCOPED_TRACE(std::string("set ") + name + " cut " + std::to_string(cut));
            for (int iter = 0; iter < 200; ++iter) {
                const Digits u = randomOperand(rng, rng.below(161));
                const Digits v = rng.below(3) == 0
                                     ? limbDivisor(rng, rng.below(60) + 3, iter % 2, iter % 3)
                                     : randomOperand(rng, rng.below(81));
                expectAsReference(u, v);
                if (HasFailure()) break;
            }
        }
        if (HasFailure()) break;
    }
    mpKernels = saved;
}

// ---- Burnikel–Ziegler recursion ---------------------------------------------
// The recursive division is reached from a divisor and a quotient of
// recursiveDigits significant digits each; the tests below lower that to a
// few digits so that short operands run through every level of it.

// The division's tuning with the recursion (and Newton's division) from
// these digits on, for a TuningScope.
divTuning recursiveFrom(std::uint64_t digits,
                        std::uint64_t newton = defaultDivTuning().newtonDigits) {
    return divTuning{digits, newton};
}

// Divisors that stress the corrections, by kind: all ones (every estimate
// of a top digit is β - 1), top digit 0x80000000 (the smallest normalised
// divisor, the largest estimate errors), a power of two, a top digit of 1
// (normalised by 31 bits); any other kind is uniform.
Digits craftedDivisor(TestRng& rng, std::uint64_t n, int kind) {
    Digits v = randomFull(rng, n);
    if (kind == 0) v.assign(n, 0xFFFFFFFFu);
    if (kind == 1) v[n - 1] = 0x80000000u;
    if (kind == 2) {  // 0x80000000 then zeros: a power of two
        v.assign(n, 0);
        v[n - 1] = 0x80000000u;
    }
    if (kind == 3) v[n - 1] = 1;  // shift by 31 bits
    return v;
}

// The recursion against the bit-serial reference, threshold swept from
// below its floor of 4 upwards, dividends up to 130 digits and divisors up to 70, so
// both the quotient-longer-than-divisor blocks and the truncated divisor
// (quotient shorter than the divisor) run at several depths.
TEST(DivModRecursiveTest, RandomMatchesReferenceAcrossThresholds) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t cut : {1u, 4u, 5u, 7u, 12u, 24u}) {
        TuningScope lowered(recursiveFrom(cut));
        SCOPED_TRACE("threshold " + std::to_string(cut));
        for (int iter = 0; iter < 250; ++iter) {
            const Digits u = randomOperand(rng, rng.below(131));
            const Digits v = randomOperand(rng, rng.below(71));
            expectAsReference(u, v);
            if (HasFailure()) return;
        }
    }
}

// u = q·v + r with q and r chosen on those divisors: q all ones (the
// truncated-divisor estimate saturates at β^m - 1), r = v - 1 (the most
// add-backs); each row names the quotient and remainder shape.
TEST(DivModRecursiveTest, RecoversCraftedQuotientAndRemainder) {
    struct Row {
        const char* name;
        int qKind, rKind;  // q: 0 all ones, 1 random, 2 top all ones; r: 0 v-1, 1 0, 2 random
    };
    const Row rows[] = {
        {"all-ones quotient, r = v - 1", 0, 0},        // saturated Q̂ and the most add-backs
        {"all-ones quotient, r = 0", 0, 1},            // exact division after saturation
        {"random quotient, r = v - 1", 1, 0},          // remainder at its bound in every step
        {"all-ones top of quotient, random r", 2, 2},  // saturation in the high half only
    };
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    TuningScope lowered(recursiveFrom(4));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int iter = 0; iter < 60; ++iter) {
            const Digits v = craftedDivisor(rng, rng.below(40) + 2, iter % 5);
            Digits q = randomFull(rng, rng.below(60) + 1);
            if (row.qKind == 0) q.assign(q.size(), 0xFFFFFFFFu);
            if (row.qKind == 2)
                for (std::size_t i = q.size() / 2; i < q.size(); ++i) q[i] = 0xFFFFFFFFu;
            Digits r(v.size(), 0);
            if (row.rKind == 0) {
                r = minusOne(v);
            } else if (row.rKind == 2) {
                Digits t = randomFull(rng, v.size()), quot(v.size());
                refDivMod(quot.data(), r.data(), t.data(), t.size(), v.data(), v.size());
            }
            expectDividesBack(mulAdd(q, v, r), v, q, r);
            if (HasFailure()) return;
        }
    }
}

// Unbalanced lengths: a dividend many times the divisor's length (blocks),
// just longer (a short quotient through the truncated divisor), and padded
// arrays whose significant lengths differ from ul and vl. Checked by the
// identity, with the default threshold and with a lowered one.
TEST(DivModRecursiveTest, UnbalancedLengths) {
    struct Row {
        const char* name;
        std::uint64_t un, vn, pad;  // significant lengths, zero digits added to both arrays
        std::uint64_t cut;          // recursion threshold
    };
    const Row rows[] = {
        {"many blocks, short divisor", 400, 9, 0, 4},      // quotient 392 digits in 9-digit blocks
        {"blocks with a short top block", 101, 20, 3, 4},  // 82 = 4·20 + 2
        {"quotient one digit short of divisor", 61, 31, 0, 4},    // truncated, j = 1
        {"quotient much shorter than divisor", 80, 70, 5, 4},     // truncated, j = 59
        {"default threshold, 2n/n", 1600, 800, 0, 0},             // the recursion at its real size
        {"default threshold, 3n/n", 2400, 700, 2, 0},             // blocks at real size
        {"default threshold, short quotient", 1300, 1000, 0, 0},  // truncated at real size
    };
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TuningScope lowered(recursiveFrom(row.cut ? row.cut : defaultDivTuning().recursiveDigits));
        for (int kind = 0; kind < 5; ++kind) {
            const Digits u = padTo(randomFull(rng, row.un), row.un + row.pad);
            const Digits v = padTo(craftedDivisor(rng, row.vn, kind), row.vn + row.pad);
            const Digits vBefore = v;
            Division d = divide(u, v);
            expectDivision(u, v, d);
            EXPECT_EQ(v, vBefore);
            if (HasFailure()) return;
        }
    }
}

// v the same array as u takes the q = 1 shortcut before any scratch copy;
// v inside u (its high part) is a genuine recursive division that must
// read v as it was.
TEST(DivModRecursiveTest, DivisorInsideDividend) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    TuningScope lowered(recursiveFrom(4));
    for (int iter = 0; iter < 40; ++iter) {
        Digits u = randomOperand(rng, rng.below(80) + 1);
        const Digits before = u;
        const std::uint64_t off = rng.below(u.size());
        Digits q(u.size(), kJunk), r(u.size(), kJunk);
        int rc = mpDivMod(q.data(), r.data(), u.data(), u.size(), u.data(), u.size());
        EXPECT_EQ(rc, sigLen(u) ? 0 : -1);
        EXPECT_EQ(q, padTo(sigLen(u) ? Digits{1} : Digits{}, u.size()));
        EXPECT_EQ(r, Digits(u.size(), 0));
        const Digits v(u.begin() + static_cast<std::ptrdiff_t>(off), u.end());
        Division ref = divideRef(u, v);
        rc = mpDivMod(q.data(), r.data(), u.data(), u.size(), u.data() + off, u.size() - off);
        EXPECT_EQ(rc, ref.rc);
        EXPECT_EQ(q, ref.q);
        EXPECT_EQ(r, ref.r);
        EXPECT_EQ(u, before);
        if (HasFailure()) return;
    }
}

// ---- Division by a Newton reciprocal ----------------------------------------
// Reached from a divisor and a quotient of newtonDigits significant digits
// each; lowered here to a few digits, which also lowers the reciprocal's base
// case, so that short operands run through the Newton steps, the blocks and
// their corrections.

// Against the bit-serial reference, the Newton threshold swept from below its
// floor of 4 upwards, with the recursion's threshold below, at and above it
// (the reciprocal's base case divides by the recursion or Algorithm D), in
// the carry-breaking patterns, one divisor in three of a crafted kind.
TEST(DivModNewtonTest, RandomMatchesReferenceAcrossThresholds) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    struct Cut {
        std::uint64_t recursive, newton;
    };
    for (Cut cut : {Cut{4, 1}, Cut{4, 5}, Cut{40, 6}, Cut{8, 9}, Cut{4, 17}, Cut{12, 30}}) {
        TuningScope lowered(recursiveFrom(cut.recursive, cut.newton));
        SCOPED_TRACE("thresholds " + std::to_string(cut.recursive) + ", " +
                     std::to_string(cut.newton));
        for (int iter = 0; iter < 250; ++iter) {
            const Digits u = randomOperand(rng, rng.below(161));
            const Digits v = iter % 3 == 0 ? craftedDivisor(rng, rng.below(80) + 2, iter % 4)
                                           : randomOperand(rng, rng.below(81));
            expectAsReference(u, v);
            if (HasFailure()) return;
        }
    }
}

// u = q·v + r at the corrections' edges: quotient blocks of all ones (the
// estimate saturates at β^k), r = v - 1 and r = 0 (the estimate's error at
// either end), a divisor of top digit 0x80000000 then zeros or all ones
// below (the reciprocal at its largest, and its truncation error largest).
TEST(DivModNewtonTest, RecoversCraftedQuotientAndRemainder) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    TuningScope lowered(recursiveFrom(4, 4));
    for (int iter = 0; iter < 600; ++iter) {
        const std::uint64_t vn = rng.below(70) + 2;
        Digits v = craftedDivisor(rng, vn, iter % 6);
        if (iter % 6 == 5) {  // 0x80000000 over all ones
            v.assign(vn, 0xFFFFFFFFu);
            v[vn - 1] = 0x80000000u;
        }
        Digits q = randomFull(rng, rng.below(150) + 1);
        if (iter % 3 == 0) q.assign(q.size(), 0xFFFFFFFFu);
        if (iter % 3 == 1)
            for (std::size_t i = q.size() / 3; i < q.size(); i += 2) q[i] = 0xFFFFFFFFu;
        Digits r(v.size(), 0);
        if (iter % 2 == 0) r = minusOne(v);
        expectDividesBack(mulAdd(q, v, r), v, q, r);
        if (HasFailure()) return;
    }
}

// Shapes of the blocks: a quotient many times the divisor's length (blocks
// of k = n digits under one reciprocal), a quotient just reaching the
// threshold, one block and a quotient one digit over a power of two (a
// one-digit top block), and at the default threshold the real sizes, with
// padded arrays. Checked by the identity.
TEST(DivModNewtonTest, UnbalancedLengths) {
    struct Row {
        const char* name;
        std::uint64_t un, vn, pad;  // significant lengths, zero digits added to both arrays
        std::uint64_t newton;       // Newton threshold, 0 for the default
    };
    const Row rows[] = {
        {"many blocks, short divisor", 700, 9, 0, 4},                    // k = 9, 78 blocks
        {"long quotient, divisor below the threshold", 300, 10, 1, 24},  // qn >= 8·vn
        {"two-digit divisor, one-digit blocks", 41, 2, 0, 4},            // k = 1
        {"quotient at the threshold", 69, 60, 2, 10},                    // qn = 10: one block
        {"quotient one past 2^6", 129, 64, 0, 8},                        // blocks 1 + 2·32
        {"quotient shorter than divisor", 90, 80, 3, 8},                 // qn = 11 < vn
        {"default threshold, 2n/n", 12800, 6400, 0, 0},            // the method at its real size
        {"default threshold, short quotient", 12300, 6100, 1, 0},  // qn = 6201
    };
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TuningScope lowered(
            recursiveFrom(defaultDivTuning().recursiveDigits,
                          row.newton ? row.newton : defaultDivTuning().newtonDigits));
        for (int kind = 0; kind < (row.newton ? 5 : 2); ++kind) {
            const Digits u = padTo(randomFull(rng, row.un), row.un + row.pad);
            const Digits v = padTo(craftedDivisor(rng, row.vn, kind), row.vn + row.pad);
            const Digits vBefore = v;
            Division d = divide(u, v);
            expectDivision(u, v, d);
            EXPECT_EQ(v, vBefore);
            if (HasFailure()) return;
        }
    }
}

// The remainder of each block and the reciprocal's error term come from a
// wrap-around product modulo β^N - 1 once the factors reach the transform;
// with the transform's threshold lowered too, short operands take it at
// every Newton level. Crafted u = q·v + r (r = v - 1, r = 0, r random; q
// all ones or random) pushes the difference to either end of its range and
// makes the residue zero or all ones, and random operands are checked
// against the reference.
mulTuning transformFrom(std::uint64_t digits) {
    mulTuning t = currentMulTuning();
    t.nttDigits = t.sqrNttDigits = digits;
    return t;
}

TEST(DivModNewtonTest, WrapAroundProducts) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t ntt : {4u, 9u, 24u}) {
        TuningScope transform(transformFrom(ntt));
        for (std::uint64_t newton : {4u, 12u}) {
            TuningScope lowered(recursiveFrom(4, newton));
            SCOPED_TRACE("transform from " + std::to_string(ntt) + ", Newton from " +
                         std::to_string(newton));
            for (int iter = 0; iter < 150; ++iter) {
                const std::uint64_t vn = rng.below(90) + 2;
                Digits v = craftedDivisor(rng, vn, iter % 5);
                Digits q = randomFull(rng, rng.below(200) + 1);
                if (iter % 3 == 0) q.assign(q.size(), 0xFFFFFFFFu);
                Digits r(v.size(), 0);
                if (iter % 4 == 0) {
                    r = minusOne(v);
                } else if (iter % 4 == 1) {
                    r = randomOperand(rng, vn);
                    if (cmpValue(r, v) >= 0) r.assign(vn, 0);
                }
                expectDividesBack(mulAdd(q, v, r), v, q, r);
                const Digits w = randomOperand(rng, rng.below(260) + 1);
                Division e = divide(w, v), ref = divideRef(w, v);
                EXPECT_EQ(e.q, ref.q);
                EXPECT_EQ(e.r, ref.r);
                if (HasFailure()) return;
            }
        }
    }
}

// The same at the real thresholds and lengths where the wrapped transform
// is shorter than the full product's (2n/n at 10382 digits, blocks of half
// the divisor), remainders v - 1 and 0.
TEST(DivModNewtonTest, WrapAroundAtRealSizes) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int kind = 0; kind < 4; ++kind) {
        const std::uint64_t vn = kind < 2 ? 10382 : 8200;
        const Digits v = craftedDivisor(rng, vn, kind == 3 ? 1 : 4);
        Digits q = randomFull(rng, vn + 1);
        if (kind == 2) q.assign(q.size(), 0xFFFFFFFFu);
        Digits r(vn, 0);
        if (kind % 2 == 0) {
            r = minusOne(v);
        }
        Digits u(q.size() + vn, 0);
        mpMulUnbalanced(u.data(), q.data(), q.size(), v.data(), vn);
        digit carry = mpAdd(u.data(), u.data(), r.data(), vn);
        for (std::size_t i = vn; carry && i < u.size(); ++i) carry = ++u[i] == 0;
        SCOPED_TRACE("kind " + std::to_string(kind));
        expectDividesBack(u, v, q, r);
    }
}

// ---- Quotient without remainder ----------------------------------------------
// mpDivQuot approximates the quotient's bottom half from the divisor's top
// digits and settles it by a guard digit, or by a product where the guard
// cannot (exact quotients, whose guard is below the error bound). Checked
// against the reference's quotient over the cuts of every method: the
// approximation's threshold swept from its floor of 4, both kernels, the
// recursion and Newton's division lowered.

// mpDivQuot(u, v) into a prefilled q: the reference's quotient, all ul
// digits written, v unchanged.
void expectQuotientAsReference(const Digits& u, const Digits& v) {
    SCOPED_TRACE("u " + hexOf(u) + " / v " + hexOf(v));
    const Digits vBefore = v;
    Digits q(u.size(), kJunk);
    const int rc = mpDivQuot(q.data(), u.data(), u.size(), v.data(), v.size());
    const Division ref = divideRef(u, v);
    EXPECT_EQ(rc, ref.rc);
    EXPECT_EQ(q, ref.q);
    EXPECT_EQ(v, vBefore);
}

// u = q·v + r for q of qn digits and r = v - 1, 0 or random (rKind 0, 1, 2).
Digits dividendOf(TestRng& rng, const Digits& q, const Digits& v, int rKind) {
    Digits r(v.size(), 0);
    if (rKind == 0) {
        r = minusOne(v);
    } else if (rKind == 2) {
        Digits t = randomFull(rng, v.size()), quot(v.size());
        refDivMod(quot.data(), r.data(), t.data(), t.size(), v.data(), v.size());
    }
    return mulAdd(q, v, r);
}

divTuning quotientTuning(std::uint64_t approx, unsigned bits, std::uint64_t recursive,
                         std::uint64_t newton, std::uint64_t cut = 0) {
    return divTuning{recursive, newton, bits, approx, cut};
}

TEST(DivQuotTest, RandomMatchesReferenceAcrossThresholds) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    struct Cut {
        std::uint64_t approx;
        unsigned bits;
        std::uint64_t recursive, newton;
    };
    const std::uint64_t off = 1u << 30;
    const Cut cuts[] = {
        {1, 64, off, off}, {5, 64, off, off}, {8, 64, off, off}, {16, 64, off, off},
        {4, 32, off, off}, {4, 64, 4, off},   {9, 64, 8, off},   {6, 32, 12, off},
        {4, 64, 4, 5},     {8, 64, 8, 9},     {4, 64, 40, 6},    {0, 64, 0, 0},
    };
    for (const Cut& cut : cuts) {
        const divTuning t = cut.approx == 0
                                ? defaultDivTuning()
                                : quotientTuning(cut.approx, cut.bits, cut.recursive, cut.newton);
        TuningScope lowered(t);
        SCOPED_TRACE("approx " + std::to_string(cut.approx) + " bits " + std::to_string(cut.bits) +
                     " recursive " + std::to_string(cut.recursive) + " newton " +
                     std::to_string(cut.newton));
        for (int iter = 0; iter < 300; ++iter) {
            // Short quotients exact or cut, alternately.
            divTuning short_ = currentDivTuning();
            short_.cutDigits = iter % 2 ? 64 : 0;
            setDivTuning(short_);
            const Digits u = randomOperand(rng, rng.below(131));
            const Digits v = iter % 3 == 0 ? craftedDivisor(rng, rng.below(70) + 1, iter % 5)
                                           : randomOperand(rng, rng.below(71));
            expectQuotientAsReference(u, v);
            if (HasFailure()) return;
        }
    }
}

// Exact quotients (guard below the error bound: the product decides),
// remainders v - 1 (guard near its top), all-ones quotients (the cut's
// saturated top), over lowered thresholds of each method.
TEST(DivQuotTest, RecoversCraftedQuotients) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (const divTuning& t :
         {quotientTuning(4, 64, 1u << 30, 1u << 30), quotientTuning(4, 64, 4, 1u << 30),
          quotientTuning(4, 64, 4, 5), quotientTuning(6, 32, 8, 1u << 30)}) {
        TuningScope lowered(t);
        SCOPED_TRACE("recursive " + std::to_string(t.recursiveDigits) + " newton " +
                     std::to_string(t.newtonDigits) + " bits " + std::to_string(t.limbBits));
        for (int iter = 0; iter < 120; ++iter) {
            const Digits v = craftedDivisor(rng, rng.below(40) + 2, iter % 5);
            Digits q = randomFull(rng, rng.below(70) + 1);
            if (iter % 4 == 0) q.assign(q.size(), 0xFFFFFFFFu);
            const Digits u = dividendOf(rng, q, v, iter % 3);
            Digits got(u.size(), kJunk);
            EXPECT_EQ(mpDivQuot(got.data(), u.data(), u.size(), v.data(), v.size()), 0);
            EXPECT_TRUE(sameValue(got, q)) << "v " << hexOf(v) << " q " << hexOf(q);
            if (HasFailure()) return;
        }
    }
}

// At the default thresholds and real lengths (Algorithm D on limbs, the
// recursion, Newton's blocks with the guarded last block), against
// mpDivMod's quotient: random, exact and v - 1 remainders.
TEST(DivQuotTest, RealSizesMatchDivMod) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t vn : {3u, 40u, 104u, 500u, 1038u, 6000u}) {
        for (int rKind = 0; rKind < 3; ++rKind) {
            SCOPED_TRACE("divisor " + std::to_string(vn) + " remainder kind " +
                         std::to_string(rKind));
            const Digits v = craftedDivisor(rng, vn, rKind == 2 ? 4 : 1 + rKind);
            const Digits q = randomFull(rng, vn + rng.below(3));
            const Digits u = dividendOf(rng, q, v, rKind);
            Digits got(u.size(), kJunk);
            EXPECT_EQ(mpDivQuot(got.data(), u.data(), u.size(), v.data(), v.size()), 0);
            EXPECT_TRUE(sameValue(got, q));
            // A quotient much shorter than the divisor: the cut alone.
            const Digits w = randomFull(rng, vn + 5);
            Division d = divide(w, v);
            Digits got2(w.size(), kJunk);
            mpDivQuot(got2.data(), w.data(), w.size(), v.data(), v.size());
            EXPECT_EQ(got2, d.q);
            if (HasFailure()) return;
        }
    }
}

// Zero and one-digit divisors, a dividend below the divisor, v the same
// array as u, and padded arrays.
TEST(DivQuotTest, EdgeOperands) {
    struct Row {
        const char* name;
        Digits u, v;
        int rc;
    };
    const Row rows[] = {
        {"zero divisor", {7, 1}, {0, 0}, -1},
        {"empty dividend and divisor", {}, {}, -1},
        {"one-digit divisor", {5, 6, 7}, {3, 0}, 0},
        {"dividend below divisor", {5, 6}, {1, 7}, 0},
        {"equal operands", {5, 6, 7}, {5, 6, 7}, 0},
        {"2^64 by 2^32", {0, 0, 1}, {0, 1, 0}, 0},
        {"padded divisor", {1, 2, 3, 4, 5}, {9, 9, 9, 0, 0}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Digits q(row.u.size(), kJunk);
        EXPECT_EQ(mpDivQuot(q.data(), row.u.data(), row.u.size(), row.v.data(), row.v.size()),
                  row.rc);
        EXPECT_EQ(q, divideRef(row.u, row.v).q);
    }
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 20; ++iter) {
        const Digits u = randomOperand(rng, rng.below(60) + 1);
        Digits q(u.size(), kJunk);
        const int rc = mpDivQuot(q.data(), u.data(), u.size(), u.data(), u.size());
        EXPECT_EQ(rc, sigLen(u) ? 0 : -1);
        EXPECT_EQ(q, padTo(sigLen(u) ? Digits{1} : Digits{}, u.size()));
    }
}

}  // namespace
