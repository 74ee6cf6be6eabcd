// The single-precision steps long division is built from.
#include "digits/digits.h"

// With hi < v after the optional subtraction, (hi, lo) / v is below 2^32, so
// one 64-bit division gives the quotient digit and the remainder.
int mpDivDouble(digit* q, digit* r, digit hi, digit lo, digit v) {
    int top = hi >= v;
    if (top) hi -= v;
    ddigit t = (ddigit{hi} << 32) | lo;
    *q = static_cast<digit>(t / v);
    *r = static_cast<digit>(t % v);
    return top;
}

digit mpSubMulDigit(digit top, digit* u, const digit* v, digit qd, std::uint64_t n) {
    if (qd == 0) return top;
    // k carries the high half of each product plus the borrow of the
    // subtraction below it; qd·v[i] + k < 2^64, so it never overflows.
    ddigit k = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        ddigit p = ddigit{qd} * v[i] + k;
        digit lo = static_cast<digit>(p);
        k = (p >> 32) + (u[i] < lo);
        u[i] -= lo;
    }
    return top - static_cast<digit>(k);
}

int mpEstimateTooHigh(digit qd, digit rd, digit vd, digit ud) {
    return ddigit{qd} * vd > ((ddigit{rd} << 32) | ud);
}
