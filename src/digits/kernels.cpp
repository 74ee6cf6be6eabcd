// The kernel sets and the choice among them. The x86-64 sets are C wrappers
// over the assembly of x86_64/*.S, which works on 64-bit limbs (two digits,
// little-endian; the arrays need only be 4-byte aligned, which unaligned
// loads allow): a wrapper runs the even part of a digit array as limbs and
// finishes an odd top digit with one digit step, except for the mulx-adx
// set's schoolbook product and square, which take an odd top digit as a
// zero-extended top limb.
#include "digits/kernels.h"

#include <cstdlib>
#include <cstring>

#include "digits/mulinternal.h"

#if defined(ZOLT_ASM_X86_64)
#include <cpuid.h>
#endif

namespace {

constexpr mpKernelSet kPortable = {
    "portable",
    mpAddPortable,
    mpSubPortable,
    mpShlBitsPortable,
    mpShrBitsPortable,
    mpMulDigitPortable,
    mpAddMulDigitPortable,
    mpMulBasecasePortable,
    mpSqrBasecasePortable,
    mpSubMulLimbsPortable,
};

#if defined(ZOLT_ASM_X86_64)

// The assembly's limbs are limb.h's: x86-64 compilers have the 128-bit integer.
#ifndef ZOLT_LIMB64
#error "the x86-64 kernels need 64-bit limbs (ZOLT_LIMB64)"
#endif
using limb = mpLimb;

}  // namespace

// The assembly kernels, lengths in limbs (see the .S files).
extern "C" {
limb zolt_add_n(digit* w, const digit* u, const digit* v, std::uint64_t m);
limb zolt_sub_n(digit* w, const digit* u, const digit* v, std::uint64_t m);
limb zolt_lshift(digit* w, const digit* u, std::uint64_t m, unsigned s);
limb zolt_rshift(digit* w, const digit* u, std::uint64_t m, unsigned s);
limb zolt_lshift_bmi2(digit* w, const digit* u, std::uint64_t m, unsigned s);
limb zolt_rshift_bmi2(digit* w, const digit* u, std::uint64_t m, unsigned s);
limb zolt_mul_1_x64(digit* w, const digit* u, std::uint64_t m, limb d);
limb zolt_addmul_1_x64(digit* w, const digit* u, std::uint64_t m, limb d);
limb zolt_mul_1_adx(digit* w, const digit* u, std::uint64_t m, limb d);
limb zolt_addmul_1_adx(digit* w, const digit* u, std::uint64_t m, limb d);
void zolt_sqr_diag_adx(digit* w, const digit* x, std::uint64_t m);
limb zolt_addmul_2_x64(digit* w, const digit* u, std::uint64_t m, const digit* d);
limb zolt_mul_basecase_adx(digit* w, const digit* u, std::uint64_t um, const digit* v,
                           std::uint64_t vm, limb utop, limb vtop);
limb zolt_sqr_basecase_adx(digit* w, const digit* x, std::uint64_t m, limb xtop);
limb zolt_submul_1_x64(digit* w, const digit* u, std::uint64_t m, limb d);
limb zolt_submul_1_adx(digit* w, const digit* u, std::uint64_t m, limb d);
}

namespace {

template <limb (*SubMul)(digit*, const digit*, std::uint64_t, limb)>
std::uint64_t subMulAsm(digit* w, const digit* u, std::uint64_t m, std::uint64_t d) {
    mpKernelSeen(w, 2 * m), mpKernelSeen(u, 2 * m);
    return SubMul(w, u, m, d);
}

digit addAsm(digit* w, const digit* u, const digit* v, std::uint64_t n) {
    mpKernelSeen(w, n), mpKernelSeen(u, n), mpKernelSeen(v, n);
    digit c = static_cast<digit>(zolt_add_n(w, u, v, n / 2));
    if (n & 1) {
        const ddigit t = ddigit{u[n - 1]} + v[n - 1] + c;
        w[n - 1] = static_cast<digit>(t);
        c = static_cast<digit>(t >> 32);
    }
    return c;
}

digit subAsm(digit* w, const digit* u, const digit* v, std::uint64_t n) {
    mpKernelSeen(w, n), mpKernelSeen(u, n), mpKernelSeen(v, n);
    digit b = static_cast<digit>(zolt_sub_n(w, u, v, n / 2));
    if (n & 1) {
        const ddigit t = ddigit{u[n - 1]} - v[n - 1] - b;
        w[n - 1] = static_cast<digit>(t);
        b = static_cast<digit>(t >> 63);
    }
    return b;
}

// The limbs' shift leaves an odd top digit alone; it takes the bits out of
// the limbs (lshift) or gives its own low bits to the top limb (rshift).
using limbShift = limb (*)(digit*, const digit*, std::uint64_t, unsigned);

template <limbShift Shl>
digit shlAsm(digit* w, const digit* u, unsigned s, std::uint64_t n) {
    mpKernelSeen(w, n), mpKernelSeen(u, n);
    digit cy = static_cast<digit>(Shl(w, u, n / 2, s));
    if (n & 1) {
        const digit x = u[n - 1];
        w[n - 1] = x << s | cy;
        cy = x >> (32 - s);
    }
    return cy;
}

template <limbShift Shr>
digit shrAsm(digit* w, const digit* u, unsigned s, std::uint64_t n) {
    mpKernelSeen(w, n), mpKernelSeen(u, n);
    const digit top = n & 1 ? u[n - 1] : 0;
    const std::uint64_t m = n / 2;
    digit cy = static_cast<digit>(Shr(w, u, m, s) >> 32);
    if (n & 1) {
        if (m)
            w[2 * m - 1] |= top << (32 - s);
        else
            cy = top << (32 - s);
        w[n - 1] = top >> s;
    }
    return cy;
}

// The kernels of one variant: Shl and Shr its shifts, Mul1 and AddMul1 its
// limb rows, Diag its square's last pass.
template <limbShift Shl, limbShift Shr, limb (*Mul1)(digit*, const digit*, std::uint64_t, limb),
          limb (*AddMul1)(digit*, const digit*, std::uint64_t, limb),
          void (*Diag)(digit*, const digit*, std::uint64_t)>
struct productKernels {
    // The carry of a digit multiplier is below 2^32, and so fits the digit
    // step of an odd top digit: (2^32-1)^2 + 2(2^32-1) < 2^64.
    static digit mulDigit(digit* w, const digit* u, digit d, std::uint64_t n) {
        mpKernelSeen(w, n), mpKernelSeen(u, n);
        digit c = static_cast<digit>(Mul1(w, u, n / 2, d));
        if (n & 1) {
            const ddigit t = ddigit{u[n - 1]} * d + c;
            w[n - 1] = static_cast<digit>(t);
            c = static_cast<digit>(t >> 32);
        }
        return c;
    }

