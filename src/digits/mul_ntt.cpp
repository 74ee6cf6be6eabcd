// Products of the largest sizes by number-theoretic transforms (Pollard's
// method; Knuth, TAOCP vol. 2, §4.3.3 C, and §4.6.4 for the Chinese
// remainders). The factors are read as polynomials in X = 2^64 whose
// coefficients are 64-bit limbs (two digits each); their cyclic convolution of
// length N = 2^k or 3·2^k is computed modulo three primes p = c·2^40 + 1 just
// below 2^62 and put together by Garner's method. A coefficient of the
// convolution is below N·2^128, which stays below p1·p2·p3 > 2^185 for any N
// up to 2^40, far beyond what memory allows.
//
// The butterflies multiply by the roots of unity with Shoup's precomputed
// quotients and reduce lazily (Harvey, "Faster arithmetic for number-theoretic
// transforms", 2014): residues stay in [0, 2p) or [0, 4p), below 2^64 as
// p < 2^62, and are reduced once at the end. The forward transform is the
// decimation in frequency (Gentleman–Sande), natural order in, bit-reversed
// order out; the inverse is the decimation in time (Cooley–Tukey) from
// bit-reversed order back to natural order, so no bit-reversal permutation is
// needed. A length 3·2^k adds one radix-3 step in front of (and behind) three
// transforms of length 2^k. The pointwise products, the radix-3 steps and
// Garner's method use Montgomery's multiplication (R = 2^64).
//
// Without the zero padding, a transform of length N gives the product modulo
// X^N - 1 = 2^(64N) - 1, the wrap-around product that division uses when
// the high part of a product is known (Brent–Zimmermann, "Modern Computer
// Arithmetic", §2.4.1 and §3.4.1): factors longer than N limbs are folded
// onto N coefficients first, and the carries out of the top limb are added
// back at the bottom.
//
// The vector kernel (AVX-512 IFMA) works modulo 50-bit primes instead: three
// while the coefficients stay below their product (N up to 2^21 limbs), four
// beyond, with the digits of Garner's method and the loading of the limbs in
// its lanes too.
//
// Working memory: the three residue arrays and the other factor's transform,
// 4N limbs (3N for a square; one more N with four primes), with
// N < 2·(un + vn)/2 + 2; the tables of roots with their quotients (2M limbs a
// prime for the portable kernel, cached up to a bound; a fixed 33K limbs a
// prime for the vector one) are built once and shared.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#ifdef ZOLT_NTT_IFMA
#include <cpuid.h>
#endif

#include "digits/assert.h"
#include "digits/digits.h"
#include "digits/mulinternal.h"
#include "digits/nttkernels.h"
#include "digits/parallel.h"

