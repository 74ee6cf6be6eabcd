// The digit layer's inner loops as interchangeable sets: the portable C
// loops, and on x86-64 assembly on 64-bit limbs (mul/adc, or mulx with the
// two carry chains of adcx/adox where the processor has BMI2 and ADX). The
// best set the processor supports is chosen once, before main; the
// environment variable ZOLT_KERNELS (a set's name) overrides the choice.
// Every set gives the same digits. Internal to the library and its tests.
#pragma once

#include "digits/digits.h"

// Lengths in digits; the contracts are those of the routines that call
// them (digits.h, mulinternal.h): w may be u or v for add, sub, shl, shr
// and mulDigit; shl and shr take 1 <= s <= 31 and return the bits shifted
// out as mpShl and mpShr do; mulDigit and addMulDigit return the high digit.
struct mpKernelSet {
    const char* name;
    digit (*add)(digit* w, const digit* u, const digit* v, std::uint64_t n);
    digit (*sub)(digit* w, const digit* u, const digit* v, std::uint64_t n);
    digit (*shl)(digit* w, const digit* u, unsigned s, std::uint64_t n);
    digit (*shr)(digit* w, const digit* u, unsigned s, std::uint64_t n);
    digit (*mulDigit)(digit* w, const digit* u, digit d, std::uint64_t n);
    digit (*addMulDigit)(digit* w, const digit* u, digit d, std::uint64_t n);
    void (*mulBasecase)(digit* w, const digit* u, std::uint64_t un, const digit* v,
                        std::uint64_t vn);
    void (*sqrBasecase)(digit* w, const digit* x, std::uint64_t n);
    // Long division's row on m 64-bit limbs (2m digits, little-endian):
    // w -= u·d, w and u apart; returns the borrow limb (at most d).
    std::uint64_t (*subMulLimbs)(digit* w, const digit* u, std::uint64_t m, std::uint64_t d);
};

// Assembly is invisible to AddressSanitizer: in its builds the callers of
// the assembly kernels read the first and last digit of every array they
// hand over (mpKernelSeen), so that an access out of bounds is still
// reported; elsewhere it costs nothing.
#if defined(__SANITIZE_ADDRESS__)
#define ZOLT_KERNEL_BOUNDS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOLT_KERNEL_BOUNDS 1
#endif
#endif

inline void mpKernelSeen(const digit* p, std::uint64_t n) {
#ifdef ZOLT_KERNEL_BOUNDS
    if (n) {
        const volatile digit* q = p;
        (void)q[0];
        (void)q[n - 1];
    }
#else
    (void)p;
    (void)n;
#endif
}

// The active set. Set before main (and by mpSelectKernels), read afterwards.
extern const mpKernelSet* mpKernels;

// The sets this build has, portable first: "portable", then on x86-64
// "x86-64" (mul/adc) and "mulx-adx". Count and the i-th set.
int mpKernelSetCount();
const mpKernelSet& mpKernelSetAt(int i);
// 1 when the processor can run the named set.
int mpKernelSetSupported(const char* name);
// For tests and the fuzz target: makes the named set active; returns 1, or 0
// (nothing changed) when the build or the processor lacks it. Not to be
// called while other threads use the library.
int mpSelectKernels(const char* name);

// The portable loops (addsub.cpp, shift.cpp, small.cpp, mul.cpp, sqr.cpp).
digit mpAddPortable(digit* w, const digit* u, const digit* v, std::uint64_t n);
digit mpSubPortable(digit* w, const digit* u, const digit* v, std::uint64_t n);
digit mpShlBitsPortable(digit* w, const digit* u, unsigned s, std::uint64_t n);
digit mpShrBitsPortable(digit* w, const digit* u, unsigned s, std::uint64_t n);
digit mpMulDigitPortable(digit* w, const digit* u, digit d, std::uint64_t n);
digit mpAddMulDigitPortable(digit* w, const digit* u, digit d, std::uint64_t n);
void mpMulBasecasePortable(digit* w, const digit* u, std::uint64_t un, const digit* v,
                           std::uint64_t vn);
void mpSqrBasecasePortable(digit* w, const digit* x, std::uint64_t n);
std::uint64_t mpSubMulLimbsPortable(digit* w, const digit* u, std::uint64_t m, std::uint64_t d);
// The square's last pass on m limbs (w of 4m digits = 2·w + Σ x[i]²·2^(128i)),
// where the build has 64-bit limbs.
void mpSqrDiagLimbsPortable(digit* w, const digit* x, std::uint64_t m);
// A square's odd top digit t = x[ne] over the limb part's square already in
// w: x² = xE² + 2t·xE·B^ne + t²·B^(2ne), with addMul the digit product used.
void mpSqrAddTopDigit(digit* w, const digit* x, std::uint64_t ne,
                      digit (*addMul)(digit*, const digit*, digit, std::uint64_t));
