// Modular products and modular inverses. Every reduction is a full long
// division by the modulus (mpMod).
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "digits/halfgcd.h"
#include "digits/lehmer.h"
#include "digits/tuning.h"

// The 2n-digit product lives in scratch, so w may be u or v. Squares, as
// in the primality test, take the squaring routine.
void mpMulMod(digit* w, const digit* u, const digit* v, const digit* m, std::uint64_t n) {
    mpScratch p(2 * n);
    if (u == v)
        mpSqr(p, u, n);
    else
        mpMul(p, u, v, n);
    mpMod(w, p, 2 * n, m, n);
}

// Extended Euclid (Knuth, TAOCP vol. 2, §4.5.2, Algorithm X) on the
// remainder sequence of (x, m), keeping only the coefficient of x, with
// Lehmer's double-digit steps (Algorithm L, lehmer.h) while the smaller
// remainder is long. The coefficients alternate in sign, so their
// magnitudes obey |c(i+1)| = |c(i-1)| + q(i)·|c(i)| and never exceed m; the
// sign of the coefficient in A1 after k steps is (-1)^k. A Lehmer step of j
// Euclidean steps takes both magnitudes through its matrix with additions
// only and flips the sign j times, so the remainders and coefficients are
// exactly those of the single steps.
//
// The plan:
// 1. A1 = 1, A3 = x, B1 = 0, B3 = m, sign = +.
// 2. m = 0: A1 (= 1) is the candidate, A3 = x the gcd.
// 3. Until B3 = 0: while B3 is very long (gcdTuning::halfInvDigits), or
//    the coefficients much longer than the remainders, a half-gcd reduction
//    with its cofactor matrix (Möller, halfgcd.h), which halves A3 and B3
//    in one subquadratic step; a run of such matrices is multiplied
//    together and applied to A1 and B1 once, before the next other step or
//    the end (a departure from applying each at once, for fewer and more
//    balanced products); while B3 is long (and
//    A3 >= B3, false only before the first step) a Lehmer step where one is
//    certain; otherwise
//    (Q, T3) = A3 divmod B3; T1 = A1 + Q·B1; shift (A, B) <- (B, T); flip
//    the sign.
// 4. Candidate = m - A1 if the sign is negative, else A1.
// 5. A3 is the gcd: 1 gives w = candidate and 0, anything else w = 0 and 1.
//
// Departure: for m = 1 the candidate of step 4 is m - 0 = 1; it is reduced
// to 0 so that the result, like every modular result, is below its modulus.
// The inputs are copied first, so w may be x or m.
namespace {

// The state of step 3 over n-digit arrays, carved from one scratch block;
// every array is kept clear above its value's significant digits as the
// steps write them. The lengths are tracked rather than rescanned: la3 and
// lb3 are the significant digits of A3 and B3, lc a bound on those of A1
// and B1. pending holds the half-gcd matrices not yet applied to A1 and B1,
// in the order found.
struct invState {
    std::uint64_t n;
    mpScratch store;
    digit *A1, *A3, *B1, *B3, *T1, *T3, *q, *p;
    std::uint64_t la3 = 0, lb3 = 0, lc = 1;
    bool negative = false;
    std::vector<std::unique_ptr<cofactorMatrix>> pending;
    explicit invState(std::uint64_t len) : n(len), store(9 * len) {
        digit* at = store;
        for (digit** a : {&A1, &A3, &B1, &B3, &T1, &T3, &q}) {
            *a = at;
            at += len;
        }
        p = at;
    }
};

// One Euclidean step on the significant digits (of the longer remainder for
// the dividend: A3 < B3 before the first step).
void euclidStep(invState& s) {
    const std::uint64_t n = s.n, vl = s.lb3, ul = s.la3 > vl ? s.la3 : vl;
    mpDivMod(s.q, s.T3, s.A3, ul, s.B3, vl);
    mpClear(s.T3 + ul, n - ul);
    const std::uint64_t ql = mpSigDigits(s.q, ul - vl + 1), bl = mpSigDigits(s.B1, s.lc);
    mpClear(s.p, n);
    if (ql && bl) mpMulUnbalanced(s.p, s.q, ql, s.B1, bl);
    mpAdd(s.T1, s.A1, s.p, n);
    // The new coefficient is at most m, so n digits hold it.
    s.lc = ql + bl + 1 > s.lc ? ql + bl + 1 : s.lc + 1;
    if (s.lc > n) s.lc = n;
    std::swap(s.A1, s.B1);
    std::swap(s.B1, s.T1);
    std::swap(s.A3, s.B3);
    std::swap(s.B3, s.T3);
    s.la3 = vl;
    s.lb3 = mpSigDigits(s.B3, vl);
    s.negative = !s.negative;
}

// The coefficients as the row (B1, A1) of a one-row cofactor matrix, and
// back. The coefficients never exceed m, so n digits an entry hold them.
void rowOut(const invState& s, cofactorMatrix& row) {
    mpCopy(row.e[0], s.B1, s.lc);
    mpCopy(row.e[1], s.A1, s.lc);
    row.refreshLen(s.lc);
}

void rowIn(invState& s, const cofactorMatrix& row) {
    mpClear(s.A1, s.lc);
    mpClear(s.B1, s.lc);
    s.lc = row.len;
    mpCopy(s.B1, row.e[0], s.lc);
    mpCopy(s.A1, row.e[1], s.lc);
    if (row.negative) s.negative = !s.negative;
}

// The half-gcd reduction of (A3, B3) (Möller's, halfgcd.h) with its matrix
// M: (A3; B3) = M·(A3'; B3') takes the coefficient magnitudes to
// (A1', B1') = (m11·A1 + m01·B1, m10·A1 + m00·B1), that is the row
// (B1, A1) to (B1, A1)·M, and the sign of A1' is that of A1 times det M.
// Coefficients at most half as long as the remainders, with no matrix
// pending (the first reduction), go through the reduction as that row,
// which takes each partial matrix as it is found, cheaper than forming M;
// otherwise M joins the pending matrices. So that A3 >= B3 holds again, the
// pairs are exchanged when the reduction leaves A3 below B3: a pending M
// becomes M·(0, 1; 1, 0), its columns exchanged and its determinant
// negated. False when the reduction took no step.
bool halfGcdStep(invState& s, const halfGcdParams& hp) {
    const std::uint64_t len = s.la3;
    std::unique_ptr<cofactorMatrix> mat;
    if (s.pending.empty() && 2 * s.lc <= len) {
        cofactorMatrix row(s.n, 1);
        rowOut(s, row);
        if (!halfGcd(s.A3, s.B3, len, &row, hp)) return false;
        rowIn(s, row);
    } else {
        mat = std::make_unique<cofactorMatrix>(len + 8);
        if (!halfGcd(s.A3, s.B3, len, mat.get(), hp)) return false;
    }
    s.la3 = mpSigDigits(s.A3, len);
    s.lb3 = mpSigDigits(s.B3, len);
    const std::uint64_t l = s.la3 > s.lb3 ? s.la3 : s.lb3;
    if (mpCmp(s.A3, s.B3, l) < 0) {
        std::swap(s.A3, s.B3);
        std::swap(s.la3, s.lb3);
        if (mat) {
            std::swap(mat->e[0], mat->e[1]);
            std::swap(mat->e[2], mat->e[3]);
            mat->negative = !mat->negative;
        } else {
            std::swap(s.A1, s.B1);
            s.negative = !s.negative;
        }
    }
    if (mat) s.pending.push_back(std::move(mat));
    return true;
}

// The pending matrices applied to the coefficients, the row (B1, A1) taken
// through their product. While the row is no longer than the next matrix's
// entries it takes that matrix at once, cheaply; the product of the others
// is formed from the last one back, so that each product has factors of
// about equal size (their entries halve from one to the next), and the row
// takes it by one product.
void applyPending(invState& s) {
    if (s.pending.empty()) return;
    cofactorMatrix row(s.n, 1);
    rowOut(s, row);
    std::size_t first = 0;
    while (first < s.pending.size() && row.len <= s.pending[first]->len)
        mulCofactorMatrix(row, *s.pending[first++]);
    if (first < s.pending.size()) {
        for (std::size_t i = s.pending.size() - 1; i > first; --i)
            mulCofactorMatrix(*s.pending[i - 1], *s.pending[i]);
        mulCofactorMatrix(row, *s.pending[first]);
    }
    s.pending.clear();
    rowIn(s, row);
}

// Whether the next steps go by the half-gcd: long remainders, or
// coefficients at least twice as long as the remainders, which a Lehmer
// step costs a pass over their digits, and one product by the matrix of a
// half-gcd (below its recursion, the same Lehmer steps on the remainders
// alone) less.
bool halfGcdPays(const invState& s, const gcdTuning& t) {
    return s.lb3 >= t.halfInvDigits || (s.lb3 >= t.halfInvLongDigits && s.lc >= 2 * s.la3);
}

// One Lehmer step when a quotient is certain; false otherwise. Both
// combinations run in place.
bool lehmerStep(invState& s, unsigned limbBits) {
    const std::uint64_t len = s.la3;
    lehmerSteps mat;
    if (!lehmerMatrix(mat, s.A3, s.B3, len, limbBits)) return false;
    lehmerApply(s.A3, s.B3, mat, len, limbBits);
    s.la3 = mpSigDigits(s.A3, len);
    s.lb3 = mpSigDigits(s.B3, s.la3);
    // a·s + b·t < 2^(limbBits+1)·max(s, t) (2^64 with 64-bit limbs, whose
    // cofactors are below 2^63): three digits above the longer
    // always hold it, and it never exceeds m, which n digits hold.
    std::uint64_t cl = s.lc + 3;
    if (cl > s.n) cl = s.n;
    lehmerCombine(s.A1, s.B1, mat, cl, limbBits);
    s.lc = mpSigDigits(s.A1, cl);
    const std::uint64_t bl = mpSigDigits(s.B1, cl);
    if (bl > s.lc) s.lc = bl;
    if (s.lc == 0) s.lc = 1;
    if (mat.steps & 1) s.negative = !s.negative;
    return true;
}

// The end of the run on machine words: with A3 and B3 below 2^64 every
// quotient is exact, so Euclid's steps run on the words and only their
// cofactor matrix, kept below the combination kernel's limit (2^63 on
// 64-bit limbs, 2^32 on digits), touches A1 and B1, once per run of
// steps. A single step whose cofactor would pass the limit is taken as a
// division step.
void wordTail(invState& s, unsigned limbBits) {
    const std::uint64_t limit = std::uint64_t{1} << (limbBits == 64 ? 63 : 32);
    auto load = [&s] {
        return std::pair{std::uint64_t{s.A3[1]} << 32 | s.A3[0],
                         std::uint64_t{s.B3[1]} << 32 | s.B3[0]};
    };
    auto [r0, r1] = load();
    while (r1 != 0) {
        std::uint64_t a0 = 1, b0 = 0, a1 = 0, b1 = 1, steps = 0;
        while (r1 != 0) {
            const std::uint64_t q = r0 / r1, r2 = r0 % r1;
            std::uint64_t ta, tb;
            if (__builtin_mul_overflow(q, a1, &ta) || ta >= limit || ta + a0 >= limit) break;
            if (__builtin_mul_overflow(q, b1, &tb) || tb >= limit || tb + b0 >= limit) break;
            a0 = std::exchange(a1, ta + a0);
            b0 = std::exchange(b1, tb + b0);
            r0 = std::exchange(r1, r2);
            ++steps;
        }
        for (digit* a : {s.A3, s.B3}) mpClear(a, 2);
        s.A3[0] = static_cast<digit>(r0);
        s.A3[1] = static_cast<digit>(r0 >> 32);
        s.B3[0] = static_cast<digit>(r1);
        s.B3[1] = static_cast<digit>(r1 >> 32);
        s.la3 = mpSigDigits(s.A3, 2);
        s.lb3 = mpSigDigits(s.B3, 2);
        if (steps == 0) {
            euclidStep(s);
            std::tie(r0, r1) = load();
            continue;
        }
        std::uint64_t cl = s.lc + 3;
        if (cl > s.n) cl = s.n;
        lehmerCombine(s.A1, s.B1, lehmerSteps{a0, b0, a1, b1, steps}, cl, limbBits);
        s.lc = mpSigDigits(s.A1, cl);
        const std::uint64_t bl = mpSigDigits(s.B1, cl);
        if (bl > s.lc) s.lc = bl;
        if (s.lc == 0) s.lc = 1;
        if (steps & 1) s.negative = !s.negative;
    }
}

}  // namespace

