// Remainders, modular products and modular inverses. Every reduction is a
// full long division by the modulus (mpDivMod).
#include <utility>

#include "digits/lehmer.h"
#include "digits/tuning.h"

// The remainder of mpDivMod has ul digits; it is taken into max(ul, vl)
// digits so that the low vl of them can be copied whichever length is larger.
// A zero v leaves the remainder zero.
void mpMod(digit* w, const digit* u, std::uint64_t ul, const digit* v, std::uint64_t vl) {
    mpScratch q(ul), r(ul > vl ? ul : vl);
    mpDivMod(q, r, u, ul, v, vl);
    mpCopy(w, r, vl);
}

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
// 3. Until B3 = 0: while B3 is long (and A3 >= B3, false only before the
//    first step) a Lehmer step where one is certain; otherwise
//    (Q, T3) = A3 divmod B3; T1 = A1 + Q·B1; shift (A, B) <- (B, T); flip
//    the sign.
// 4. Candidate = m - A1 if the sign is negative, else A1.
// 5. A3 is the gcd: 1 gives w = candidate and 0, anything else w = 0 and 1.
//
// Departure: for m = 1 the candidate of step 4 is m - 0 = 1; it is reduced
// to 0 so that the result, like every modular result, is below its modulus.
// The inputs are copied first, so w may be x or m.
namespace {

// The state of step 3 over n-digit arrays; every array is kept clear above
// its value's significant digits as the steps write them.
struct InvState {
    std::uint64_t n;
    mpScratch a1, a3, b1, b3, t1, q, t3, p;
    digit *A1, *A3, *B1, *B3, *T1, *T3;
    bool negative = false;
    explicit InvState(std::uint64_t len)
        : n(len),
          a1(len),
          a3(len),
          b1(len),
          b3(len),
          t1(len),
          q(len),
          t3(len),
          p(2 * len),
          A1(a1),
          A3(a3),
          B1(b1),
          B3(b3),
          T1(t1),
          T3(t3) {}
};

// One Euclidean step on the significant digits (of the longer remainder for
// the dividend: A3 < B3 before the first step).
void euclidStep(InvState& s) {
    const std::uint64_t n = s.n, vl = mpSigDigits(s.B3, n);
    std::uint64_t ul = mpSigDigits(s.A3, n);
    if (ul < vl) ul = vl;
    mpDivMod(s.q, s.T3, s.A3, ul, s.B3, vl);
    mpClear(s.T3 + ul, n - ul);
    const std::uint64_t ql = mpSigDigits(s.q, ul), bl = mpSigDigits(s.B1, n);
    mpClear(s.p, n);
    if (ql && bl) mpMulUnbalanced(s.p, s.q, ql, s.B1, bl);
    mpAdd(s.T1, s.A1, s.p, n);
    std::swap(s.A1, s.B1);
    std::swap(s.B1, s.T1);
    std::swap(s.A3, s.B3);
    std::swap(s.B3, s.T3);
    s.negative = !s.negative;
}

// One Lehmer step when a quotient is certain; false otherwise. Both
// combinations run in place.
bool lehmerStep(InvState& s, unsigned limbBits) {
    const std::uint64_t n = s.n, len = mpSigDigits(s.A3, n);
    LehmerMatrix mat;
    if (!lehmerMatrix(mat, s.A3, s.B3, len, limbBits)) return false;
    lehmerApply(s.A3, s.B3, mat, len, limbBits);
    // a·s + b·t < 2^(limbBits+1)·max(s, t) (2^64 with 64-bit limbs, whose
    // cofactors are below 2^63): three digits above the longer
    // always hold it, and it never exceeds m, which n digits hold.
    std::uint64_t cl = mpSigDigits(s.A1, n), bl = mpSigDigits(s.B1, n);
    cl = (cl > bl ? cl : bl) + 3;
    if (cl > n) cl = n;
    lehmerCombine(s.A1, s.B1, mat, cl, limbBits);
    if (mat.steps & 1) s.negative = !s.negative;
    return true;
}

}  // namespace

int mpInvMod(digit* w, const digit* x, const digit* m, std::uint64_t n) {
    // 1. An even number of digits, so that the limb kernels of the Lehmer
    // steps may read the (zero) digit above an odd length.
    InvState s(n + (n & 1));
    if (n) mpSetSmall(s.A1, 1, n);
    mpCopy(s.A3, x, n);
    mpCopy(s.B3, m, n);

    // 2. and 3. With m = 0 the loop does not run.
    const GcdTuning tuning = gcdTuning();
    const std::uint64_t threshold = tuning.lehmerInvDigits < 2 ? 2 : tuning.lehmerInvDigits;
    const unsigned limbBits = lehmerLimbBits(tuning.limbBits);
    bool ordered = false;
    while (!mpAllZero(s.B3, s.n)) {
        mpCheckInterrupt();
        if (ordered && mpSigDigits(s.B3, s.n) >= threshold && lehmerStep(s, limbBits)) continue;
        euclidStep(s);
        ordered = true;
    }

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
