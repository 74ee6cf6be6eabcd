// Almost-Montgomery products in radix 2^52 with AVX-512 IFMA, for the
// modular powers of powmod.cpp. Internal to the library and its tests.
#pragma once

#include <cstdint>

// Limbs of 52 bits in 64-bit words, over digit storage.
typedef std::uint64_t __attribute__((may_alias)) limb52;

// Residues of up to this many blocks of eight limbs (8320 bits).
constexpr unsigned kIfmaMaxBlocks = 20;

// w = a·b·2^(−52n) mod m, almost: for a, b < 2m and 4m < 2^(52n) the result
// is below 2m and congruent to that. a, b, m and w hold 8·blocks limbs of
// 52 bits (n <= 8·blocks of them significant, the rest zero); k0 =
// −m⁻¹ mod 2^52. w may be a or b.
using ifmaMulFn = void (*)(limb52* w, const limb52* a, const limb52* b, const limb52* m,
                           std::uint64_t k0, std::uint64_t n);

// The kernel for residues of `blocks` blocks (1 to kIfmaMaxBlocks), or
// nullptr when the build has none. Run it only where cpuHasAvx512Ifma().
ifmaMulFn ifmaMontMul(unsigned blocks);