namespace {

using u64 = std::uint64_t;

using wide128 = mpWide;

inline wide128 mulWide(u64 a, u64 b) {
    return mpMulWide(a, b);
}

// The primes c·2^40 + 1 with 3 | c, so that each has roots of unity of every
// order 3·2^k and 2^k up to 2^40, and a primitive root of each.
struct primeRoot {
    u64 p, g;
};
constexpr primeRoot kPrimes[3] = {
    {0x3fffc00000000001u, 11},
    {0x3fff840000000001u, 19},
    {0x3fff810000000001u, 5},
};
// The vector kernel's primes c·2^32 + 1 below 2^50 with 15 | c (roots of
// orders 2^k, 3·2^k and 5·2^k up to 2^32): lazy residues below 4p fit the
// 52-bit lanes, and four of them, p1·p2·p3·p4 > 2^199, hold the coefficients.
constexpr primeRoot kPrimes50[4] = {
    {0x3ffed00000001u, 7},
    {0x3ffc000000001u, 11},
    {0x3fedf00000001u, 19},
    {0x3fec100000001u, 11},
};

// A set of primes and the passes that transform modulo them; every kernel
// gives the same product.
struct nttKernel {
    const char* name;
    int primes;
    const primeRoot* prime;  // the primes, each with a primitive root
    bool ifma;               // the AVX-512 IFMA passes and their table layout
};
constexpr int kMaxPrimes = 4;
constexpr nttKernel kKernels[] = {
    {"portable", 3, kPrimes, false},
#ifdef ZOLT_NTT_IFMA
    {"ifma", 4, kPrimes50, true},
#endif
};
constexpr int kKernelCount = static_cast<int>(sizeof kKernels / sizeof kKernels[0]);

struct nttModulus {
    u64 p;
    u64 pinv;  // p^-1 mod 2^64
    u64 one;   // R mod p, the Montgomery form of 1
    u64 r2;    // R² mod p
    u64 bar;   // ⌊(2^64 - 1)/p⌋, Barrett's reciprocal
};

nttModulus makeModulus(u64 p) {
    nttModulus m{p, p, 0, 0, ~u64{0} / p};
    for (int i = 0; i < 5; ++i) m.pinv *= 2 - p * m.pinv;  // Newton: 3, 6, ..., 96 bits
    m.one = (0 - p) % p;
    m.r2 = m.one;
    for (int i = 0; i < 64; ++i) {
        m.r2 <<= 1;  // below 2^63: no overflow
        if (m.r2 >= p) m.r2 -= p;
    }
    return m;
}

// t·R^-1 mod p for t < p·R, in [0, p).
inline u64 redc(wide128 t, const nttModulus& m) {
    const u64 h = mulWide(t.lo * m.pinv, m.p).hi;
    return t.hi >= h ? t.hi - h : t.hi - h + m.p;
}

// a·b·R^-1 mod p for a·b < p·R (a, b < 2p suffice, as p < 2^62).
inline u64 mont(u64 a, u64 b, const nttModulus& m) {
    return redc(mulWide(a, b), m);
}

inline u64 addMod(u64 a, u64 b, u64 p) {
    const u64 s = a + b;
    return s >= p ? s - p : s;
}

inline u64 subMod(u64 a, u64 b, u64 p) {
    return a >= b ? a - b : a - b + p;
}

u64 toMont(u64 a, const nttModulus& m) {
    return mont(a, m.r2, m);
}

// x^e in Montgomery form, x in Montgomery form.
u64 powMont(u64 x, u64 e, const nttModulus& m) {
    u64 r = m.one;
    for (; e; e >>= 1) {
        if (e & 1) r = mont(r, x, m);
        x = mont(x, x, m);
    }
    return r;
}

// a^-1 mod p in Montgomery form, for a not divisible by p.
u64 invMont(u64 a, const nttModulus& m) {
    return powMont(toMont(a % m.p, m), m.p - 2, m);
}

// Shoup's multiplication by a constant w < p with the precomputed quotient
// wq = ⌊w·2^64/p⌋: for any a < 2^64, a·w - ⌊a·wq/2^64⌋·p lies in [0, 2p), so
// one high and two low products replace a full reduction. The quotient
// follows from w·R mod p: w·2^64 = wq·p + (w·R mod p), so wq = -(w·R mod p)·p^-1
// mod 2^64.
inline u64 mulShoup(u64 a, u64 w, u64 wq, u64 p) {
    return a * w - mulWide(a, wq).hi * p;
}

inline u64 shoupQuotient(u64 w, const nttModulus& m) {
    return (0 - toMont(w, m)) * m.pinv;
}

// The twiddle factors of a transform of power-of-two length M, each level
// contiguous and each root beside its Shoup quotient: for h = 1, 2, ..., M/2
// and j < h, t[2(h + j)] = ω_2h^j (a plain residue) and t[2(h + j) + 1] its
// quotient; 2M limbs.
//
// The top level comes from ω = ω_M by doubling, w[len..2len) = w[0..len)·ω^len,
// so its products are independent; each lower level is every other root of
// the one above.
void makeRoots(u64* t, u64 mlen, u64 omega, const nttModulus& m) {
    const u64 p = m.p, half = mlen / 2;
    u64* top = t + 2 * half;
    top[0] = 1;
    for (u64 len = 1; len < half; len <<= 1) {
        const u64 oq = shoupQuotient(omega, m);
        for (u64 i = 0; i < len; ++i) {
            const u64 x = mulShoup(top[2 * i], omega, oq, p);
            top[2 * (len + i)] = x >= p ? x - p : x;
        }
        const u64 x = mulShoup(omega, omega, oq, p);
        omega = x >= p ? x - p : x;
    }
    for (u64 j = 0; j < half; ++j) top[2 * j + 1] = shoupQuotient(top[2 * j], m);
    for (u64 h = half / 2; h >= 1; h >>= 1)
        for (u64 j = 0; j < h; ++j) {
            t[2 * (h + j)] = t[2 * (2 * h + 2 * j)];
            t[2 * (h + j) + 1] = t[2 * (2 * h + 2 * j) + 1];
        }
}

// Transforms of up to this many limbs run level by level in the first-level
// cache; longer ones split after their top level (DIF) or before it (DIT),
// so that every array is swept about once per cache size, not once per level.
constexpr u64 kBlockLimbs = 2048;

// One level of the decimation in frequency with Harvey's lazy butterflies:
// inputs and outputs in [0, 2p).
void difLevel(u64* x, u64 n, u64 h, const u64* roots, u64 p) {
    const u64 p2 = 2 * p;
    const u64* r = roots + 2 * h;
    if (h == 1) {
        for (u64 s = 0; s < n; s += 2) {
            const u64 a = x[s], b = x[s + 1];
            const u64 t = a + b, d = a - b;
            x[s] = t >= p2 ? t - p2 : t;
            x[s + 1] = a >= b ? d : d + p2;
        }
        return;
    }
    for (u64 s = 0; s < n; s += 2 * h) {
        u64* a = x + s;
        u64* b = a + h;
        for (u64 j = 0; j < h; ++j) {
            const u64 aj = a[j], bj = b[j], t = aj + bj;
            a[j] = t >= p2 ? t - p2 : t;
            b[j] = mulShoup(aj - bj + p2, r[2 * j], r[2 * j + 1], p);
        }
    }
}

// Forward transform in place of n limbs (a power of two dividing M),
// natural order in, bit-reversed order out.
void forward(u64* x, u64 n, const u64* r, u64 p) {
    if (n > kBlockLimbs) {
        mpCheckInterrupt();  // a pass over more than a block
        difLevel(x, n, n / 2, r, p);
        forward(x, n / 2, r, p);
        forward(x + n / 2, n / 2, r, p);
        return;
    }
    for (u64 h = n / 2; h >= 1; h >>= 1) difLevel(x, n, h, r, p);
}

// One level of the decimation in time (Harvey): inputs and outputs in
// [0, 4p), with ω^-j = -ω^(h-j) for 0 < j < h, read from the same table.
void ditLevel(u64* x, u64 n, u64 h, const u64* roots, u64 p) {
    const u64 p2 = 2 * p;
    const u64* r = roots + 2 * h;
    for (u64 s = 0; s < n; s += 2 * h) {
        u64* a = x + s;
        u64* b = a + h;
        u64 a0 = a[0], t0 = b[0];
        a0 = a0 >= p2 ? a0 - p2 : a0;
        t0 = t0 >= p2 ? t0 - p2 : t0;
        a[0] = a0 + t0;
        b[0] = a0 - t0 + p2;
        for (u64 j = 1; j < h; ++j) {
            u64 aj = a[j];
            aj = aj >= p2 ? aj - p2 : aj;
            const u64 t = mulShoup(b[j], r[2 * (h - j)], r[2 * (h - j) + 1], p);
            a[j] = aj - t + p2;
            b[j] = aj + t;
        }
    }
}

// Inverse transform in place (without the factor 1/n), bit-reversed order
// in, natural order out; inputs in [0, 4p), outputs in [0, 4p).
void inverse(u64* x, u64 n, const u64* r, u64 p) {
    if (n > kBlockLimbs) {
        mpCheckInterrupt();  // a pass over more than a block
        inverse(x, n / 2, r, p);
        inverse(x + n / 2, n / 2, r, p);
        ditLevel(x, n, n / 2, r, p);
        return;
    }
    for (u64 h = 1; h < n; h <<= 1) ditLevel(x, n, h, r, p);
}

// x mod p for x < 4p.
inline u64 reduce4(u64 x, u64 p) {
    x = x >= 2 * p ? x - 2 * p : x;
    return x >= p ? x - p : x;
}

// The radix-3 step of a transform of length 3M (inputs in [0, p)): with
// a_t = x[j + tM] and ε = ω_3 = ω^M, the three blocks become
//   y_0 = a0 + a1 + a2,  y_1 = (a0 + ε·a1 + ε²·a2)·ω^j,  y_2 = (a0 + ε²·a1 + ε·a2)·ω^2j,
// each of which a transform of length M finishes. As 1 + ε + ε² = 0, one
// product e = ε·(a1 - a2) serves both: y_1 = a0 - a2 + e, y_2 = a0 - a1 - e.
// Twiddles in Montgomery form (omega = ω·R, eps = ε·R), so mont keeps residues plain.
void radix3Forward(u64* x, u64 mlen, u64 omega, u64 eps, const nttModulus& m) {
    const u64 p = m.p;
    u64 tw = m.one;
    for (u64 j = 0; j < mlen; ++j) {
        const u64 a0 = x[j], a1 = x[j + mlen], a2 = x[j + 2 * mlen];
        const u64 e = mont(subMod(a1, a2, p), eps, m);
        const u64 tw2 = mont(tw, tw, m);
        x[j] = addMod(a0, addMod(a1, a2, p), p);
        x[j + mlen] = mont(addMod(subMod(a0, a2, p), e, p), tw, m);
        x[j + 2 * mlen] = mont(subMod(subMod(a0, a1, p), e, p), tw2, m);
        tw = mont(tw, omega, m);
    }
}

// Its inverse (inputs in [0, 4p), outputs in [0, p)), with omega = ω^-1·R:
// z_s = y_s·ω^-sj, then x_t = z0 + ε^-t·z1 + ε^-2t·z2, that is
// x0 = z0 + z1 + z2, x1 = z0 - z1 - e, x2 = z0 - z2 + e with e = ε·(z1 - z2).
void radix3Inverse(u64* x, u64 mlen, u64 omega, u64 eps, const nttModulus& m) {
    const u64 p = m.p;
    u64 tw = m.one;
    for (u64 j = 0; j < mlen; ++j) {
        const u64 tw2 = mont(tw, tw, m);
        const u64 z0 = reduce4(x[j], p);
        const u64 z1 = mont(reduce4(x[j + mlen], p), tw, m);
        const u64 z2 = mont(reduce4(x[j + 2 * mlen], p), tw2, m);
        const u64 e = mont(subMod(z1, z2, p), eps, m);
        x[j] = addMod(z0, addMod(z1, z2, p), p);
        x[j + mlen] = subMod(subMod(z0, z1, p), e, p);
        x[j + 2 * mlen] = addMod(subMod(z0, z2, p), e, p);
        tw = mont(tw, omega, m);
    }
}

// t mod p by Barrett's method: the quotient estimate falls short by at most
// two, so two corrections follow.
inline u64 reduceLimb(u64 t, const nttModulus& m) {
    t -= mulWide(t, m.bar).hi * m.p;
    t = t >= m.p ? t - m.p : t;
    return t >= m.p ? t - m.p : t;
}

// x[0..n) = the limbs of u (un digits) reduced mod p, zero-padded; limbs
// from n on fold onto x[k mod n], which is u mod (X^n - 1) for the cyclic
// product.
void loadLimbs(u64* x, u64 n, const digit* u, u64 un, const nttModulus& m, bool ifma) {
    const u64 p = m.p;
    const u64 whole = un / 2, first = whole < n ? whole : n;
    u64 vectorEnd = 0;
#ifdef ZOLT_NTT_IFMA
    if (ifma) {
        vectorEnd = first / 8 * 8;
        const u64 c = (u64{1} << 52) % p;
        mpNttLoadIfma(x, u, vectorEnd, p, c, shoupQuotient(c, m) >> 12);
    }
#endif
    (void)ifma;
    for (u64 k = vectorEnd; k < first; ++k) {
        x[k] = reduceLimb(u64{u[2 * k]} | u64{u[2 * k + 1]} << 32, m);
    }
    u64 k = first;
    if (un <= 2 * n) {
        if (un & 1) x[k++] = u[un - 1];
        for (; k < n; ++k) x[k] = 0;
        return;
    }
    for (u64 i = 0; k < whole; ++k) {
        x[i] = addMod(x[i], reduceLimb(u64{u[2 * k]} | u64{u[2 * k + 1]} << 32, m), p);
        if (++i == n) i = 0;
    }
    if (un & 1) x[whole % n] = addMod(x[whole % n], u[un - 1], p);
}

// Storage for 64-bit limbs from mpAlloc (calloc'd, so it holds no objects of
// another type; only ever accessed as limbs, and wiped byte by byte on release).
// The limbs start on a 64-byte boundary: the vector kernels' loads and stores
// then never straddle two cache lines, which the allocator's 16-byte
// alignment left to chance (a tenth of a transform's time when it lost).
struct limbScratch {
    mpScratch raw;
    u64* p;
    explicit limbScratch(u64 limbs) : raw(2 * limbs + 16), p(lineAligned(raw.p)) {}
    static u64* lineAligned(digit* d) {
        auto at = reinterpret_cast<std::uintptr_t>(d);
        return reinterpret_cast<u64*>((at + 63) & ~std::uintptr_t{63});
    }
};

// The shortest length 2^k or 3·2^k (k >= 1) that holds the convolution:
// the factor 3 cuts the padding of lengths just above a power of two by up to
// a quarter of the transform.
u64 transformLength(u64 limbs) {
    u64 n2 = 2;
    while (n2 < limbs) n2 <<= 1;
    u64 n3 = 6;
    while (n3 < limbs) n3 <<= 1;
    return n3 < n2 ? n3 : n2;
}

// Garner's mixed-radix digits in place for coefficients [k0, k1): r[j][k] in
// [0, p_j) becomes t_j with x = t_1 + p_1·(t_2 + p_2·(t_3 + ...)); c[i][j] =
// p_i^-1 mod p_j in Montgomery form.
template <int K>
void mixedRadix(u64* const* r, u64 k0, u64 k1, const u64 (&c)[K][K], const nttModulus* m) {
    for (u64 k = k0; k < k1; ++k) {
        u64 t[K];
        for (int j = 0; j < K; ++j) {
            const u64 pj = m[j].p;
            u64 e = r[j][k];
            // The primes of a kernel lie within a factor two of each other.
            for (int i = 0; i < j; ++i)
                e = mont(subMod(e, t[i] >= pj ? t[i] - pj : t[i], pj), c[i][j], m[j]);
            t[j] = e;
            r[j][k] = e;
        }
    }
}

// Coefficients are recombined a block at a time, so that the mixed-radix
// digits are still in the cache when Horner's rule reads them.
constexpr u64 kRecombineBlock = 1024;

// Garner's recombination of the K residue arrays r[0..K) into w (wn
// digits); the convolution has cn coefficients. Each coefficient x comes
// from its mixed-radix digits by Horner's rule on three limbs
// (x < N·2^128 < 2^168), the digits by the vector kernel where ifma is set.
// Returns the two limbs of the sum above w, which a cyclic product wraps
// around.
template <int K>
wide128 recombine(digit* w, u64 wn, u64* const* r, u64 cn, const nttModulus* m, bool ifma) {
    u64 c[K][K];  // c[i][j] = p_i^-1 mod p_j, Montgomery form, i < j
    for (int j = 1; j < K; ++j)
        for (int i = 0; i < j; ++i) c[i][j] = invMont(m[i].p, m[j]);
#ifdef ZOLT_NTT_IFMA
    u64 vp[4], vc[16], vcq[16];
    if (ifma)
        for (int j = 0; j < K; ++j) {
            vp[j] = m[j].p;
            for (int i = 0; i < j; ++i) {
                vc[4 * i + j] = mont(c[i][j], 1, m[j]);
                vcq[4 * i + j] = shoupQuotient(vc[4 * i + j], m[j]) >> 12;
            }
        }
#endif
    (void)ifma;
    u64 acc0 = 0, acc1 = 0, acc2 = 0;  // running sum, 192 bits
    for (u64 b = 0; 2 * b < wn; b += kRecombineBlock) {
        const u64 end = b + kRecombineBlock < cn ? b + kRecombineBlock : cn;
        u64 vectorEnd = b;
#ifdef ZOLT_NTT_IFMA
        if (ifma && end > b) {
            u64* rb[K];
            for (int j = 0; j < K; ++j) rb[j] = r[j] + b;
            vectorEnd = b + (end - b) / 8 * 8;
            mpNttGarnerIfma(rb, K, vectorEnd - b, vp, vc, vcq);
        }
#endif
        if (end > vectorEnd) mixedRadix<K>(r, vectorEnd, end, c, m);
        const u64 stop = 2 * (b + kRecombineBlock) < wn ? b + kRecombineBlock : (wn + 1) / 2;
        for (u64 k = b; k < stop; ++k) {
            if (k < cn) {
                u64 v0 = r[K - 1][k], v1 = 0, v2 = 0;
                for (int j = K - 2; j >= 0; --j) {
                    const wide128 a = mulWide(v0, m[j].p), bb = mulWide(v1, m[j].p);
                    v0 = a.lo + r[j][k];
                    const u64 c0 = v0 < a.lo;
                    v1 = a.hi + bb.lo;
                    const u64 c1 = v1 < a.hi;
                    v1 += c0;
                    v2 = v2 * m[j].p + bb.hi + c1 + (v1 < c0);
                }
                acc0 += v0;
                const u64 k0 = acc0 < v0;
                acc1 += v1;
                const u64 k1 = acc1 < v1;
                acc1 += k0;
                acc2 += v2 + k1 + (acc1 < k0);
            }
            w[2 * k] = static_cast<digit>(acc0);
            if (2 * k + 1 < wn) w[2 * k + 1] = static_cast<digit>(acc0 >> 32);
            acc0 = acc1;
            acc1 = acc2;
            acc2 = 0;
        }
    }
    return {acc0, acc1};
}

wide128 recombineAll(digit* w, u64 wn, u64* const* r, u64 cn, const nttModulus* m, int primes,
                     bool ifma) {
    return primes == 3 ? recombine<3>(w, wn, r, cn, m, ifma) : recombine<4>(w, wn, r, cn, m, ifma);
}

// -p^-1 mod 2^52, the vector kernel's Montgomery constant.
u64 pinv52Of(const nttModulus& m) {
    return (0 - m.pinv) & ((u64{1} << 52) - 1);
}

// The power-of-two passes of a kernel.
void forwardPasses(u64* x, u64 n, const u64* r, const nttModulus& m, bool ifma) {
#ifdef ZOLT_NTT_IFMA
    if (ifma) return mpNttForwardIfma(x, n, r, m.p, pinv52Of(m));
#endif
    (void)ifma;
    forward(x, n, r, m.p);
}

void inversePasses(u64* x, u64 n, const u64* r, const nttModulus& m, bool ifma) {
#ifdef ZOLT_NTT_IFMA
    if (ifma) return mpNttInverseIfma(x, n, r, m.p, pinv52Of(m));
#endif
    (void)ifma;
    inverse(x, n, r, m.p);
}

// The transform of x (n limbs, in [0, p)) for the i-th prime; n is M or 3M.
void transform(u64* x, u64 n, u64 mlen, const u64* r, u64 omegaN, u64 eps, const nttModulus& m,
               bool ifma) {
    if (n != mlen) {
        radix3Forward(x, mlen, omegaN, eps, m);
        for (int b = 0; b < 3; ++b) forwardPasses(x + b * mlen, mlen, r, m, ifma);
    } else {
        forwardPasses(x, n, r, m, ifma);
    }
}

// The twiddle tables, one per kernel and prime, shared by every transform and
// kept for the process: a table for M holds the tables of all shorter powers
// of two as its prefix (level h's roots ω_2h^j do not depend on M), so one
// table per prime serves every length, grown by replacing it with a longer
// one. The portable tables longer than kCachedRootLimbs (1 MiB, M = 2^16) are
// built for the product alone, so what stays behind after a huge product is
// bounded; the vector kernel's one table is of fixed size (its levels above
// mpNttTableLimbs form their roots as they go, nttkernels.h). A product holds its
// table by a count: a thread that grows the table meanwhile leaves the old one
// alive until its last user lets go.
constexpr u64 kCachedRootLimbs = u64{1} << 17;

// A table and its header in one allocation from mpAlloc (so that running out
// of memory takes the library's fatal path): t[0] = M, t[1] = the number of
// holders, the cache counting as one (changed under rootsLock), t[2] = the
// limbs allocated; the roots from t[3].
std::mutex rootsLock;
u64* rootsCache[kKernelCount][kMaxPrimes];

u64* newTable(u64 mlen, u64 limbs) {
    u64* t = static_cast<u64*>(static_cast<void*>(mpAlloc(2 * (limbs + 3))));
    t[0] = mlen;
    t[1] = 1;
    t[2] = limbs + 3;
    return t;
}

// One holder less; the last one frees the table (outside the lock).
void dropTable(u64* t) {
    bool last;
    {
        const std::lock_guard<std::mutex> hold(rootsLock);
        last = --t[1] == 0;
    }
    if (last) mpRelease(static_cast<digit*>(static_cast<void*>(t)), 2 * t[2]);
}

// The cache's tables go back, wiped, when the process ends, as every digit
// array does (a product still running then holds its own count).
struct rootsRelease {
    ~rootsRelease() { mpReleaseTransformCache(); }
};
const rootsRelease rootsAtExit;

// A product's hold on a table.
struct tableRef {
    u64* t;
    explicit tableRef(u64* table) : t(table) {}
    tableRef(tableRef&& o) noexcept : t(o.t) { o.t = nullptr; }
    tableRef(const tableRef&) = delete;
    tableRef& operator=(const tableRef&) = delete;
    tableRef& operator=(tableRef&&) = delete;
    ~tableRef() {
        if (t) dropTable(t);
    }
    const u64* roots() const { return t + 3; }
};

// The IFMA layout from the portable one (nttkernels.h): level h at 4h, roots,
// quotients ⌊ω·2^52/p⌋ = ⌊ω·2^64/p⌋ >> 12, inverse roots ω^-j = -ω^(h-j) with
// ⌊(p - ω)·2^52/p⌋ = 2^52 - 1 - ⌊ω·2^52/p⌋ (ω·2^52/p is never whole).
void vectorRoots(u64* v, const u64* t, u64 mlen, u64 p) {
    for (u64 h = 1; h < mlen; h <<= 1) {
        u64* lv = v + 4 * h;
        for (u64 j = 0; j < h; ++j) {
            lv[j] = t[2 * (h + j)];
            lv[h + j] = t[2 * (h + j) + 1] >> 12;
        }
        lv[2 * h] = lv[0];
        lv[3 * h] = lv[h];
        for (u64 j = 1; j < h; ++j) {
            lv[2 * h + j] = p - lv[h - j];
            lv[3 * h + j] = (u64{1} << 52) - 1 - lv[2 * h - j];
        }
    }
}

// The vector kernel's rows for the levels above its table (nttkernels.h),
// g the prime's primitive root in Montgomery form (R = 2^64).
void generatorRows(u64* rows, u64 g, const nttModulus& m) {
    const u64 beta = (u64{1} << 52) % m.p;  // x·R times this, by mont, is x·2^52
    for (u64 t = 0; t < mpNttRowCount; ++t) {
        u64* row = rows + t * mpNttRowLimbs;
        const u64 order = 2 * (mpNttTableLimbs << t);
        if ((m.p - 1) % order != 0) {
            for (u64 l = 0; l < mpNttRowLimbs; ++l) row[l] = 0;
            continue;
        }
        const u64 w = powMont(g, (m.p - 1) / order, m), wi = powMont(w, order - 1, m);
        u64 x = m.one, xi = m.one;
        for (u64 j = 0; j < mpNttRow; ++j) {
            row[j] = mont(x, beta, m);
            row[mpNttRow + j] = mont(xi, beta, m);
            x = mont(x, w, m);
            xi = mont(xi, wi, m);
        }
        row[2 * mpNttRow] = mont(x, beta, m);
        row[2 * mpNttRow + 1] = mont(xi, beta, m);
        row[2 * mpNttRow + 2] = mont(m.one, beta, m);
        row[2 * mpNttRow + 3] = 0;
    }
}

// A table of at least mlen (a power of two) for the i-th prime of kernel k.
// The table is built outside the lock, so that a failed allocation (fatal,
// which a fuzz harness turns into a return) never leaves the lock held.
tableRef rootTable(int k, int i, u64 mlen, const nttModulus& m) {
    const bool ifma = kKernels[k].ifma;
    if (ifma) mlen = u64{1} << 32;  // one table for every length
    {
        const std::lock_guard<std::mutex> hold(rootsLock);
        u64* c = rootsCache[k][i];
        if (c && c[0] >= mlen) {
            ++c[1];
            return tableRef(c);
        }
    }
    const u64 limbs = ifma ? 4 * mpNttTableLimbs + mpNttRowCount * mpNttRowLimbs : 2 * mlen;
    u64* fresh = newTable(mlen, limbs);
    const u64 g = toMont(kKernels[k].prime[i].g, m);
    if (ifma) {
        limbScratch t(2 * mpNttTableLimbs);
        makeRoots(t.p, mpNttTableLimbs, mont(powMont(g, (m.p - 1) / mpNttTableLimbs, m), 1, m), m);
        vectorRoots(fresh + 3, t.p, mpNttTableLimbs, m.p);
        generatorRows(fresh + 3 + 4 * mpNttTableLimbs, g, m);
    } else {
        makeRoots(fresh + 3, mlen, mont(powMont(g, (m.p - 1) / mlen, m), 1, m), m);
    }
    if (!ifma && limbs > kCachedRootLimbs) return tableRef(fresh);
    u64* old = nullptr;
    {
        const std::lock_guard<std::mutex> hold(rootsLock);
        u64*& c = rootsCache[k][i];
        if (!c || c[0] < mlen) {
            old = c;
            c = fresh;
            ++fresh[1];  // the cache's hold beside the product's
        }
    }
    if (old) dropTable(old);
    return tableRef(fresh);
}

// The roots of unity of a transform of length n for the i-th prime: ω_n and
// ε = ω_3 in Montgomery form, and the twiddle table for M = n or n/3.
struct lengthRoots {
    u64 mlen, omegaN, eps;
    tableRef table;
    const u64* r() const { return table.roots(); }
};

lengthRoots transformRoots(u64 n, int k, int i, const nttModulus& m) {
    const u64 mlen = n % 3 ? n : n / 3;
    const u64 omegaN = powMont(toMont(kKernels[k].prime[i].g, m), (m.p - 1) / n, m);
    return {mlen, omegaN, powMont(omegaN, mlen, m), rootTable(k, i, mlen, m)};
}

// The pointwise products x[k]·b[k]/n (inputs below 2p, outputs below 4p).
void pointwise(u64* x, const u64* b, u64 n, const nttModulus& m, bool ifma) {
    const u64 p = m.p, inv = invMont(n, m);
#ifdef ZOLT_NTT_IFMA
    if (ifma) {
        // Montgomery's reduction by 2^52 in the lanes: the scale carries 2^52.
        const u64 s = mont(mont(inv, toMont((u64{1} << 52) % p, m), m), 1, m);
        const u64 pinv52 = pinv52Of(m);
        return mpNttPointwiseIfma(x, b, n, s, shoupQuotient(s, m) >> 12, p, pinv52);
    }
#endif
    (void)ifma;
    // mont(a, b) leaves a factor R^-1, which the scale R/n (Shoup) turns into
    // 1/n; the forward outputs are below 2p, as mont needs.
    const u64 scaleQ = shoupQuotient(inv, m);
    for (u64 k = 0; k < n; ++k) x[k] = mulShoup(mont(x[k], b[k], m), inv, scaleQ, p);
}

// The residues of the convolution modulo the i-th prime of kernel kn into x
// (in [0, p)); y is the other factor's buffer (unused for a square or when
// ready holds that factor's transform already). Plan:
//   1. the roots of unity of orders n and M = n or n/3,
//   2. load and transform both factors,
//   3. multiply pointwise and scale by 1/n,
//   4. transform back.
void residues(u64* x, u64* y, const u64* ready, u64 n, const digit* u, u64 un, const digit* v,
              u64 vn, int kn, int i, const nttModulus& m) {
    const u64 p = m.p;
    const bool ifma = kKernels[kn].ifma;
    // 1.
    const lengthRoots w = transformRoots(n, kn, i, m);
    const u64 mlen = w.mlen, omegaN = w.omegaN, eps = w.eps;
    const u64* r = w.r();
    // 2.
    loadLimbs(x, n, u, un, m, ifma);
    transform(x, n, mlen, r, omegaN, eps, m, ifma);
    if (v && !ready) {
        loadLimbs(y, n, v, vn, m, ifma);
        transform(y, n, mlen, r, omegaN, eps, m, ifma);
    }
    // 3.
    pointwise(x, ready ? ready : v ? y : x, n, m, ifma);
    // 4.
    for (u64 k = 0; k < n; k += mlen) inversePasses(x + k, mlen, r, m, ifma);
    if (n != mlen) {
        const u64 omegaInv = powMont(omegaN, n - 1, m);
        radix3Inverse(x, mlen, omegaInv, eps, m);
    } else {
        for (u64 k = 0; k < n; ++k) x[k] = reduce4(x[k], p);
    }
}

// CPUID leaf 1 ECX bit 27 (OSXSAVE), XCR0 bits 1, 2 and 5..7 (the operating
// system saves the SSE, AVX and AVX-512 state), leaf 7 EBX bits 16
// (AVX512F) and 21 (AVX512IFMA).
bool cpuHasIfma() {
#ifdef ZOLT_NTT_IFMA
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c >> 27 & 1)) return false;
    unsigned lo = 0, hi = 0;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 0xE6u) != 0xE6u) return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (b >> 16 & 1) && (b >> 21 & 1);
