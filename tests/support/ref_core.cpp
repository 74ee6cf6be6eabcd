/*
 * Works on arrays of 32-bit digits, lowest first, and finds carries and borrows by comparing a
 * wrapped result with an operand. The long product takes the one-digit product of each pair and
 * ripples the high half along the row. The shifts clear the result before setting it bit by bit,
 * so an overlapping operand would be lost.
 */
#include "support/ref_core.h"

void refMulDigit(digit x, digit y, digit* hi, digit* lo) {
    digit xl = x & 0xFFFF, xh = x >> 16, yl = y & 0xFFFF, yh = y >> 16;
    digit ll = xl * yl, hl = xh * yl, lh = xl * yh, hh = xh * yh;
    digit mid = hl + lh;
    if (mid < hl) hh += 0x10000;  // the middle sum carried into bit 16 of hi
    digit low = ll + (mid << 16);
    if (low < ll) ++hh;
    *lo = low;
    *hi = hh + (mid >> 16);
}

void refMul(digit* w, const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn) {
    for (std::uint64_t i = 0; i < un + vn; ++i) w[i] = 0;
    for (std::uint64_t i = 0; i < vn; ++i) {
        digit k = 0;
        for (std::uint64_t j = 0; j < un; ++j) {
            digit hi, lo;
            refMulDigit(u[j], v[i], &hi, &lo);
            lo += k;
            if (lo < k) ++hi;
            w[i + j] += lo;
            // Neither increment can wrap hi: a product plus two digits is at most (2^32-1)^2 +
            // 2(2^32-1) = 2^64-1.
            if (w[i + j] < lo) ++hi;
            k = hi;
        }
        // No earlier row reached this digit, so the carry is stored, not added.
        w[i + un] = k;
    }
}

digit refAdd(digit* w, const digit* u, const digit* v, std::uint64_t n) {
    digit c = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        digit s = u[i] + v[i];
        digit c1 = s < u[i];
        digit t = s + c;
        // Both carries cannot occur at once: after a wrap s is at most 2^32-2, so adding c fits.
        c = c1 | (t < s);
        w[i] = t;
    }
    return c;
}

digit refSub(digit* w, const digit* u, const digit* v, std::uint64_t n) {
    digit b = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        digit d = u[i] - v[i];
        digit b1 = u[i] < v[i];
        digit t = d - b;
        b = b1 | (d < b);
        w[i] = t;
    }
    return b;
}

namespace {
digit bitOf(const digit* u, std::uint64_t i) {
    return u[i / 32] >> (i % 32) & 1;
}
}  // namespace

void refShl(digit* w, const digit* u, std::uint64_t s, std::uint64_t n) {
    for (std::uint64_t i = 0; i < n; ++i) w[i] = 0;
    for (std::uint64_t i = s; i < 32 * n; ++i) w[i / 32] |= bitOf(u, i - s) << (i % 32);
}

void refShr(digit* w, const digit* u, std::uint64_t s, std::uint64_t n) {
    for (std::uint64_t i = 0; i < n; ++i) w[i] = 0;
    for (std::uint64_t i = 0; i + s < 32 * n; ++i) w[i / 32] |= bitOf(u, i + s) << (i % 32);
}
