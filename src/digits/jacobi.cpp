// The Jacobi symbol.
//
// Reduction by the two rules of the symbol for odd m (see Cohen, A Course in
// Computational Algebraic Number Theory, §1.4):
//   (2/m) = −1 exactly when m ≡ 3 or 5 (mod 8),
//   (a/m) = (m/a) unless a ≡ m ≡ 3 (mod 4), then −(m/a)   (a, m odd),
// and (a/m) = ((a mod m)/m). Each round removes the factors 2 of a and
// swaps the operands, so the operands fall as in Euclid's algorithm. The
// rounds run in a loop that carries the accumulated sign rather than by
// recursion, so the depth does not grow with the size of the operands.
//
// (a/1) is 1 for every a, 0 included: every symbol over the empty product
// of primes is 1. For even m the same rounds run; the value then has no
// number-theoretic meaning.
#include <utility>

#include "digits/digits.h"
#include "digits/fuzzhooks.h"

// (a/m), both n digits.
// Each round on the working pair (a, m):
// 1. a = 0 gives 0; a = 1 gives the sign so far.
// 2. a = 2^e·a1 with a1 odd.
// 3. e odd: the sign flips unless m ≡ 1 or 7 (mod 8).
// 4. m ≡ a1 ≡ 3 (mod 4): the sign flips.
// 5. a1 = 1 gives the sign.
// 6. (a, m) = (m mod a1, a1), and the next round.
int mpJacobi(const digit* a, const digit* m, std::uint64_t n) {
    if (mpCmpSmall(m, 1, n) == 0) return 1;  // the rounds keep m odd and above 1
    // Fuzz build: the harness's work budget. Quadratic, a round per bit or
    // so, each a pass over the arrays.
    FUZZ_CHARGE(128 * n * n);
    mpScratch bufA(n), bufM(n), bufR(n);
    digit* pa = bufA.p;
    digit* pm = bufM.p;
    digit* pr = bufR.p;
    mpCopy(pa, a, n);
    mpCopy(pm, m, n);
    int sign = 1;
    for (;;) {
        // 1.
        if (mpAllZero(pa, n)) return 0;
        if (mpCmpSmall(pa, 1, n) == 0) return sign;
        // 2.
        std::uint64_t e = mpTrailingZeros(pa, n);
        mpShr(pa, pa, e, n);
        // 3. and 4. (n >= 1 here, since a is not zero)
        digit m8 = pm[0] & 7;
        if ((e & 1) && m8 != 1 && m8 != 7) sign = -sign;
        if ((m8 & 3) == 3 && (pa[0] & 3) == 3) sign = -sign;
        // 5.
        if (mpCmpSmall(pa, 1, n) == 0) return sign;
        // 6. Only the significant digits take part in the remainder.
        std::uint64_t an = mpSigDigits(pa, n), mn = mpSigDigits(pm, n);
        mpClear(pr, n);
        if (mn != 0) mpMod(pr, pm, mn, pa, an);
        std::swap(pm, pa);  // m = a1
        std::swap(pa, pr);  // a = m mod a1; the old m becomes the next scratch
    }
}