#else
    return false;
#endif
}

bool supported(int k) {
    return !kKernels[k].ifma || cpuHasIfma();
}

int findKernel(const char* name) {
    for (int k = 0; k < kKernelCount; ++k)
        if (std::strcmp(kKernels[k].name, name) == 0) return supported(k) ? k : -1;
    return -1;
}

// The last supported kernel is the fastest; ZOLT_KERNELS=portable (the
// switch of the digit layer's kernel sets as well) or =ifma names one.
int chooseAtStart() {
    if (const char* name = std::getenv("ZOLT_KERNELS")) {
        const int k = findKernel(name);
        if (k >= 0) return k;
    }
    for (int k = kKernelCount; k-- > 0;)
        if (supported(k)) return k;
    return 0;
}

int& activeKernel() {
    static int k = chooseAtStart();
    return k;
}

// The kernel for a transform of n limbs: the vector passes need power-of-two
// parts of at least 16; at every length above they measured faster.
int kernelFor(u64 n) {
    const int k = activeKernel();
    const u64 mlen = n % 3 ? n : n / 3;
    return kKernels[k].ifma && mlen < 16 ? 0 : k;
}

// The length of a product's transform (cn limbs of convolution): the
// shortest 2^k or 3·2^k, except on the vector kernel, whose radix-3 step is
// scalar and costs more than the doubled power of two saves: a product at
// 3·2^k limbs took 1.3 to 1.9 times as long as at 2^(k+1) (600 digits: 26.5
// against 15.7 us; 1038: 52.0 against 28.0; 2100: 98.6 against 63.6; 4500:
// 197 against 152; `build/bench/zolt_calibrate --filter mul.nttDigits`
// before and after), and still 1.1 to 1.4 up to 390000 digits (3·2^17
// against 2^19 limbs, best of seven, one thread). Cyclic products keep
// their lengths (mpCyclicDigits).
u64 productLength(u64 cn) {
    const u64 n = transformLength(cn);
    if (n % 3 != 0 || !kKernels[activeKernel()].ifma) return n;
    u64 n2 = 2;
    while (n2 < cn) n2 <<= 1;
    return kKernels[kernelFor(n2)].ifma ? n2 : n;
}

