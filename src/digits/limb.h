// 64-bit limbs over the digit arrays, and the 64×64 → 128-bit product: the one
// place that decides whether this build works on limbs. Internal to the
// library and its tests.
//
// ZOLT_LIMB64 is defined where the compiler has a 128-bit integer and the
// target is little-endian: there two digits, the lower first, are the one
// 64-bit limb that a plain 64-bit load reads, and the limb loops may use
// mpLimb, mpDlimb, mpLoadLimb and mpStoreLimb. Elsewhere the 32-bit digit
// loops are the only ones built. mpMulWide works everywhere.
#pragma once

#include <cstdint>
#include <cstring>

#include "digits/digits.h"

#if defined(__SIZEOF_INT128__) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define ZOLT_LIMB64 1
#endif

#ifdef ZOLT_LIMB64
// The limbs are read and written through memcpy, which the compiler turns into
// plain 64-bit moves without breaking the aliasing rules of the digit arrays.
using mpLimb = std::uint64_t;
using mpDlimb = unsigned __int128;

inline mpLimb mpLoadLimb(const digit* p) {
    mpLimb x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

inline void mpStoreLimb(digit* p, mpLimb x) {
    std::memcpy(p, &x, sizeof x);
}
#endif

// A 128-bit value as two 64-bit halves.
struct mpWide {
    std::uint64_t lo, hi;
};

// a·b + c, which fits in 128 bits: (2^64-1)^2 + 2^64-1 < 2^128, by four
// 32-bit partial products: the form for compilers without a 128-bit integer.
inline mpWide mpMulWidePortable(std::uint64_t a, std::uint64_t b, std::uint64_t c = 0) {
    const std::uint64_t al = a & 0xFFFFFFFFu, ah = a >> 32, bl = b & 0xFFFFFFFFu, bh = b >> 32;
    const std::uint64_t ll = al * bl, lh = al * bh, hl = ah * bl, hh = ah * bh;
    const std::uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
    const std::uint64_t lo = (mid << 32) | (ll & 0xFFFFFFFFu);
    const std::uint64_t hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
    return {lo + c, hi + (lo + c < c)};
}

// a·b + c, as mpMulWidePortable, by the 128-bit product where there is one.
inline mpWide mpMulWide(std::uint64_t a, std::uint64_t b, std::uint64_t c = 0) {
#ifdef ZOLT_LIMB64
    const mpDlimb t = mpDlimb{a} * b + c;
    return {static_cast<std::uint64_t>(t), static_cast<std::uint64_t>(t >> 64)};
#else
    return mpMulWidePortable(a, b, c);
#endif
}
