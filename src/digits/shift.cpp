// Shifts by any number of bits. A shift by whole digits moves digits in the
// order that makes w = u safe (descending for left, ascending for right);
// the remaining bit shift is then done in place.
#include "digits/digits.h"
#include "digits/kernels.h"

digit mpShlBitsPortable(digit* w, const digit* u, unsigned s, std::uint64_t n) {
    digit cy = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        digit x = u[i];
        w[i] = (x << s) | cy;
        cy = s ? x >> (32 - s) : 0;
    }
    return cy;
}

digit mpShrBitsPortable(digit* w, const digit* u, unsigned s, std::uint64_t n) {
    digit cy = 0;
    for (std::uint64_t i = n; i-- > 0;) {
        digit x = u[i];
        w[i] = (x >> s) | cy;
        cy = s ? x << (32 - s) : 0;
    }
    return cy;
}

namespace {

// The kernels take 1 <= s <= 31; a shift by 0 is a copy.
digit shlBits(digit* w, const digit* u, unsigned s, std::uint64_t n) {
    if (s == 0) {
        mpCopy(w, u, n);
        return 0;
    }
    return mpKernels->shl(w, u, s, n);
}

digit shrBits(digit* w, const digit* u, unsigned s, std::uint64_t n) {
    if (s == 0) {
        mpCopy(w, u, n);
        return 0;
    }
    return mpKernels->shr(w, u, s, n);
}

}  // namespace

digit mpShl(digit* w, const digit* u, std::uint64_t s, std::uint64_t n) {
    if (s < 32) return shlBits(w, u, static_cast<unsigned>(s), n);
    std::uint64_t k = s / 32;
    for (std::uint64_t i = n; i-- > 0;) w[i] = i >= k ? u[i - k] : 0;
    if (s % 32) shlBits(w, w, static_cast<unsigned>(s % 32), n);
    return 0;
}

digit mpShr(digit* w, const digit* u, std::uint64_t s, std::uint64_t n) {
    if (s < 32) return shrBits(w, u, static_cast<unsigned>(s), n);
    std::uint64_t k = s / 32;
    for (std::uint64_t i = 0; i < n; ++i) w[i] = k < n - i ? u[i + k] : 0;
    if (s % 32) shrBits(w, w, static_cast<unsigned>(s % 32), n);
    return 0;
}
