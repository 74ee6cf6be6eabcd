// Modular exponentiation: left-to-right sliding windows over the exponent,
// with plain square-and-multiply for short exponents (Menezes, van Oorschot
// and Vanstone, Handbook of Applied Cryptography, §14.6.1, Algorithms 14.79
// and 14.85).
//
// All arithmetic runs on residues of k digits, k the significant length of
// m, however long the arrays n are: a small modulus in long arrays costs a
// small modulus. Every residue, the base included, is kept below m, so each
// result is below its modulus. The residue operations go through the
// ModRing helpers alone, so a faster reduction (Montgomery's) can replace
// the long division there without touching the exponentiation.
#include "digits/digits.h"

namespace {

// Exponents of at least kWindowThresholds[i] bits take windows of i + 1
// bits or more. A window of W bits costs a table of 2^(W−1) odd powers
// (2^(W−1) products) and leaves about b/(W+1) products besides the b
// squarings, so wider windows pay only for longer exponents.
constexpr std::uint64_t kWindowThresholds[] = {5, 16, 64, 240, 768, 1024, 2048, 4096};

// The number of thresholds b reaches, counted from the first.
unsigned windowWidth(std::uint64_t b) {
    unsigned width = 0;
    for (std::uint64_t t : kWindowThresholds) {
        if (t > b) break;
        ++width;
    }
    return width;
}

unsigned bitAt(const digit* e, std::uint64_t i) {
    return (e[i / 32] >> (i % 32)) & 1u;
}

// Residues modulo m (non-zero), k = significant digits of m, with a product
// buffer and the quotient and remainder of its reduction (2k digits each).
struct ModRing {
    const digit* m;
    std::uint64_t k;
    mpScratch prod, q, r;
    ModRing(const digit* mod, std::uint64_t n)
        : m(mod), k(mpSigDigits(mod, n)), prod(2 * k), q(2 * k), r(2 * k) {}
};

// w (k digits) = prod mod m, by long division.
void reduceProduct(ModRing& ring, digit* w) {
    mpDivMod(ring.q, ring.r, ring.prod, 2 * ring.k, ring.m, ring.k);
    mpCopy(w, ring.r, ring.k);
}

// w = a·b mod m; w may be a or b.
void modMul(ModRing& ring, digit* w, const digit* a, const digit* b) {
    mpMul(ring.prod, a, b, ring.k);
    reduceProduct(ring, w);
}

// w = a² mod m; w may be a.
void modSqr(ModRing& ring, digit* w, const digit* a) {
    mpSqr(ring.prod, a, ring.k);
    reduceProduct(ring, w);
}

// Into the residue form: w (k digits) = x mod m, x of n digits.
void modEnter(ModRing& ring, digit* w, const digit* x, std::uint64_t n) {
    mpMod(w, x, n, ring.m, ring.k);
}

// Out of the residue form: out (n digits) = a, zero-padded.
void modLeave(const ModRing& ring, digit* out, const digit* a, std::uint64_t n) {
    mpCopy(out, a, ring.k);
    mpClear(out + ring.k, n - ring.k);
}

// The cases without a product, for an exponent of b bits: e = 0 gives
// 1 mod m (1 for m = 0), a zero modulus gives 0, e = 1 gives x mod m.
// Returns true when w holds the result.
bool powWithoutProducts(digit* w, const digit* x, const digit* m, std::uint64_t b,
                        std::uint64_t n) {
    if (b == 0) {
        if (n != 0) mpSetSmall(w, mpCmpSmall(m, 1, n) == 0 ? 0 : 1, n);
        return true;
    }
    if (mpAllZero(m, n)) {
        mpClear(w, n);
        return true;
    }
    if (b == 1) {
        ModRing ring(m, n);
        mpScratch t(ring.k);
        modEnter(ring, t, x, n);
        modLeave(ring, w, t, n);
        return true;
    }
    return false;
}

// acc = xr^e for an exponent of b >= 2 bits, square-and-multiply from the
// bit below the top one down.
void powBinary(ModRing& ring, digit* acc, const digit* xr, const digit* e, std::uint64_t b) {
    mpCopy(acc, xr, ring.k);
    for (std::uint64_t i = b - 1; i-- > 0;) {
        modSqr(ring, acc, acc);
        if (bitAt(e, i)) modMul(ring, acc, acc, xr);
    }
}

// acc = xr^e for an exponent of b bits with windows of up to width bits.
// 1. Table of the odd powers: g[i] = xr^(2i+1), i < 2^(width−1).
// 2. From the top bit down: a 0 bit outside a window squares; a 1 bit opens
//    the window of up to width bits ending in its lowest 1 bit, value v.
//    Each bit of the window squares, then the window multiplies by
//    g[(v−1)/2]. Until the first window acc is one, and neither squaring nor
//    multiplying it is needed: it takes g's entry.
void powWindow(ModRing& ring, digit* acc, const digit* xr, const digit* e, std::uint64_t b,
               unsigned width) {
    const std::uint64_t k = ring.k, entries = std::uint64_t{1} << (width - 1);
    // 1.
    mpScratch table(entries * k);
    digit* g = table.p;
    mpCopy(g, xr, k);
    if (entries > 1) {
        mpScratch x2(k);
        modSqr(ring, x2, xr);
        for (std::uint64_t i = 1; i < entries; ++i) modMul(ring, g + i * k, g + (i - 1) * k, x2);
    }
    // 2. Bits i−1 .. 0 are still to scan.
    bool one = true;
    for (std::uint64_t i = b; i-- > 0;) {
        if (!bitAt(e, i)) {
            if (!one) modSqr(ring, acc, acc);
            continue;
        }
        std::uint64_t low = i + 1 >= width ? i + 1 - width : 0;
        while (!bitAt(e, low)) ++low;
        std::uint64_t v = 0;
        for (std::uint64_t j = i + 1; j-- > low;) {
            v = 2 * v + bitAt(e, j);
            if (!one) modSqr(ring, acc, acc);
        }
        const digit* gv = g + (v - 1) / 2 * k;
        if (one) {
            mpCopy(acc, gv, k);
            one = false;
        } else {
            modMul(ring, acc, acc, gv);
        }
        i = low;
    }
}

}  // namespace

