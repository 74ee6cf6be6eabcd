// Products of the largest sizes by number-theoretic transforms (Pollard's
// method; Knuth, TAOCP vol. 2, §4.3.3 C, and §4.6.4 for the Chinese
// remainders). The factors are read as polynomials in X = 2^64 whose
// coefficients are 64-bit limbs (two digits each); their cyclic convolution of
// power-of-two length N is computed modulo three primes p = c·2^40 + 1 just
// below 2^62 and put together by Garner's method. A coefficient of the
// convolution is below N·2^128, which stays below p1·p2·p3 > 2^185 for any N
// up to 2^40, far beyond what memory allows.
//
// Arithmetic modulo p is Montgomery's (R = 2^64): the roots of unity are kept
// in Montgomery form, so multiplying a plain residue by one gives a plain
// residue. The forward transform is the decimation in frequency
// (Gentleman–Sande), natural order in, bit-reversed order out; the inverse is
// the decimation in time (Cooley–Tukey) from bit-reversed order back to
// natural order, so no bit-reversal permutation is needed.
//
// Working memory: the three residue arrays, the other factor's transform and
// the table of roots, 5N limbs (4N for a square), with N < 2·(un + vn)/2 + 2.
#include <cstdint>

#include "digits/digits.h"
#include "digits/mulinternal.h"