// The primes a product needs: its coefficients, sums of at most n products
// of folded limbs (below fu·2^64 and fv·2^64), stay below the product of the
// kernel's first three primes when n·fu·fv <= 2^21 for the vector kernel
// (p1·p2·p3 > 2^149.99 > 2^21·(2^64 - 1)²); a fourth prime then only costs
// a quarter more work.
int primesFor(int k, u64 n, u64 fu, u64 fv) {
    const nttKernel& kernel = kKernels[k];
    if (!kernel.ifma || fu > (u64{1} << 21) / n || fv > (u64{1} << 21) / (n * fu))
        return kernel.primes;
    return 3;
}

// n limbs of residues, or the product's length when cyclic == 0; a square
// when v is null and ready is too. ready: the transforms of the other factor
// at the cyclic length by kernel readyKernel, which v then is not read for.
void productNtt(digit* w, u64 cyclic, const digit* u, u64 un, const digit* v, u64 vn,
                const u64* ready = nullptr, int readyKernel = 0) {
    const bool square = v == nullptr && ready == nullptr;
    const u64 ul = (un + 1) / 2, vl = square ? ul : (vn + 1) / 2;
    const u64 cn = cyclic ? cyclic : ul + vl - 1;
    const u64 n = cyclic ? cyclic : productLength(cn);
    const int kn = ready ? readyKernel : kernelFor(n);
    const int primes =
        ready ? kKernels[kn].primes : primesFor(kn, n, (ul + n - 1) / n, (vl + n - 1) / n);
    limbScratch s((square || ready ? primes : primes + 1) * n);
    u64* r[kMaxPrimes];
    for (int i = 0; i < primes; ++i) r[i] = s.p + i * n;
    u64* y = s.p + primes * n;
    nttModulus m[kMaxPrimes];
    for (int i = 0; i < primes; ++i) m[i] = makeModulus(kKernels[kn].prime[i].p);
    auto one = [&](int i, u64* yi) {
        residues(r[i], yi, ready ? ready + i * n : nullptr, n, u, un, v, vn, kn, i, m[i]);
    };
    if (mpWorthThread(2 * n)) {
        // The primes are independent: each after the first is a task with a
        // buffer of its own for the other factor, while this thread does the
        // first with y.
        std::optional<mpTask> tasks[kMaxPrimes];
        for (int i = 1; i < primes; ++i)
            tasks[i].emplace(true, [&, i] {
                if (v && !ready) {
                    limbScratch own(n);
                    one(i, own.p);
                } else {
                    one(i, y);
                }
            });
        one(0, y);
        for (int i = 1; i < primes; ++i) tasks[i]->join();
    } else {
        for (int i = 0; i < primes; ++i) one(i, y);
    }
    if (!cyclic) {
        recombineAll(w, square ? 2 * un : un + vn, r, cn, m, primes, kKernels[kn].ifma);
        return;
    }
    // The sum above X^n wraps around, as X^n = 1 modulo X^n - 1; the carry
    // out of that addition wraps again, a loop of at most two passes.
    const wide128 top = recombineAll(w, 2 * n, r, n, m, primes, kKernels[kn].ifma);
    const digit high[4] = {static_cast<digit>(top.lo), static_cast<digit>(top.lo >> 32),
                           static_cast<digit>(top.hi), static_cast<digit>(top.hi >> 32)};
    const u64 wn = 2 * n;  // at least 4, as n >= 2
    digit carry = mpAddInto(w, wn, high, 4);
    while (carry) carry = mpAddInto(w, wn, &carry, 1);
    // 2^(32·wn) - 1 is zero as well: the residue is kept in [0, 2^(32·wn) - 1).
    bool ones = true;
    for (u64 i = 0; ones && i < wn; ++i) ones = w[i] == 0xFFFFFFFFu;
    if (ones) mpClear(w, wn);
}

