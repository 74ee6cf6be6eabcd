// Addition and subtraction with carry and borrow. Each digit is read before
// its position is written, so w may be u or v.
#include "digits/digits.h"
#include "digits/kernels.h"

digit mpAddPortable(digit* w, const digit* u, const digit* v, std::uint64_t n) {
    ddigit carry = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        carry += ddigit{u[i]} + v[i];
        w[i] = static_cast<digit>(carry);
        carry >>= 32;
    }
    return static_cast<digit>(carry);
}

digit mpSubPortable(digit* w, const digit* u, const digit* v, std::uint64_t n) {
    // borrow is 0 or 1; the 64-bit difference wraps, and its top bit is the
    // borrow of this digit.
    ddigit borrow = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        ddigit t = ddigit{u[i]} - v[i] - borrow;
        w[i] = static_cast<digit>(t);
        borrow = t >> 63;
    }
    return static_cast<digit>(borrow);
}

digit mpAdd(digit* w, const digit* u, const digit* v, std::uint64_t n) {
    return mpKernels->add(w, u, v, n);
}

digit mpSub(digit* w, const digit* u, const digit* v, std::uint64_t n) {
    return mpKernels->sub(w, u, v, n);
}

// The carry (borrow) runs on through the digits above t only while it lasts.
digit mpAddInto(digit* w, std::uint64_t wn, const digit* t, std::uint64_t tn) {
    digit c = mpAdd(w, w, t, tn);
    for (std::uint64_t i = tn; c && i < wn; ++i) c = ++w[i] == 0;
    return c;
}

digit mpSubFrom(digit* w, std::uint64_t wn, const digit* t, std::uint64_t tn) {
    digit b = mpSub(w, w, t, tn);
    for (std::uint64_t i = tn; b && i < wn; ++i) b = w[i]-- == 0;
    return b;
}
