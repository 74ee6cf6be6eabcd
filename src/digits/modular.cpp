// Remainders, modular products and modular inverses. Every reduction is a
// full long division by the modulus (mpDivMod).
#include <utility>

#include "digits/digits.h"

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
// remainder sequence of (x, m), keeping only the coefficient of x. The
// coefficients alternate in sign, so their magnitudes obey
// |c(i+1)| = |c(i-1)| + q(i)·|c(i)| and never exceed m; the sign of the
// coefficient in A1 after k steps is (-1)^k.
//
// The plan:
// 1. A1 = 1, A3 = x, B1 = 0, B3 = m, sign = +.
// 2. m = 0: A1 (= 1) is the candidate, A3 = x the gcd.
// 3. Until B3 = 0: (Q, T3) = A3 divmod B3; T1 = A1 + Q·B1; shift
//    (A, B) <- (B, T); flip the sign.
// 4. Candidate = m - A1 if the sign is negative, else A1.
// 5. A3 is the gcd: 1 gives w = candidate and 0, anything else w = 0 and 1.
//
// Departure: for m = 1 the candidate of step 4 is m - 0 = 1; it is reduced
// to 0 so that the result, like every modular result, is below its modulus.
// The inputs are copied first, so w may be x or m.
int mpInvMod(digit* w, const digit* x, const digit* m, std::uint64_t n) {
    // 1.
    mpScratch a1(n), a3(n), b1(n), b3(n), t1(n), q(n), t3(n), p(2 * n);
    digit *A1 = a1, *A3 = a3, *B1 = b1, *B3 = b3, *T1 = t1, *T3 = t3;
    if (n) mpSetSmall(A1, 1, n);
    mpCopy(A3, x, n);
    mpCopy(B3, m, n);
    bool negative = false;

    // 2. and 3. With m = 0 the loop does not run.
    while (!mpAllZero(B3, n)) {
        mpDivMod(q, T3, A3, n, B3, n);
        mpMul(p, q, B1, n);
        mpAdd(T1, A1, p, n);
        std::swap(A1, B1);
        std::swap(B1, T1);
        std::swap(A3, B3);
        std::swap(B3, T3);
        negative = !negative;
    }

    // 5. The gcd is one: w = candidate (4.), formed in the free T1 before
    // w is written, since w may be m.
    if (mpCmpSmall(A3, 1, n) == 0) {
        if (negative)
            mpSub(T1, m, A1, n);
        else
            mpCopy(T1, A1, n);
        if (mpCmp(T1, m, n) == 0) mpClear(T1, n);  // m = 1
        mpCopy(w, T1, n);
        return 0;
    }
    mpClear(w, n);
    return 1;
}