u64* limbsOf(digit* p) {
    return static_cast<u64*>(static_cast<void*>(p));
}

}  // namespace

int mpNttKernelSupported(const char* name) {
    return findKernel(name) >= 0;
}

int mpSelectNttKernel(const char* name) {
    const int k = findKernel(name);
    if (k >= 0) activeKernel() = k;
    return k >= 0;
}

const char* mpNttKernelName() {
    return kKernels[activeKernel()].name;
}

void mpMulNtt(digit* w, const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn) {
    productNtt(w, 0, u, un, v, vn);
}

void mpSqrNtt(digit* w, const digit* x, std::uint64_t n) {
    productNtt(w, 0, x, n, nullptr, 0);
}

std::uint64_t mpCyclicDigits(std::uint64_t digits) {
    return 2 * transformLength((digits + 1) / 2);
}

void mpMulCyclic(digit* w, std::uint64_t wn, const digit* u, std::uint64_t un, const digit* v,
                 std::uint64_t vn) {
    MP_ASSERT(mpDisjoint(w, wn, u, un) && mpDisjoint(w, wn, v, vn));
    if (un == 0 || vn == 0) {
        mpClear(w, wn);
        return;
    }
    const bool square = u == v && un == vn;
    productNtt(w, wn / 2, u, un, square ? nullptr : v, square ? 0 : vn);
}