    static digit addMulDigit(digit* w, const digit* u, digit d, std::uint64_t n) {
        mpKernelSeen(w, n), mpKernelSeen(u, n);
        digit c = static_cast<digit>(AddMul1(w, u, n / 2, d));
        if (n & 1) {
            const ddigit t = ddigit{u[n - 1]} * d + w[n - 1] + c;
            w[n - 1] = static_cast<digit>(t);
            c = static_cast<digit>(t >> 32);
        }
        return c;
    }

    // Algorithm M on limbs, the rows after the first two at a time (addmul_2),
    // the last one alone when their count is odd; an odd top digit of u or v
    // adds one digit row, as in the portable basecase.
    static void mulBasecase(digit* w, const digit* u, std::uint64_t un, const digit* v,
                            std::uint64_t vn) {
        mpKernelSeen(w, un + vn), mpKernelSeen(u, un), mpKernelSeen(v, vn);
        if (vn < 2) {
            w[un] = vn ? mulDigit(w, u, v[0], un) : 0;
            return;
        }
        const std::uint64_t m = un / 2, k = vn / 2, ue = 2 * m, ve = 2 * k;
        mpStoreLimb(w + ue, Mul1(w, u, m, mpLoadLimb(v)));
        std::uint64_t i = 1;
        for (; i + 1 < k; i += 2)
            mpStoreLimb(w + ue + 2 * i + 2, zolt_addmul_2_x64(w + 2 * i, u, m, v + 2 * i));
        if (i < k) mpStoreLimb(w + ue + 2 * i, AddMul1(w + 2 * i, u, m, mpLoadLimb(v + 2 * i)));
        mpClear(w + ue + ve, un + vn - ue - ve);
        if (un != ue) w[ue + ve] = addMulDigit(w + ue, v, u[ue], ve);
        if (vn != ve) w[ve + un] = addMulDigit(w + ve, u, v[ve], un);
    }

    // The cross products x[i]·x[j], i < j, each once, row i added at limb
    // 2i + 1 with its carry stored at i + m, which no earlier row reached;
    // then the doubling and the diagonal in one pass. An odd top digit t adds
    // 2t·xE·B^(n-1) + t²·B^(2n-2), as in the portable square.
    static void sqrBasecase(digit* w, const digit* x, std::uint64_t n) {
        mpKernelSeen(w, 2 * n), mpKernelSeen(x, n);
        const std::uint64_t m = n / 2, ne = 2 * m;
        if (m) {
            mpStoreLimb(w, 0);
            mpStoreLimb(w + 2 * m, Mul1(w + 2, x + 2, m - 1, mpLoadLimb(x)));
            for (std::uint64_t i = 1; i + 1 < m; ++i)
                mpStoreLimb(w + 2 * (i + m), AddMul1(w + 2 * (2 * i + 1), x + 2 * (i + 1),
                                                     m - i - 1, mpLoadLimb(x + 2 * i)));
            if (m > 1) mpStoreLimb(w + 2 * (2 * m - 1), 0);
            Diag(w, x, m);
        }
        if (n != ne) mpSqrAddTopDigit(w, x, ne, addMulDigit);
    }