int mpInvMod(digit* w, const digit* x, const digit* m, std::uint64_t n) {
    // 1. An even number of digits, so that the limb kernels of the Lehmer
    // steps may read the (zero) digit above an odd length.
    invState s(n + 2 + (n & 1));
    if (n) mpSetSmall(s.A1, 1, n);
    mpCopy(s.A3, x, n);
    mpCopy(s.B3, m, n);
    s.la3 = mpSigDigits(s.A3, n);
    s.lb3 = mpSigDigits(s.B3, n);

    // 2. and 3. With m = 0 the loop does not run.
    const gcdTuning tuning = currentGcdTuning();
    const std::uint64_t threshold = tuning.lehmerInvDigits;
    const unsigned limbBits = lehmerLimbBits(tuning.limbBits);
    const std::uint64_t halfFrom = tuning.halfInvDigits;
    const halfGcdParams hp = {halfFrom / 3 < 8 ? 8 : halfFrom / 3, limbBits};
    bool ordered = false;
    while (s.lb3 != 0) {
        mpCheckInterrupt();
        if (ordered && halfGcdPays(s, tuning) && halfGcdStep(s, hp)) continue;
        applyPending(s);
        if (ordered && s.la3 <= 2) {
            wordTail(s, limbBits);
            break;
        }
        if (ordered && s.lb3 >= threshold && lehmerStep(s, limbBits)) continue;
        euclidStep(s);
        ordered = true;
    }
    applyPending(s);

    // 5. The gcd is one: w = candidate (4.), formed in the free T1 before
    // w is written, since w may be m.
    if (mpCmpSmall(s.A3, 1, s.n) == 0) {
        if (s.negative)
            mpSub(s.T1, m, s.A1, n);
        else
            mpCopy(s.T1, s.A1, n);
        if (mpCmp(s.T1, m, n) == 0) mpClear(s.T1, n);  // m = 1
        mpCopy(w, s.T1, n);
        return 0;
    }
    mpClear(w, n);
    return 1;
}
