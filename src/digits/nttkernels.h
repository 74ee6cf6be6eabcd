// The butterfly passes of the number-theoretic transform (mul_ntt.cpp) in
// their vectorised form, each in a translation unit compiled for its
// instruction set and called only where the processor has it. Internal to
// the library.
#pragma once

#include <cstdint>

// AVX-512 IFMA (mul_ntt_ifma.cpp): 8 lanes of 52-bit products, for primes
// p < 2^50. Power-of-two lengths n >= 16. The table r serves every length:
// for each level h = 1, 2, ..., mpNttTableLimbs/2, 4h limbs from r[4h]: the
// roots ω_2h^j (j < h), their Shoup quotients ⌊ω·2^52/p⌋, the inverse roots
// ω_2h^-j and theirs; then from r[4·mpNttTableLimbs], for each level h =
// mpNttTableLimbs, 2·mpNttTableLimbs, ... up to 2^31, a row of mpNttRowLimbs:
// ω_2h^i·2^52 mod p for i < mpNttRow, the same of ω_2h^-i, then ω_2h^mpNttRow
// and ω_2h^-mpNttRow times 2^52 mod p, 2^52 mod p, and a zero (Montgomery
// forms, from which the levels above the table form their roots). The forward
// pass (decimation in frequency, natural order in, bit-reversed out) takes
// residues below 2p and leaves them below 2p; the inverse (decimation in
// time, without the factor 1/n) takes them below 4p and leaves them below 4p.
// pinv52 = -p^-1 mod 2^52.
constexpr std::uint64_t mpNttTableLimbs = 8192;
constexpr std::uint64_t mpNttRow = 64;
constexpr std::uint64_t mpNttRowLimbs = 2 * mpNttRow + 4;
constexpr std::uint64_t mpNttRowCount = 20;  // h = 2^13 .. 2^32
void mpNttForwardIfma(std::uint64_t* x, std::uint64_t n, const std::uint64_t* r, std::uint64_t p,
                      std::uint64_t pinv52);
void mpNttInverseIfma(std::uint64_t* x, std::uint64_t n, const std::uint64_t* r, std::uint64_t p,
                      std::uint64_t pinv52);
// x[k] = x[k]·y[k]·s mod p (below 2p) for k < n, n a multiple of 8, inputs
// below 2p, s < p with sq = ⌊s·2^52/p⌋: the pointwise products by Montgomery's
// method with R = 2^52, so s carries the factor 2^52 the reduction divides by.
void mpNttPointwiseIfma(std::uint64_t* x, const std::uint64_t* y, std::uint64_t n, std::uint64_t s,
                        std::uint64_t sq, std::uint64_t p, std::uint64_t pinv52);
// x[k] = the k-th 64-bit limb of u (little-endian digit pairs) mod p, in
// [0, p), for k < n, n a multiple of 8; c = 2^52 mod p with cq = ⌊c·2^52/p⌋.
void mpNttLoadIfma(std::uint64_t* x, const void* u, std::uint64_t n, std::uint64_t p,
                   std::uint64_t c, std::uint64_t cq);
// Garner's mixed-radix digits in place, for k < n (a multiple of 8): with
// residues r[j][k] in [0, p[j]) of K primes (3 or 4), r[j][k] becomes t_j in
// [0, p[j]) with x = t_0 + p_0·(t_1 + p_1·(t_2 + ...)); c[4i + j] = p_i^-1 mod
// p_j (i < j) and cq[4i + j] its quotient ⌊c·2^52/p_j⌋.
void mpNttGarnerIfma(std::uint64_t* const* r, int K, std::uint64_t n, const std::uint64_t* p,
                     const std::uint64_t* c, const std::uint64_t* cq);