    // SubMul: the division's row, which no product uses.
    static constexpr mpKernelSet set(const char* name,
                                     std::uint64_t (*subMul)(digit*, const digit*, std::uint64_t,
                                                             std::uint64_t)) {
        return {name,     addAsm,      subAsm,      shlAsm<Shl>, shrAsm<Shr>,
                mulDigit, addMulDigit, mulBasecase, sqrBasecase, subMul};
    }
};

using productsX64 = productKernels<zolt_lshift, zolt_rshift, zolt_mul_1_x64, zolt_addmul_1_x64,
                                   mpSqrDiagLimbsPortable>;
using productsAdx = productKernels<zolt_lshift_bmi2, zolt_rshift_bmi2, zolt_mul_1_adx,
                                   zolt_addmul_1_adx, zolt_sqr_diag_adx>;

// The fused schoolbook kernels (mul_basecase.S, sqr_basecase.S) work on
// ⌈n/2⌉ limbs of a factor of n digits, its top limb passed by value: an odd
// top digit zero-extended, so that no digit past the array is read and
// nothing is copied. The product then has one or two zero digits above w's
// end; the kernels return the top limb instead of storing it, and it is kept
// as far as w reaches.
limb topLimb(const digit* a, std::uint64_t n) {
    return n & 1 ? limb{a[n - 1]} : mpLoadLimb(a + n - 2);
}

void mulBasecaseFused(digit* w, const digit* u, std::uint64_t un, const digit* v,
                      std::uint64_t vn) {
    mpKernelSeen(w, un + vn), mpKernelSeen(u, un), mpKernelSeen(v, vn);
    if (vn < 2 || un < 3) {
        // One digit of v, or two of each: below the kernel's two limbs of u.
        if (vn < 2) {
            w[un] = vn ? productsAdx::mulDigit(w, u, v[0], un) : 0;
        } else {
            const mpWide p = mpMulWide(mpLoadLimb(u), mpLoadLimb(v));
            mpStoreLimb(w, p.lo);
            mpStoreLimb(w + 2, p.hi);
        }
        return;
    }
    const std::uint64_t um = (un + 1) / 2, vm = (vn + 1) / 2;
    const limb t = zolt_mul_basecase_adx(w, u, um, v, vm, topLimb(u, un), topLimb(v, vn));
    const std::uint64_t n = un + vn;
    if (!(un & 1) && !(vn & 1))
        mpStoreLimb(w + n - 2, t);
    else if ((un ^ vn) & 1)
        w[n - 1] = static_cast<digit>(t);
}

void sqrBasecaseFused(digit* w, const digit* x, std::uint64_t n) {
    mpKernelSeen(w, 2 * n), mpKernelSeen(x, n);
    const limb t = zolt_sqr_basecase_adx(w, x, (n + 1) / 2, topLimb(x, n));
    if (!(n & 1)) mpStoreLimb(w + 2 * n - 2, t);
}

constexpr mpKernelSet fusedSet(const char* name) {
    mpKernelSet s = productsAdx::set(name, subMulAsm<zolt_submul_1_adx>);
    s.mulBasecase = mulBasecaseFused;
    s.sqrBasecase = sqrBasecaseFused;
    return s;
}

constexpr mpKernelSet kSets[] = {
    kPortable, productsX64::set("x86-64", subMulAsm<zolt_submul_1_x64>), fusedSet("mulx-adx")};

// CPUID leaf 7: EBX bit 8 is BMI2 (mulx), bit 19 ADX (adcx, adox).
bool hasMulxAdx() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (b >> 8 & 1) && (b >> 19 & 1);
}

bool supported(const mpKernelSet& s) {
    return std::strcmp(s.name, "mulx-adx") != 0 || hasMulxAdx();
}

#else

constexpr mpKernelSet kSets[] = {kPortable};

bool supported(const mpKernelSet&) {
    return true;
}

#endif

constexpr int kSetCount = static_cast<int>(sizeof kSets / sizeof kSets[0]);

const mpKernelSet* find(const char* name) {
    for (const mpKernelSet& s : kSets)
        if (std::strcmp(s.name, name) == 0) return supported(s) ? &s : nullptr;
    return nullptr;
}

// The last supported set is the fastest; ZOLT_KERNELS names another. Runs
// during static initialisation, before main and before any thread; until
// then the portable set serves, which gives the same digits.
const mpKernelSet* chooseAtStart() {
    if (const char* name = std::getenv("ZOLT_KERNELS"))
        if (const mpKernelSet* s = find(name)) return s;
    for (int i = kSetCount; i-- > 0;)
        if (supported(kSets[i])) return &kSets[i];
    return &kSets[0];
}

struct kernelStartup {
    kernelStartup() { mpKernels = chooseAtStart(); }
};

}  // namespace

constinit const mpKernelSet* mpKernels = &kPortable;

namespace {
const kernelStartup startupChoice;
}  // namespace

int mpKernelSetCount() {
    return kSetCount;
}

const mpKernelSet& mpKernelSetAt(int i) {
    return kSets[i];
}

int mpKernelSetSupported(const char* name) {
    return find(name) != nullptr;
}

int mpSelectKernels(const char* name) {
    const mpKernelSet* s = find(name);
    if (s) mpKernels = s;
    return s != nullptr;
}
