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
            if (w[i + j] < lo) ++hi;
            k = hi;
        }
        w[i + un] = k;
    }
}
