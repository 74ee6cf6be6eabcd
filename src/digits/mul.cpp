// Multiplication: the entry points choose the method; the schoolbook product
// is the base case every faster method will fall back to.
#include "digits/digits.h"

namespace {

// w[0..n-1] += u[0..n-1]·d; returns the carry digit. u[j]·d + w[j] + k fits
// in 64 bits: (2^32-1)^2 + 2(2^32-1) = 2^64 - 1.
digit addMulDigit(digit* w, const digit* u, digit d, std::uint64_t n) {
    ddigit k = 0;
    for (std::uint64_t j = 0; j < n; ++j) {
        k += ddigit{u[j]} * d + w[j];
        w[j] = static_cast<digit>(k);
        k >>= 32;
    }
    return static_cast<digit>(k);
}

// Schoolbook product (Knuth, TAOCP vol. 2, §4.3.1, Algorithm M), one row per
// digit of v; zero digits of v are skipped since their row adds nothing.
void mulBasecase(digit* w, const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn) {
    mpClear(w, un + vn);
    for (std::uint64_t i = 0; i < vn; ++i)
        if (v[i]) w[i + un] = addMulDigit(w + i, u, v[i], un);
}

}  // namespace

void mpMulUnbalanced(digit* w, const digit* u, std::uint64_t un, const digit* v,
                     std::uint64_t vn) {
    // The row loop is the longer operand, so each row call does more work.
    if (un < vn) mulBasecase(w, v, vn, u, un);
    else mulBasecase(w, u, un, v, vn);
}

// Works on the significant lengths only, so padding digits cost nothing.
void mpMul(digit* w, const digit* u, const digit* v, std::uint64_t n) {
    std::uint64_t un = mpSigDigits(u, n), vn = mpSigDigits(v, n);
    if (un == 0 || vn == 0) {
        mpClear(w, 2 * n);
        return;
    }
    mpMulUnbalanced(w, u, un, v, vn);
    mpClear(w + un + vn, 2 * n - un - vn);
}
