// Squaring: the entry point chooses the method by the significant length,
// like the product's: the schoolbook square below, Karatsuba's square, Toom-3,
// Toom-4 and Toom-6 (mul_toom.cpp) and the transform (mul_ntt.cpp), each cheaper than the
// product of the same size.
//
// The schoolbook square:
// x² = Σ x[i]²·B^(2i) + 2·Σ_{i<k} x[i]·x[k]·B^(i+k), B = 2^32. Each cross
// product is formed once, the triangle of them is summed like a schoolbook
// product, the sum is doubled by a one-bit shift and the squares on the
// diagonal are added in the same pass (Menezes et al., Handbook of Applied
// Cryptography, Algorithm 14.16, with the doubling moved out of the inner
// loop so that no row carry needs a 33rd bit). About half the digit products
// of a general multiplication.
#include <bit>

#include "digits/assert.h"
#include "digits/digits.h"
#include "digits/kernels.h"
#include "digits/mulinternal.h"
#include "digits/tuning.h"

namespace {

#ifndef ZOLT_LIMB64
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

#else
// The two passes on limbs (m limbs of x, 4m digits of w).
void sumCrossLimbs(digit* w, const digit* x, std::uint64_t m) {
    mpClear(w, 4 * m);
    for (std::uint64_t i = 0; i + 1 < m; ++i) {
        const mpLimb d = mpLoadLimb(x + 2 * i);
        if (d == 0) continue;
        mpStoreLimb(w + 2 * (i + m),
                    mpAddMulLimbRow(w + 2 * (2 * i + 1), x + 2 * (i + 1), d, m - i - 1));
    }
}

}  // namespace

void mpSqrDiagLimbsPortable(digit* w, const digit* x, std::uint64_t m) {
    mpLimb shiftIn = 0, carry = 0;
    for (std::uint64_t i = 0; i < m; ++i) {
        const mpLimb xi = mpLoadLimb(x + 2 * i);
        const mpDlimb sq = mpDlimb{xi} * xi;
        const mpLimb lo = mpLoadLimb(w + 4 * i), hi = mpLoadLimb(w + 4 * i + 2);
        mpDlimb t = mpDlimb{lo << 1 | shiftIn} + static_cast<mpLimb>(sq) + carry;
        mpStoreLimb(w + 4 * i, static_cast<mpLimb>(t));
        t = mpDlimb{hi << 1 | lo >> 63} + static_cast<mpLimb>(sq >> 64) +
            static_cast<mpLimb>(t >> 64);
        mpStoreLimb(w + 4 * i + 2, static_cast<mpLimb>(t));
        carry = static_cast<mpLimb>(t >> 64);
        shiftIn = hi >> 63;
    }
}

namespace {
#endif
void sqrDispatch(digit* w, const digit* x, std::uint64_t n);

void sqrRec(digit* w, const digit* x, std::uint64_t n, digit* s);

// Karatsuba's square: with x = x1·B^h + x0, h = ⌈n/2⌉,
//   x² = z2·B^2h + (z0 + z2 - (x0-x1)²)·B^h + z0,  z0 = x0², z2 = x1²;
// the middle term needs no sign. Scratch as for the product: z1 in [0, 2h),
// |x0 - x1| in [2h+1, 3h+1), the children's scratch from 4h + 2.
void karatsubaSqr(digit* w, const digit* x, std::uint64_t n, digit* s) {
    MP_ASSERT(n >= 2);
    const std::uint64_t h = (n + 1) / 2, n1 = n - h;
    sqrRec(w, x, h, s);
    sqrRec(w + 2 * h, x + h, n1, s);
    digit* z1 = s;
    digit* d = s + 2 * h + 1;
    mpAbsDiff(d, x, h, x + h, n1);
    sqrRec(z1, d, h, s + 4 * h + 2);
    mpKaratsubaCombine(w, 2 * n, h, z1, 0);
}

void sqrRec(digit* w, const digit* x, std::uint64_t n, digit* s) {
    const mulTuning& t = mpMulTuningInUse();
    if (n == 0) return;
    if (n < (t.sqrKaratsubaDigits))
        mpSqrBasecase(w, x, n);
    else if (n < (t.sqrToomDigits) && n < (t.sqrToom4Digits) && n < t.sqrToom6Digits)
        karatsubaSqr(w, x, n, s);
    else
        sqrDispatch(w, x, n);
}

void sqrDispatch(digit* w, const digit* x, std::uint64_t n) {
    mpCheckInterrupt();
    const mulTuning& t = mpMulTuningInUse();
    if (n == 0) return;
    if (n < t.sqrKaratsubaDigits) {
        mpSqrBasecase(w, x, n);
    } else if (n >= t.sqrNttDigits) {
        mpSqrNtt(w, x, n);
    } else if (n >= t.sqrToom6Digits && mpSqrToom6(w, x, n)) {
    } else if (n >= (t.sqrToom4Digits) && mpSqrToom4(w, x, n)) {
    } else if (n >= (t.sqrToomDigits)) {
        mpSqrToom3(w, x, n);
    } else {
        // 4h + 2 digits a level, as for the product (on the stack up to 8 KiB).
        mpStackScratch<2048> s(4 * n + 6 * (static_cast<std::uint64_t>(std::bit_width(n)) + 1));
        karatsubaSqr(w, x, n, s);
    }
}

}  // namespace

void mpSqrAddTopDigit(digit* w, const digit* x, std::uint64_t ne,
                      digit (*addMul)(digit*, const digit*, digit, std::uint64_t)) {
    const digit t = x[ne];
    const ddigit tt = ddigit{t} * t;
    w[2 * ne] = static_cast<digit>(tt);
    w[2 * ne + 1] = static_cast<digit>(tt >> 32);
    for (int twice = 0; twice < 2; ++twice) {
        const digit c = addMul(w + ne, x, t, ne);
        mpAddInto(w + 2 * ne, 2, &c, 1);
    }
}

// On 64-bit limbs the same two passes run over the even-length part xE of x;
// an odd top digit t adds x² = xE² + 2t·xE·B^(n-1) + t²·B^(2n-2).
void mpSqrBasecasePortable(digit* w, const digit* x, std::uint64_t n) {
#ifdef ZOLT_LIMB64
    const std::uint64_t ne = n & ~std::uint64_t{1};
    sumCrossLimbs(w, x, ne / 2);
    mpSqrDiagLimbsPortable(w, x, ne / 2);
    if (n != ne) mpSqrAddTopDigit(w, x, ne, mpAddMulDigit);
#else
    sumCrossProducts(w, x, n);
    doubleAndAddSquares(w, x, n);
#endif
}

void mpSqrBasecase(digit* w, const digit* x, std::uint64_t n) {
    mpKernels->sqrBasecase(w, x, n);
}

// Works on the significant length of x only; the high digits of w are cleared.
void mpSqr(digit* w, const digit* x, std::uint64_t n) {
    MP_ASSERT(mpDisjoint(w, 2 * n, x, n));
    const std::uint64_t s = mpSigLength(x, n);
    // Small squares go straight to the schoolbook kernel, as small products do.
    if (s != 0 && s < mpMulTuningInUse().sqrKaratsubaDigits)
        mpKernels->sqrBasecase(w, x, s);
    else
        sqrDispatch(w, x, s);
    if (s != n) mpClear(w + 2 * s, 2 * (n - s));
}
