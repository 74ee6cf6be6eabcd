// Internal pieces shared by the product and square methods (mul.cpp,
// mul_toom.cpp, mul_ntt.cpp, sqr.cpp): the linear helpers of their
// recombination steps and the entry points of the large-size methods. Not
// part of the library's interface.
#pragma once

#include "digits/digits.h"
#include "digits/limb.h"

// |a - b| into d (an digits), a of an digits, b of bn <= an digits; returns
// 1 when a < b.
inline int mpAbsDiff(digit* d, const digit* a, std::uint64_t an, const digit* b, std::uint64_t bn) {
    if (mpAllZero(a + bn, an - bn) && mpCmp(a, b, bn) < 0) {
        mpSub(d, b, a, bn);
        mpClear(d + bn, an - bn);
        return 1;
    }
    digit borrow = mpSub(d, a, b, bn);
    for (std::uint64_t i = bn; i < an; ++i) {
        d[i] = a[i] - borrow;
        borrow &= a[i] == 0;
    }
    return 0;
}

// Scratch of len digits for the product methods' middle sizes: an array on
// the stack when len fits in N digits, else mpAlloc's, so a Toom or
// Karatsuba level of a few hundred digits pays no allocation and no zeroing
// (every method writes its scratch before it reads it); wiped on release,
// as mpScratch's.
template <std::uint64_t N>
struct mpStackScratch {
    explicit mpStackScratch(std::uint64_t len) : n(len), p(len <= N ? local : mpAlloc(len)) {}
    ~mpStackScratch() {
        if (p == local)
            mpWipe(local, n * sizeof(digit));
        else
            mpRelease(p, n);
    }
    mpStackScratch(const mpStackScratch&) = delete;
    mpStackScratch& operator=(const mpStackScratch&) = delete;
    operator digit*() const { return p; }
    std::uint64_t n;
    digit* p;
    digit local[N];
};

// w[0..n-1] += u[0..n-1]·d; returns the carry digit. u[j]·d + w[j] + k fits
// in 64 bits: (2^32-1)^2 + 2(2^32-1) = 2^64 - 1.
inline digit mpAddMulDigit(digit* w, const digit* u, digit d, std::uint64_t n) {
    ddigit k = 0;
    for (std::uint64_t j = 0; j < n; ++j) {
        k += ddigit{u[j]} * d + w[j];
        w[j] = static_cast<digit>(k);
        k >>= 32;
    }
    return static_cast<digit>(k);
}

#ifdef ZOLT_LIMB64
// w[0..2m) += u[0..2m)·d; returns the carry mpLimb (the same 2^128 - 1 bound as
// the digit row).
inline mpLimb mpAddMulLimbRow(digit* __restrict w, const digit* __restrict u, mpLimb d,
                              std::uint64_t m) {
    mpLimb k = 0;
    for (std::uint64_t j = 0; j < m; ++j) {
        const mpDlimb t = mpDlimb{mpLoadLimb(u + 2 * j)} * d + mpLoadLimb(w + 2 * j) + k;
        mpStoreLimb(w + 2 * j, static_cast<mpLimb>(t));
        k = static_cast<mpLimb>(t >> 64);
    }
    return k;
}

#endif

// w = u + v·2^s and w = u - v·2^s (mod 2^(32n)), 1 <= s <= 31 (mul_toom.cpp);
// return the bits of v shifted out plus the carry (borrow), at most 2^s. w
// may be u or v.
digit mpAddShifted(digit* w, const digit* u, const digit* v, std::uint64_t n, unsigned s);
digit mpSubShifted(digit* w, const digit* u, const digit* v, std::uint64_t n, unsigned s);

// Schoolbook product w (un + vn digits) = u·v for un >= vn >= 1; 64-bit mpLimb
// rows where the compiler has a 128-bit product.
void mpMulBasecase(digit* w, const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn);
// Schoolbook square w (2n digits) = x², n >= 1.
void mpSqrBasecase(digit* w, const digit* x, std::uint64_t n);

// Karatsuba's recombination (mul.cpp): w (wn digits, 3h <= wn <= 4h) holds
// z0 in [0, 2h) and z2 in [2h, wn); adds (z0 + z2 + z1)·B^h when add, else
// (z0 + z2 - z1)·B^h, z1 of 2h digits, the result known to fit in wn digits.
void mpKaratsubaCombine(digit* w, std::uint64_t wn, std::uint64_t h, const digit* z1, int add);

