// Squaring.
//
// x² = Σ x[i]²·B^(2i) + 2·Σ_{i<k} x[i]·x[k]·B^(i+k), B = 2^32. Each cross
// product is formed once, the triangle of them is summed like a schoolbook
// product, the sum is doubled by a one-bit shift and the squares on the
// diagonal are added in the same pass (Menezes et al., Handbook of Applied
// Cryptography, Algorithm 14.16, with the doubling moved out of the inner
// loop so that no row carry needs a 33rd bit). About half the digit products
// of a general multiplication.
#include "digits/digits.h"

namespace {

// w[0..2s-1] = Σ_{i<k} x[i]·x[k]·B^(i+k). Row i adds x[i]·x[i+1..s-1] at
// position 2i+1 and stores its carry at i+s, which no earlier row reached.
// The sum is below x²/2, so its top bit is clear for the doubling.
void sumCrossProducts(digit* w, const digit* x, std::uint64_t s) {
    mpClear(w, 2 * s);
    for (std::uint64_t i = 0; i + 1 < s; ++i) {
        const digit d = x[i];
        if (d == 0) continue;
        ddigit k = 0;  // d·x[j] + w[i+j] + k <= 2^64 - 1
        for (std::uint64_t j = i + 1; j < s; ++j) {
            k += ddigit{d} * x[j] + w[i + j];
            w[i + j] = static_cast<digit>(k);
            k >>= 32;
        }
        w[i + s] = static_cast<digit>(k);
    }
}

// w[0..2s-1] = 2·w + Σ x[i]²·B^(2i), two digits of w per diagonal square.
void doubleAndAddSquares(digit* w, const digit* x, std::uint64_t s) {
    digit shiftIn = 0;  // top bit of the digit below the current pair
    ddigit carry = 0;   // 0 or 1
    for (std::uint64_t i = 0; i < s; ++i) {
        const ddigit sq = ddigit{x[i]} * x[i];
        const digit lo = w[2 * i], hi = w[2 * i + 1];
        ddigit t = ddigit{static_cast<digit>(lo << 1 | shiftIn)} + static_cast<digit>(sq) + carry;
        w[2 * i] = static_cast<digit>(t);
        t = ddigit{static_cast<digit>(hi << 1 | lo >> 31)} + (sq >> 32) + (t >> 32);
        w[2 * i + 1] = static_cast<digit>(t);
        carry = t >> 32;
        shiftIn = hi >> 31;
    }
}

}  // namespace

// Works on the significant length of x only; the high digits of w are cleared.
void mpSqr(digit* w, const digit* x, std::uint64_t n) {
    const std::uint64_t s = mpSigDigits(x, n);
    sumCrossProducts(w, x, s);
    doubleAndAddSquares(w, x, s);
    mpClear(w + 2 * s, 2 * (n - s));
}