// w = x^e mod m, all n digits; w may be x, e or m (written last).
// 1. Exponents 0 and 1 and the zero modulus need no products.
// 2. The window width follows the exponent's bit length b; below 16 bits
//    (width <= 1) square-and-multiply.
// 3. Sliding windows on the residue of x.
int mpPowMod(digit* w, const digit* x, const digit* e, const digit* m, std::uint64_t n) {
    // 1.
    std::uint64_t b = mpBitLen(e, n);
    if (powWithoutProducts(w, x, m, b, n)) return b <= 1 ? 1 : 0;
    // 2.
    unsigned width = windowWidth(b);
    if (width <= 1) {
        mpPowModBinary(w, x, e, m, n);
        return 0;
    }
    // 3.
    ModRing ring(m, n);
    mpScratch xr(ring.k), acc(ring.k);
    modEnter(ring, xr, x, n);
    powWindow(ring, acc, xr, e, b, width);
    modLeave(ring, w, acc, n);
    return 0;
}

// w = x^e mod m by square-and-multiply; same contract as mpPowMod.
void mpPowModBinary(digit* w, const digit* x, const digit* e, const digit* m, std::uint64_t n) {
    std::uint64_t b = mpBitLen(e, n);
    if (powWithoutProducts(w, x, m, b, n)) return;
    ModRing ring(m, n);
    mpScratch xr(ring.k), acc(ring.k);
    modEnter(ring, xr, x, n);
    powBinary(ring, acc, xr, e, b);
    modLeave(ring, w, acc, n);
}