mpCyclicFactor::mpCyclicFactor(std::uint64_t digits, const digit* v, std::uint64_t vn)
    : wn(digits), kernel(kernelFor(digits / 2)), t(kKernels[kernel].primes * digits) {
    const u64 n = wn / 2;
    const nttKernel& k = kKernels[kernel];
    u64* y = limbsOf(t.p);
    for (int i = 0; i < k.primes; ++i) {
        const nttModulus m = makeModulus(k.prime[i].p);
        const lengthRoots w = transformRoots(n, kernel, i, m);
        loadLimbs(y + i * n, n, v, vn, m, k.ifma);
        transform(y + i * n, n, w.mlen, w.r(), w.omegaN, w.eps, m, k.ifma);
    }
}

void mpMulCyclicBy(digit* w, const mpCyclicFactor& f, const digit* u, std::uint64_t un) {
    if (un == 0) {
        mpClear(w, f.wn);
        return;
    }
    productNtt(w, f.wn / 2, u, un, nullptr, 0, limbsOf(f.t.p), f.kernel);
}

void mpReleaseTransformCache() {
    for (auto& kernel : rootsCache)
        for (u64*& t : kernel) {
            u64* held = nullptr;
            {
                const std::lock_guard<std::mutex> hold(rootsLock);
                held = t;
                t = nullptr;
            }
            if (held) dropTable(held);
        }
}