namespace {

using u64 = std::uint64_t;

struct U128 {
    u64 lo, hi;
};

inline U128 mulWide(u64 a, u64 b) {
#ifdef __SIZEOF_INT128__
    const unsigned __int128 t = static_cast<unsigned __int128>(a) * b;
    return {static_cast<u64>(t), static_cast<u64>(t >> 64)};
#else
    // Four 32-bit partial products.
    const u64 al = a & 0xFFFFFFFFu, ah = a >> 32, bl = b & 0xFFFFFFFFu, bh = b >> 32;
    const u64 ll = al * bl, lh = al * bh, hl = ah * bl, hh = ah * bh;
    const u64 mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
    return {(mid << 32) | (ll & 0xFFFFFFFFu), hh + (lh >> 32) + (hl >> 32) + (mid >> 32)};
#endif
}

// The primes c·2^40 + 1 and a primitive root of each.
struct PrimeSpec {
    u64 p, g;
};
constexpr PrimeSpec kPrimes[3] = {
    {0x3fffc00000000001u, 11},
    {0x3fffbe0000000001u, 3},
    {0x3fff840000000001u, 19},
};

struct Modulus {
    u64 p;
    u64 pinv;  // p^-1 mod 2^64
    u64 one;   // R mod p, the Montgomery form of 1
    u64 r2;    // R² mod p
};

Modulus makeModulus(u64 p) {
    Modulus m{p, p, 0, 0};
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
inline u64 redc(U128 t, const Modulus& m) {
    const u64 h = mulWide(t.lo * m.pinv, m.p).hi;
    return t.hi >= h ? t.hi - h : t.hi - h + m.p;
}

// a·b·R^-1 mod p for a < 2p, b < p.
inline u64 mont(u64 a, u64 b, const Modulus& m) {
    return redc(mulWide(a, b), m);
}

inline u64 addMod(u64 a, u64 b, u64 p) {
    const u64 s = a + b;
    return s >= p ? s - p : s;
}

inline u64 subMod(u64 a, u64 b, u64 p) {
    return a >= b ? a - b : a - b + p;
}

u64 toMont(u64 a, const Modulus& m) {
    return mont(a, m.r2, m);
}

// x^e in Montgomery form, x in Montgomery form.
u64 powMont(u64 x, u64 e, const Modulus& m) {
    u64 r = m.one;
    for (; e; e >>= 1) {
        if (e & 1) r = mont(r, x, m);
        x = mont(x, x, m);
    }
    return r;
}

// a^-1 mod p in Montgomery form, for a not divisible by p.
u64 invMont(u64 a, const Modulus& m) {
    return powMont(toMont(a % m.p, m), m.p - 2, m);
}

// roots[h + j] = ω_2h^j (Montgomery form) for h = 1, 2, ..., N/2 and j < h:
// the twiddle factors of every level, each level contiguous.
void makeRoots(u64* roots, u64 n, const PrimeSpec& ps, const Modulus& m) {
    if (n < 2) return;
    const u64 w = powMont(toMont(ps.g, m), (ps.p - 1) / n, m);
    u64 cur = m.one;
    for (u64 j = 0; j < n / 2; ++j) {
        roots[n / 2 + j] = cur;
        cur = mont(cur, w, m);
    }
    for (u64 h = n / 4; h >= 1; h >>= 1)
        for (u64 j = 0; j < h; ++j) roots[h + j] = roots[2 * h + 2 * j];
}

// Forward transform in place, decimation in frequency.
void forward(u64* x, u64 n, const u64* roots, const Modulus& m) {
    const u64 p = m.p;
    for (u64 h = n / 2; h >= 1; h >>= 1) {
        const u64* r = roots + h;
        for (u64 s = 0; s < n; s += 2 * h) {
            u64* a = x + s;
            u64* b = x + s + h;
            for (u64 j = 0; j < h; ++j) {
                const u64 aj = a[j], bj = b[j];
                a[j] = addMod(aj, bj, p);
                b[j] = mont(aj - bj + p, r[j], m);
            }
        }
    }
}

// Inverse transform in place (without the factor 1/N), decimation in time
// with ω^-j = -ω^(h-j) for 0 < j < h, read from the same table.
void inverse(u64* x, u64 n, const u64* roots, const Modulus& m) {
    const u64 p = m.p;
    for (u64 h = 1; h < n; h <<= 1) {
        const u64* r = roots + h;
        for (u64 s = 0; s < n; s += 2 * h) {
            u64* a = x + s;
            u64* b = x + s + h;
            const u64 a0 = a[0], b0 = b[0];
            a[0] = addMod(a0, b0, p);
            b[0] = subMod(a0, b0, p);
            for (u64 j = 1; j < h; ++j) {
                const u64 aj = a[j], t = mont(b[j], r[h - j], m);
                a[j] = subMod(aj, t, p);
                b[j] = addMod(aj, t, p);
            }
        }
    }
}

// x[0..n) = the limbs of u (un digits) reduced mod p, zero-padded.
void loadLimbs(u64* x, u64 n, const digit* u, u64 un, u64 p) {
    const u64 whole = un / 2;
    for (u64 k = 0; k < whole; ++k) {
        u64 t = u64{u[2 * k]} | u64{u[2 * k + 1]} << 32;
        t -= (t >> 62) * p;  // p < 2^62, so t >> 62 never overshoots; one step left
        x[k] = t >= p ? t - p : t;
    }
    u64 k = whole;
    if (un & 1) x[k++] = u[un - 1];
    for (; k < n; ++k) x[k] = 0;
}

// Storage for 64-bit limbs from mpAlloc (calloc'd, so it holds no objects of
// another type; only ever accessed as limbs, and wiped byte by byte on release).
struct LimbScratch {
    mpScratch raw;
    u64* p;
    explicit LimbScratch(u64 limbs) : raw(2 * limbs), p(static_cast<u64*>(static_cast<void*>(raw.p))) {}
};

u64 transformLength(u64 limbs) {
    u64 n = 2;
    while (n < limbs) n <<= 1;
    return n;
}

// Garner's recombination of the three residue arrays into w (wn digits);
// the convolution has cn coefficients.
void recombine(digit* w, u64 wn, const u64* r1, const u64* r2, const u64* r3, u64 cn,
               const Modulus* m) {
    const u64 p1 = m[0].p, p2 = m[1].p, p3 = m[2].p;
    const u64 c12 = invMont(p1, m[1]), c13 = invMont(p1, m[2]), c23 = invMont(p2, m[2]);
    const U128 p12 = mulWide(p1, p2);
    u64 acc0 = 0, acc1 = 0, acc2 = 0;  // running sum, 192 bits
    for (u64 k = 0; 2 * k < wn; ++k) {
        if (k < cn) {
            // x = a + p1·t2 + p1·p2·t3 with a = r1.
            const u64 a = r1[k];
            const u64 t2 = mont(subMod(r2[k], a >= p2 ? a - p2 : a, p2), c12, m[1]);
            const u64 e = mont(subMod(r3[k], a >= p3 ? a - p3 : a, p3), c13, m[2]);
            const u64 t3 = mont(subMod(e, t2 >= p3 ? t2 - p3 : t2, p3), c23, m[2]);
            U128 x = mulWide(p1, t2);
            x.lo += a;
            x.hi += x.lo < a;
            const U128 yl = mulWide(t3, p12.lo), yh = mulWide(t3, p12.hi);
            // (x.lo, x.hi, 0) + (yl.lo, yl.hi + yh.lo, yh.hi)
            u64 s0 = x.lo + yl.lo;
            u64 c = s0 < x.lo;
            u64 mid = yl.hi + yh.lo;
            u64 top = yh.hi + (mid < yl.hi);
            u64 s1 = x.hi + mid;
            top += s1 < mid;
            s1 += c;
            top += s1 < c;
            acc0 += s0;
            c = acc0 < s0;
            acc1 += c;
            u64 c2 = acc1 < c;
            acc1 += s1;
            c2 += acc1 < s1;
            acc2 += top + c2;
        }
        w[2 * k] = static_cast<digit>(acc0);
        if (2 * k + 1 < wn) w[2 * k + 1] = static_cast<digit>(acc0 >> 32);
        acc0 = acc1;
        acc1 = acc2;
        acc2 = 0;
    }
}

// The residues of the convolution modulo the i-th prime into x; y is the
// other factor's buffer (unused for a square). Plan:
//   1. load, 2. transform both, 3. multiply pointwise and scale by 1/N,
//   4. transform back.
void residues(u64* x, u64* y, u64* roots, u64 n, const digit* u, u64 un, const digit* v, u64 vn,
              int i, const Modulus& m) {
    // 1.
    makeRoots(roots, n, kPrimes[i], m);
    loadLimbs(x, n, u, un, m.p);
    // 2.
    forward(x, n, roots, m);
    if (v) {
        loadLimbs(y, n, v, vn, m.p);
        forward(y, n, roots, m);
    }
    // 3. mont(a, b) leaves a factor R^-1, which the scale R²/N turns into 1/N.
    const u64 ninv = m.p - (m.p - 1) / n;
    const u64 scale = toMont(toMont(ninv, m), m);
    const u64* b = v ? y : x;
    for (u64 k = 0; k < n; ++k) x[k] = mont(mont(x[k], b[k], m), scale, m);
    // 4.
    inverse(x, n, roots, m);
}

void productNtt(digit* w, const digit* u, u64 un, const digit* v, u64 vn) {
    const bool square = v == nullptr;
    const u64 ul = (un + 1) / 2, vl = square ? ul : (vn + 1) / 2, cn = ul + vl - 1;
    const u64 n = transformLength(cn);
    LimbScratch s((square ? 4 : 5) * n);
    u64 *r = s.p, *roots = s.p + 3 * n, *y = s.p + 4 * n;
    Modulus m[3];
    for (int i = 0; i < 3; ++i) {
        m[i] = makeModulus(kPrimes[i].p);
        residues(r + i * n, y, roots, n, u, un, v, vn, i, m[i]);
    }
    recombine(w, square ? 2 * un : un + vn, r, r + n, r + 2 * n, cn, m);
}

}  // namespace

void mpMulNtt(digit* w, const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn) {
    productNtt(w, u, un, v, vn);
}

void mpSqrNtt(digit* w, const digit* x, std::uint64_t n) {
    productNtt(w, x, n, nullptr, 0);
}
