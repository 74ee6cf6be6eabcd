// Operations of a digit array with a single digit.
#include "digits/digits.h"
#include "digits/kernels.h"

digit mpMulDigitPortable(digit* w, const digit* u, digit d, std::uint64_t n) {
    ddigit k = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        k += ddigit{u[i]} * d;
        w[i] = static_cast<digit>(k);
        k >>= 32;
    }
    return static_cast<digit>(k);
}

digit mpMulSmall(digit* w, const digit* u, digit d, std::uint64_t n) {
    if (d == 0) {
        mpClear(w, n);
        return 0;
    }
    return mpKernels->mulDigit(w, u, d, n);
}

// Short division from the top digit down. Each step divides the double digit
// (r, u[i]) by d with r < d, so the quotient digit always fits; the 64-bit
// division gives the same digits the normalised single-precision method
// does, without the shifts.
digit mpDivSmall(digit* q, const digit* u, digit d, std::uint64_t n) {
    if (n == 0 || d == 0) return 0;
    ddigit r = 0;
    for (std::uint64_t i = n; i-- > 0;) {
        ddigit t = (r << 32) | u[i];
        q[i] = static_cast<digit>(t / d);
        r = t % d;
    }
    return static_cast<digit>(r);
}

// Needs no quotient, so no scratch array either.
digit mpModSmall(const digit* u, digit d, std::uint64_t n) {
    if (d == 0) return 0;
    ddigit r = 0;
    for (std::uint64_t i = n; i-- > 0;) r = ((r << 32) | u[i]) % d;
    return static_cast<digit>(r);
}
