// Inspection and comparison of digit arrays.
#include "digits/digits.h"

// Zero tests, bit counts and comparisons of digit arrays, each scan stopping at the first deciding
// digit; length 0 reads nothing and counts as zero.
int mpAllZero(const digit* u, std::uint64_t n) {
    for (std::uint64_t i = 0; i < n; ++i)
        if (u[i]) return 0;
    return 1;
}

std::uint64_t mpSigDigits(const digit* u, std::uint64_t n) {
    while (n && u[n - 1] == 0) --n;
    return n;
}

int mpLeadingZeros(digit d) {
    // __builtin_clz is undefined for 0, hence the separate case.
    return d ? __builtin_clz(d) : 32;
}

std::uint64_t mpTrailingZeros(const digit* u, std::uint64_t n) {
    std::uint64_t i = 0;
    while (i < n && u[i] == 0) ++i;
    return i < n ? 32 * i + static_cast<std::uint64_t>(__builtin_ctz(u[i])) : 32 * n;
}

std::uint64_t mpBitLen(const digit* u, std::uint64_t n) {
    std::uint64_t s = mpSigDigits(u, n);
    // For {0, 5}, s = 2 and the result is 64 - 29 = 35.
    return s ? 32 * s - static_cast<std::uint64_t>(mpLeadingZeros(u[s - 1])) : 0;
}

int mpCmp(const digit* u, const digit* v, std::uint64_t n) {
    for (std::uint64_t i = n; i-- > 0;)
        if (u[i] != v[i]) return u[i] > v[i] ? 1 : -1;
    return 0;
}

int mpCmpSmall(const digit* u, digit d, std::uint64_t n) {
    // Must come first: n - 1 below would wrap around for n = 0.
    if (n == 0) return d ? -1 : 0;
    if (!mpAllZero(u + 1, n - 1)) return 1;
    return u[0] > d ? 1 : u[0] < d ? -1 : 0;
}