// mpSigDigits inline, for the entry points of the products and squares,
// where the call is a fair part of a product of a few limbs.
inline std::uint64_t mpSigLength(const digit* a, std::uint64_t n) {
    while (n && a[n - 1] == 0) --n;
    return n;
}

// The product thresholds in use (mul.cpp), read in place by the square's
// dispatcher (sqr.cpp) instead of copied at every level.
struct mulTuning;
const mulTuning& mpMulTuningInUse();

// Toom-3 (mul_toom.cpp). mpMulToom3 needs un >= vn > 2·⌈un/3⌉; mpSqrToom3
// needs n >= 4. Both write every digit of w.
void mpMulToom3(digit* w, const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn);
void mpSqrToom3(digit* w, const digit* x, std::uint64_t n);

// Toom products of u in p pieces and v in q pieces (mul_toom.cpp), p + q - 1
// from 4 to 7: Toom-3/2 (3, 2), Toom-4/2 (4, 2), Toom-4/3 (4, 3) and Toom-4
// (4, 4). The piece length is the larger of ⌈un/p⌉ and ⌈vn/q⌉; when a top
// piece would be empty they return 0 and leave w alone, else write every
// digit of w (un + vn digits) and return 1. mpSqrToom4 likewise for x².
int mpMulToomPQ(digit* w, const digit* u, std::uint64_t un, int p, const digit* v, std::uint64_t vn,
                int q);
int mpSqrToom4(digit* w, const digit* x, std::uint64_t n);
// Toom-6 (mul_toom.cpp): u and v in six pieces each, the piece length the
// larger of ⌈un/6⌉ and ⌈vn/6⌉; returns 0 and leaves w alone when a top piece
// would be empty, else writes every digit of w and returns 1. mpSqrToom6
// likewise for x².
int mpMulToom6(digit* w, const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn);
int mpSqrToom6(digit* w, const digit* x, std::uint64_t n);

// The number-theoretic transform's kernels (mul_ntt.cpp): "portable", three
// primes below 2^62 on scalar code, and where the build and the processor
// have AVX-512 IFMA "ifma", four primes below 2^50 in 8 lanes. The best is
// chosen at start-up; the environment variable ZOLT_KERNELS=portable forces
// the portable one. Supported: 1 when the processor runs it. Select: makes it
// active, 1 on success, 0 (nothing changed) when it is not supported; not to
// be called while other threads use the library. Every kernel gives the same
// digits.
int mpNttKernelSupported(const char* name);
// Drops the cache of root tables (each goes back once no product holds it);
// at process end, and for a harness that frees what an input left behind.
void mpReleaseTransformCache();
int mpSelectNttKernel(const char* name);
const char* mpNttKernelName();

// Number-theoretic transform products (mul_ntt.cpp): any lengths >= 1.
void mpMulNtt(digit* w, const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn);
void mpSqrNtt(digit* w, const digit* x, std::uint64_t n);

// Cyclic product by the same transform without zero padding: w (wn digits) =
// u·v mod (2^(32·wn) - 1), normalised into [0, 2^(32·wn) - 1) (the all-ones
// form of zero is written as zeros). wn must be a length the transform
// supports, an even digit count whose 64-bit limbs number 2^k or 3·2^k
// (k >= 1): mpCyclicDigits(d) is the least such wn >= d. u and v may be
// longer than wn (they are folded, each at most 2^12·wn digits) and may be
// the same array; w must not overlap them.
std::uint64_t mpCyclicDigits(std::uint64_t digits);
void mpMulCyclic(digit* w, std::uint64_t wn, const digit* u, std::uint64_t un, const digit* v,
                 std::uint64_t vn);

// A factor of several cyclic products of one length wn (from mpCyclicDigits),
// transformed once: the residue transforms of the kernel that made it, 3·wn
// or 4·wn digits. v is read only while it is made.
struct mpCyclicFactor {
    std::uint64_t wn;
    int kernel;
    mpScratch t;
    mpCyclicFactor(std::uint64_t wn, const digit* v, std::uint64_t vn);
};
// w (f.wn digits) = u·v mod (2^(32·f.wn) - 1), as mpMulCyclic, v being f's.
void mpMulCyclicBy(digit* w, const mpCyclicFactor& f, const digit* u, std::uint64_t un);

#ifdef ZOLT_LIMB64
// The 3/2 reciprocal ⌊(B³ − 1)/(d1·B + d0)⌋ − B (B = 2^64) of a normalised
// two-limb divisor (divsupport.cpp), for the divisions on 64-bit limbs.
mpLimb mpReciprocal3by2(mpLimb d1, mpLimb d0);
#endif
