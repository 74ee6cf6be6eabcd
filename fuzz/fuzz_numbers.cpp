// Fuzz target: the number library alone. The input chooses the algorithm
// thresholds, then a sequence of operations on operands of up to a few
// hundred decimal digits; every result is checked against the plain
// reference routines of tests/support (schoolbook product, bitwise long
// division, Euclid's gcd, byte-wise radix conversion) or against an identity,
// and a mismatch traps: a wrong digit is a finding, not only a crash.
//
// Input layout:
//   bytes 0-9   thresholds: multiplication and squaring (Karatsuba, Toom-3,
//               NTT; Toom-4 and the unbalanced Toom from their high parts),
//               division (Burnikel-Ziegler), decimal conversion,
//               modular powers (limb width, fast products; the limb width
//               also picks long division's base case), Lehmer steps,
//               Newton division and the half-gcd;
//               all low, so that operands of a few digits reach the
//               recursive algorithms
//   bytes 10-13 the generator's seed, which also picks the kernel set
//   then, until the input ends, one operation each:
//               an opcode byte, then per operand a length byte, a pattern
//               byte and, for some patterns, bytes of digits (factorials
//               and binomials take their thresholds and arguments from
//               their own bytes instead; the long operations, opcode 12,
//               two length bytes per operand and the measured thresholds)
// Operands are NUMR objects whose ndig may count leading zero digits, as
// the interpreter's are; where a routine allows it the result is an operand.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "digits/digits.h"
#include "digits/kernels.h"
#include "digits/mulinternal.h"
#include "digits/tuning.h"
#include "numbers/numr.h"
#include "support/ref_core.h"
#include "support/ref_div.h"
#include "support/ref_text.h"

namespace {

using Vec = std::vector<digit>;

// A failed check: the fuzzer records the input.
[[noreturn]] void mismatch() {
    __builtin_trap();
}

void check(bool ok) {
    if (!ok) mismatch();
}

// ---- Input ----------------------------------------------------------------------

struct reader {
    const std::uint8_t* p;
    std::size_t left;
    std::uint64_t rng;  // fills long operands from a few input bytes

    bool empty() const { return left == 0; }
    std::uint8_t byte() {
        if (left == 0) return 0;
        --left;
        return *p++;
    }
    std::uint32_t word() {
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w = (w << 8) | byte();
        return w;
    }
    // xorshift64*
    std::uint32_t random() {
        rng ^= rng >> 12;
        rng ^= rng << 25;
        rng ^= rng >> 27;
        return static_cast<std::uint32_t>((rng * 0x2545F4914F6CDD1Dull) >> 32);
    }
};

// ---- Values ---------------------------------------------------------------------
// Reference arithmetic works on normalised digit vectors.

Vec norm(Vec v) {
    while (!v.empty() && v.back() == 0) v.pop_back();
    return v;
}

Vec valueOf(const NUMR* x) {
    return norm(Vec(x->dig, x->dig + x->ndig));
}

int cmp(const Vec& a, const Vec& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

Vec add(const Vec& a, const Vec& b) {
    Vec w(std::max(a.size(), b.size()) + 1, 0);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i + 1 < w.size(); ++i) {
        std::uint64_t s = carry + (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0);
        w[i] = static_cast<digit>(s);
        carry = s >> 32;
    }
    w.back() = static_cast<digit>(carry);
    return norm(w);
}

// a - b for a >= b.
Vec sub(const Vec& a, const Vec& b) {
    Vec w(a.size(), 0);
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::uint64_t d = std::uint64_t{a[i]} - (i < b.size() ? b[i] : 0) - borrow;
        w[i] = static_cast<digit>(d);
        borrow = (d >> 32) & 1;
    }
    return norm(w);
}

Vec mul(const Vec& a, const Vec& b) {
    if (a.empty() || b.empty()) return {};
    Vec w(a.size() + b.size());
    refMul(w.data(), a.data(), a.size(), b.data(), b.size());
    return norm(w);
}

// (q, r) of a / b, b non-zero.
void divMod(const Vec& a, const Vec& b, Vec* q, Vec* r) {
    std::size_t n = std::max(a.size(), b.size());
    if (n == 0) n = 1;
    Vec u(a), v(b);
    u.resize(n, 0);
    v.resize(n, 0);
    Vec qq(n), rr(n);
    refDivMod(qq.data(), rr.data(), u.data(), n, v.data(), n);
    if (q) *q = norm(qq);
    if (r) *r = norm(rr);
}

Vec mod(const Vec& a, const Vec& m) {
    Vec r;
    divMod(a, m, nullptr, &r);
    return r;
}

Vec shl(const Vec& a, std::uint64_t k) {
    if (a.empty()) return {};
    Vec w(a.size() + k / 32 + 1, 0);
    unsigned s = static_cast<unsigned>(k % 32);
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::uint64_t x = std::uint64_t{a[i]} << s;
        w[i + k / 32] |= static_cast<digit>(x);
        w[i + k / 32 + 1] |= static_cast<digit>(x >> 32);
    }
    return norm(w);
}

Vec gcdOf(const Vec& a, const Vec& b) {
    std::size_t n = std::max<std::size_t>({a.size(), b.size(), 1});
    Vec x(a), y(b), w(n);
    x.resize(n, 0);
    y.resize(n, 0);
    refGcd(w.data(), x.data(), y.data(), n);
    return norm(w);
}

Vec small(digit d) {
    return d == 0 ? Vec{} : Vec{d};
}

// ---- Operands ---------------------------------------------------------------------

constexpr std::size_t kMaxDigits = 96;  // about 925 decimal digits

// An operand: its length and pattern from the input, then up to three
// leading zero digits that ndig still counts.
Vec patterned(reader& in, std::size_t n, std::uint8_t pattern) {
    Vec v(n, 0);
    switch (pattern % 8) {
        case 0:  // random digits
            for (auto& d : v) d = in.random();
            break;
        case 1:  // 2^(32n) - 1
            for (auto& d : v) d = 0xFFFFFFFFu;
            break;
        case 2:  // a power of two
            if (n) v[n - 1] = digit{1} << (in.byte() % 32);
            break;
        case 3:  // 2^k + 1, or 2^k - 1 when the top digit is all ones
            if (n) {
                v[n - 1] = digit{1} << (in.byte() % 32);
                v[0] |= 1;
            }
            break;
        case 4:  // a few non-zero digits among zeros
            for (int i = 0; i < 3 && n; ++i) v[in.random() % n] = in.random();
            break;
        case 5:  // digits straight from the input
            for (auto& d : v) d = in.word();
            break;
        case 6:  // a small top digit over random ones: a hard divisor
            for (auto& d : v) d = in.random();
            if (n) v[n - 1] = in.byte() % 4;
            break;
        default:  // top bit set, the rest alternating
            for (std::size_t i = 0; i < n; ++i) v[i] = i % 2 ? 0xAAAAAAAAu : 0x55555555u;
            if (n) v[n - 1] |= 0x80000000u;
            break;
    }
    v.resize(n + (pattern >> 6), 0);  // leading zero digits
    return v;
}

Vec operand(reader& in, std::size_t maxDigits = kMaxDigits) {
    std::size_t n = in.byte() % (maxDigits + 1);
    return patterned(in, n, in.byte());
}

NUMR* make(const Vec& v) {
    NUMR* x = nrNew();
    nr_resize(x, v.size());
    if (!v.empty()) std::memcpy(x->dig, v.data(), v.size() * sizeof(digit));
    x->ndig = v.size();
    return x;
}

struct owned {
    NUMR* x;
    explicit owned(const Vec& v) : x(make(v)) {}
    owned() : x(nrNew()) {}
    ~owned() { nrRelease(&x); }
    owned(const owned&) = delete;
    owned& operator=(const owned&) = delete;
    operator NUMR*() const { return x; }
};

// ---- Thresholds -------------------------------------------------------------------

void chooseTuning(reader& in) {
    setShortDivTuning(defaultShortDivTuning());  // opDivMod lowers it from its own byte
    setRootTuning(defaultRootTuning());          // the roots lower it from their own byte
    // The Toom ladder above Toom-3 from the high parts of the same bytes,
    // so that the layout of older inputs holds.
    mulTuning m;
    const std::uint8_t mk = in.byte(), mt = in.byte(), mn = in.byte();
    m.karatsubaDigits = 4 + mk % 13;
    m.toomDigits = m.karatsubaDigits + mt % 24;
    m.nttDigits = m.toomDigits + mn % 48;
    m.toom4Digits = m.karatsubaDigits + (mk / 13u) * 3u;
    m.toom32Digits = 4 + (mt / 24u) * 4u;
    m.toom43Digits = 4 + (mn / 48u) * 6u;
    // Toom-6 from a mix of the same bytes (at least 10 digits, its pieces of
    // two digits with a short top piece).
    m.toom6Digits = m.karatsubaDigits + 6 + (mk + mt) % 32u * 3u;
    // The transform by both lengths: from a mix of the same bytes, up to
    // three times the shorter factor's threshold.
    m.nttProductDigits = m.nttDigits + (mt + mn) % 64u * m.nttDigits / 32u;
    // The transform's byte picks its kernel too (an odd sixth: the vector
    // one where the processor has it, else the portable one).
    if (!(mn / 48 % 2 && mpSelectNttKernel("ifma"))) mpSelectNttKernel("portable");
    std::uint8_t s = in.byte();
    m.sqrKaratsubaDigits = 4 + s % 13;
    m.sqrToomDigits = m.sqrKaratsubaDigits + (s >> 4) * 2;
    const std::uint8_t sn = in.byte();
    m.sqrNttDigits = m.sqrToomDigits + sn % 48;
    m.sqrToom4Digits = m.sqrKaratsubaDigits + (sn / 48u) * 8u;
    m.sqrToom6Digits = m.sqrKaratsubaDigits + 6 + (s + sn) % 32u * 3u;
    setMulTuning(m);
    // One byte each for division and gcd, so that the layout of older inputs
    // holds: its low part picks the first threshold, its high part the next.
    std::uint8_t d = in.byte();
    divTuning dt{4 + d % 24u};
    dt.newtonDigits = 4 + (d / 24u) * 6u;
    // The quotient-only division's split, from 4 to 35 digits, and its exact
    // short quotients, from the same byte.
    dt.approxDigits = 4 + (d / 4u) % 32u;
    dt.cutDigits = (d / 2u) % 16u;
    std::uint8_t t = in.byte();
    textTuning tt{2 + t % 16u, 20 + (t >> 4) * 19u};
    // The scaled output tree for odd high parts, from the same digits on,
    // leaves of 1 to 169 characters, cyclic products from 4 digits on for
    // every other of those.
    if (t & 16) {
        tt.scaledDigits = tt.toDecimalDigits;
        tt.scaledLeafChars = 1 + (t % 8u) * 24u;
        if (t & 32) tt.scaledCyclicDigits = 4 + (t % 16u) * 4u;
    }
    setTextTuning(tt);
    std::uint8_t p = in.byte();
    powModTuning pt{(p & 1) ? 32u : 64u, 1 + (p >> 1) % 24u, 4 + (p >> 3) % 16u};
    // The radix-2^52 ring (where the processor has IFMA) for half the
    // inputs, from 1 to 16 digits of the modulus on.
    pt.ifma = p >= 128;
    pt.ifmaDigits = 1 + (p >> 2) % 16u;
    if (p & 64) pt.redcProductDigits = pt.fastProductDigits;  // the reduction by products
    setPowModTuning(pt);
    // The modular powers' limb bit picks long division's base case too (the
    // portable 32-bit kernel or the 64-bit limbs); opDivMod repicks it from
    // its own byte.
    dt.limbBits = (p & 1) ? 32u : 64u;
    setDivTuning(dt);
    std::uint8_t g = in.byte();
    gcdTuning gt{2u + g % 16u, 2u + g / 16u};
    gt.halfGcdDigits = 8 + (g % 8u) * 6u + (g / 128u) * 40u;
    gt.halfInvDigits = 8 + (g / 8u % 8u) * 6u;
    // The inverse's half-gcd for long coefficients, from the same byte.
    gt.halfInvLongDigits = 8 + (g / 32u % 4u) * 8u;
    setGcdTuning(gt);
}

// ---- Operations ---------------------------------------------------------------------
// Each takes its operands from the input and checks its result.

void opAddSub(reader& in) {
    Vec a = operand(in), b = operand(in);
    bool alias = in.byte() & 1;
    owned u(a), v(b), w;
    NUMR* out = alias ? u.x : w.x;
    nrAdd(out, u, v);
    Vec sum = add(a, b);
    check(cmp(valueOf(out), sum) == 0);
    // (a + b) - b = a, in place.
    owned s(sum);
    nrSub(s, s, v);
    check(cmp(valueOf(s), norm(a)) == 0);
    if (cmp(norm(a), norm(b)) >= 0) {
        owned x(a), y(b), d;
        nrSub(d, x, y);
        check(cmp(valueOf(d), sub(norm(a), norm(b))) == 0);
    }
    digit k = in.word();
    owned x(a);
    nrAddSmall(x, x, k);
    check(cmp(valueOf(x), add(norm(a), small(k))) == 0);
    nrSubSmall(x, x, k);
    check(cmp(valueOf(x), norm(a)) == 0);
}

void opMul(reader& in) {
    Vec a = operand(in), b = operand(in);
    owned u(a), v(b), w;
    nrMul(w, u, v);
    check(cmp(valueOf(w), mul(norm(a), norm(b))) == 0);
    owned s;
    nrSqr(s, u);
    check(cmp(valueOf(s), mul(norm(a), norm(a))) == 0);
    // a·a is the square, for one object and for an equal copy.
    owned same(a), copy(a), ss, sc;
    nrMul(ss, same, same);
    check(cmp(valueOf(ss), valueOf(s)) == 0);
    nrMul(sc, same, copy);
    check(cmp(valueOf(sc), valueOf(s)) == 0);
    // The safe forms may write over an operand.
    nrMulSafe(u, u, v);
    check(cmp(valueOf(u), valueOf(w)) == 0);
    digit d = in.word();
    owned x(a);
    nrMulSmall(x, x, d);
    check(cmp(valueOf(x), mul(norm(a), small(d))) == 0);
    // The digit routine on unequal lengths, without NUMR's common length.
    Vec an = norm(a), bn = norm(b);
    if (!an.empty() && !bn.empty()) {
        Vec p(an.size() + bn.size() + 2);
        mpMulUnbalanced(p.data(), an.data(), an.size(), bn.data(), bn.size());
        check(cmp(norm(p), mul(an, bn)) == 0);
        Vec q(2 * bn.size());
        mpSqr(q.data(), bn.data(), bn.size());
        check(cmp(norm(q), mul(bn, bn)) == 0);
    }
}

// The one-digit division's thresholds come from the operation's own byte,
// low enough that a few digits reach the reciprocal, the two chains and the
// fold, or the per-digit kernel alone (limbBits 32); its limb bit also
// picks the kernel of the long division's Algorithm D.
void chooseShortDivTuning(std::uint8_t t) {
    setShortDivTuning(shortDivTuning{1u + (t >> 1) % 8u, 1u + (t >> 4) % 4u, 1u + (t >> 6) * 5u,
                                     (t & 1) ? 32u : 64u});
    // The same bit picks the long division's base case: digits or limbs.
    divTuning dt = currentDivTuning();
    dt.limbBits = (t & 1) ? 32u : 64u;
    setDivTuning(dt);
}

void opDivMod(reader& in) {
    Vec a = operand(in), b = operand(in);
    if (norm(b).empty()) b = Vec{in.word() | 1};
    chooseShortDivTuning(in.byte());
    owned u(a), v(b), q, r;
    nrDivMod(q, r, u, v);
    Vec qq, rr;
    divMod(norm(a), norm(b), &qq, &rr);
    check(cmp(valueOf(q), qq) == 0);
    check(cmp(valueOf(r), rr) == 0);
    // The quotient alone.
    owned q0;
    nrDiv(q0, u, v);
    check(cmp(valueOf(q0), qq) == 0);
    // The remainder alone; a one-digit divisor leaves q1 as it was.
    owned r1(a), q1(b);
    nrMod(r1, q1, u, v);
    check(cmp(valueOf(r1), rr) == 0);
    check(cmp(valueOf(q1), norm(b).size() == 1 ? norm(b) : qq) == 0);
    // u may be v.
    owned x(b), q2, r2;
    nrDivMod(q2, r2, x, x);
    check(cmp(valueOf(q2), Vec{1}) == 0 && valueOf(r2).empty());
    owned q3;
    nrDiv(q3, x, x);
    check(cmp(valueOf(q3), Vec{1}) == 0);
    digit d = in.word() | 1;
    owned y(a);
    nrDivSmall(y, y, d);
    divMod(norm(a), Vec{d}, &qq, &rr);
    check(cmp(valueOf(y), qq) == 0);
    Vec an = norm(a);
    check(mpModSmall(an.data(), d, an.size()) == (rr.empty() ? 0 : rr[0]));
}

void opShift(reader& in) {
    Vec a = operand(in);
    std::uint64_t k = in.byte() | (std::uint64_t{in.byte()} % 8) << 8;  // up to 2047 bits
    owned u(a), w;
    nrShl(w, u, k);
    Vec up = shl(norm(a), k);
    check(cmp(valueOf(w), up) == 0);
    nrShr(w, w, k);
    check(cmp(valueOf(w), norm(a)) == 0);
    owned x(a);
    nrShr(x, x, k);
    Vec q;
    divMod(norm(a), shl(Vec{1}, k), &q, nullptr);
    check(cmp(valueOf(x), q) == 0);
    owned low(a);
    nrKeepLowBits(low, k);
    Vec r;
    divMod(norm(a), shl(Vec{1}, k), nullptr, &r);
    check(cmp(valueOf(low), r) == 0);
}

void opBitwise(reader& in) {
    Vec a = operand(in), b = operand(in);
    owned u(a), v(b), x, o, n;
    nrXor(x, u, v);
    nrOr(o, u, v);
    nrAnd(n, u, v);
    std::size_t len = std::max(a.size(), b.size());
    Vec ex(len), eo(len), en(len);
    for (std::size_t i = 0; i < len; ++i) {
        digit p = i < a.size() ? a[i] : 0, q = i < b.size() ? b[i] : 0;
        ex[i] = p ^ q;
        eo[i] = p | q;
        en[i] = p & q;
    }
    check(cmp(valueOf(x), norm(ex)) == 0);
    check(cmp(valueOf(o), norm(eo)) == 0);
    check(cmp(valueOf(n), norm(en)) == 0);
    // (u ^ v) ^ v = u, in place.
    nrXor(x, x, v);
    check(cmp(valueOf(x), norm(a)) == 0);
    // setbit then clear it again.
    std::uint64_t k = in.byte() | (std::uint64_t{in.byte()} % 16) << 8;
    owned s(a);
    bool was = k / 32 < a.size() && ((a[k / 32] >> (k % 32)) & 1);
    nrSetBit(s, k, 1);
    Vec e = norm(a);
    e.resize(std::max<std::size_t>(e.size(), k / 32 + 1), 0);
    e[k / 32] |= digit{1} << (k % 32);
    check(cmp(valueOf(s), norm(e)) == 0);
    nrSetBit(s, k, was ? 1 : 0);
    check(cmp(valueOf(s), norm(a)) == 0);
}

// The exponent and modulus of the reference powers stay short, so that the
// reference stays fast; longer ones are checked by an identity below.
Vec powMod(const Vec& x, const Vec& e, const Vec& m) {
    if (m.empty()) return {};  // the library's convention for m = 0 is checked apart
    Vec result = mod(Vec{1}, m), base = mod(x, m);
    std::uint64_t bits =
        e.empty() ? 0 : 32 * e.size() - static_cast<std::uint64_t>(mpLeadingZeros(e.back()));
    for (std::uint64_t i = 0; i < bits; ++i) {
        if ((e[i / 32] >> (i % 32)) & 1) result = mod(mul(result, base), m);
        base = mod(mul(base, base), m);
    }
    return result;
}

void opPowMod(reader& in) {
    Vec x = operand(in), e = operand(in, 2), m = operand(in, 16);
    if (norm(m).empty()) m = Vec{in.word() | 2};
    std::uint8_t alias = in.byte() % 4;
    owned ux(x), ue(e), um(m), w;
    NUMR* out = alias == 1 ? ux.x : alias == 2 ? ue.x : alias == 3 ? um.x : w.x;
    nrPowMod(out, ux, ue, um);
    check(cmp(valueOf(out), powMod(norm(x), norm(e), norm(m))) == 0);

    // x^(e1 + e2) = x^e1 · x^e2 mod m, with long exponents and moduli.
    Vec e1 = operand(in, 16), e2 = operand(in, 16), m2 = operand(in);
    if (norm(m2).empty()) return;
    owned bx(x), p1(e1), p2(e2), mm(m2), r1, r2, r12;
    nrPowMod(r1, bx, p1, mm);
    nrPowMod(r2, bx, p2, mm);
    owned sum(add(norm(e1), norm(e2)));
    nrPowMod(r12, bx, sum, mm);
    check(cmp(valueOf(r12), mod(mul(valueOf(r1), valueOf(r2)), norm(m2))) == 0);
}

void opMulMod(reader& in) {
    Vec x = operand(in), y = operand(in), m = operand(in);
    if (norm(m).empty()) m = Vec{in.word() | 1};
    std::uint8_t alias = in.byte() % 4;
    owned ux(x), uy(y), um(m), w;
    NUMR* out = alias == 1 ? ux.x : alias == 2 ? uy.x : alias == 3 ? um.x : w.x;
    nrMulMod(out, ux, uy, um);
    check(cmp(valueOf(out), mod(mul(norm(x), norm(y)), norm(m))) == 0);
}

void opInvModGcd(reader& in) {
    Vec x = operand(in), m = operand(in);
    bool alias = in.byte() & 1;
    owned ux(x), um(m), w;
    NUMR* out = alias ? ux.x : w.x;
    int none = nrInvMod(out, ux, um);
    Vec xn = norm(x), mn = norm(m);
    Vec g = gcdOf(xn, mn);
    bool coprime = cmp(g, Vec{1}) == 0;
    // Modulo 0 there is no ring to invert in; the gcd below still runs.
    if (!mn.empty() && coprime) {
        check(none == 0);
        Vec inv = valueOf(out);
        check(cmp(inv, mn) < 0);
        check(cmp(mod(mul(xn, inv), mn), mod(Vec{1}, mn)) == 0);
    } else if (!mn.empty()) {
        check(none == 1 && valueOf(out).empty());
    }
    owned a(x), b(m), gw;
    nrGcd(gw, a, b);
    check(cmp(valueOf(gw), g) == 0);
    nrGcd(a, a, b);  // in place
    check(cmp(valueOf(a), g) == 0);
}

// The roots' tuning from one byte: the short division of their own below 2
// to 64 divisor digits (2: mpDivMod at every level), on 32-bit digits or
// 64-bit limbs, and the square root's approximate top quotient from 4 to 39
// quotient digits.
void chooseRootTuning(std::uint8_t t) {
    setRootTuning(rootTuning{2u + (t >> 1) % 63u, (t & 1) ? 32u : 64u, 4u + (t >> 2) % 36u});
}

void opRoots(reader& in) {
    Vec a = norm(operand(in));
    chooseRootTuning(in.byte());
    owned u(a), s, c;
    nrSqrt(s, u);
    Vec r = valueOf(s);
    // r² <= a < (r + 1)²
    check(cmp(mul(r, r), a) <= 0);
    Vec r1 = add(r, Vec{1});
    check(cmp(mul(r1, r1), a) > 0);
    nrCbrt(c, u);
    Vec t = valueOf(c);
    check(cmp(mul(mul(t, t), t), a) <= 0);
    Vec t1 = add(t, Vec{1});
    check(cmp(mul(mul(t1, t1), t1), a) > 0);
    nrSqrt(u, u);  // in place
    check(cmp(valueOf(u), r) == 0);
}

void opText(reader& in) {
    Vec a = operand(in);
    if (a.empty()) a.push_back(0);
    std::uint64_t n = a.size();
    for (std::uint32_t radix : {10u, 16u}) {
        std::uint64_t len = mpToText(a.data(), n, nullptr, 0, radix);
        std::uint64_t refLen = refToText(a.data(), n, nullptr, 0, radix);
        check(len == refLen);
        std::string text(len + 1, '\0'), ref(len + 1, '\0');
        check(mpToText(a.data(), n, text.data(), len + 1, radix) == len);
        refToText(a.data(), n, ref.data(), len + 1, radix);
        check(text == ref);
        // A short buffer gets the most significant characters.
        std::uint64_t cut = in.byte() % (len + 1);
        std::string part(cut + 1, '\0');
        mpToText(a.data(), n, part.data(), cut + 1, radix);
        check(part.compare(0, cut, text, 0, cut) == 0 && part[cut] == '\0');
        // And back.
        Vec back(n + 1, 0xDEADBEEFu);
        if (radix == 10)
            mpLoadDecimal(back.data(), n + 1, text.c_str());
        else
            mpLoadHex(back.data(), n + 1, text.c_str());
        check(cmp(norm(back), norm(a)) == 0);
        Vec refBack(n + 1, 0);
        if (radix == 10)
            refLoadDecimal(refBack.data(), n + 1, text.c_str());
        else
            refLoadHex(refBack.data(), n + 1, text.c_str());
        check(cmp(norm(refBack), norm(a)) == 0);
        // Into an array that may cut the value: the same low digits.
        std::uint64_t few = 1 + in.byte() % (n + 1);
        Vec cutBack(few, 0xDEADBEEFu), refCut(few, 0);
        if (radix == 10) {
            check(mpLoadDecimal(cutBack.data(), few, text.c_str()) ==
                  refLoadDecimal(refCut.data(), few, text.c_str()));
        } else {
            check(mpLoadHex(cutBack.data(), few, text.c_str()) ==
                  refLoadHex(refCut.data(), few, text.c_str()));
        }
        check(cutBack == refCut);
    }
    // Octets: big-endian, zero-padded on the left, and back.
    owned x(a), y;
    std::uint64_t bytes = nrStoreOctets(x, nullptr, 0);
    std::uint64_t pad = in.byte() % 8;
    std::vector<unsigned char> oct(bytes + pad, 0xEE);
    nrStoreOctets(x, oct.data(), oct.size());
    Vec an = norm(a);
    for (std::uint64_t i = 0; i < oct.size(); ++i) {
        std::uint64_t pos = oct.size() - 1 - i;  // byte number from the least significant end
        digit d = pos / 4 < an.size() ? an[pos / 4] : 0;
        check(oct[i] == static_cast<unsigned char>(d >> (8 * (pos % 4))));
    }
    nrLoadOctets(y, oct.data(), oct.size());
    check(cmp(valueOf(y), an) == 0);
    // Hexadecimal text into a NUMR.
    std::uint64_t hl = mpToText(a.data(), n, nullptr, 0, 16);
    std::string hex(hl + 1, '\0');
    mpToText(a.data(), n, hex.data(), hl + 1, 16);
    owned h;
    nrLoadHex(h, hex.c_str());
    check(cmp(valueOf(h), an) == 0);
}

void opCompare(reader& in) {
    Vec a = operand(in), b = operand(in);
    owned u(a), v(b);
    int c = cmp(norm(a), norm(b));
    check(nrCmp(u, v) == c);
    check(nrEqual(u, v) == (c == 0 ? 1 : 0));
    check(nrIsZero(u) == (norm(a).empty() ? 1 : 0));
    Vec an = norm(a);
    std::uint64_t bits =
        an.empty() ? 0 : 32 * an.size() - static_cast<std::uint64_t>(mpLeadingZeros(an.back()));
    check(nrBitLen(u) == bits);
    owned w;
    nrCopy(w, u);
    check(nrEqual(w, u) == 1);
}

// Factorials and binomials with thresholds from the input (leaves of one
// limb on, the prime swing and the prime factorisation from small
// arguments, the quotient from small ratios), checked by
// k!·(n−k)!·C(n, k) = n! with n! as the plain product 1·2·…·n.
void opCombin(reader& in) {
    std::uint8_t t = in.byte();
    setCombinTuning(combinTuning{1u + t % 8u, 2u + (t >> 3) % 4u * 40u, 1u + (t >> 5) * 20u,
                                 1u + in.byte() % 16u});
    auto n = static_cast<std::uint32_t>(in.byte() | (in.byte() & 3) << 8);  // up to 1023
    auto k = static_cast<std::uint32_t>(in.byte() % (n + 3));
    auto plain = [](std::uint32_t m) {
        Vec r{1};
        for (std::uint32_t f = 2; f <= m; ++f) r = mul(r, small(f));
        return r;
    };
    owned f, c;
    nrFactorial(f, n);
    check(cmp(valueOf(f), plain(n)) == 0);
    nrBinomial(c, n, k);
    if (k > n)
        check(valueOf(c).empty());
    else
        check(cmp(mul(mul(plain(k), plain(n - k)), valueOf(c)), valueOf(f)) == 0);
    setCombinTuning(defaultCombinTuning());
}

// ---- Real sizes ---------------------------------------------------------------------
// The operations above meet the fast methods on short operands, through the
// input's lowered thresholds. opLong runs one operation on operands of up to
// kMaxLongDigits digits with the measured thresholds, so that each method is
// also reached at the sizes where the calculator uses it. The reference
// routines are too slow there; the checks are identities, and a second
// method that shares nothing with the first above its threshold (Karatsuba
// alone for products, the linear-chunk conversions, Lehmer's steps alone
// for the gcd).

constexpr std::size_t kMaxLongDigits = 16384;  // about 158000 decimal digits
constexpr int kLongOpsPerInput = 2;            // keeps an input's time bounded
int longOpsLeft = 0;

struct tuningSet {
    mulTuning mul;
    divTuning div;
    textTuning text;
    powModTuning pow;
    gcdTuning gcd;
    combinTuning combin;
    shortDivTuning shortDiv;
    rootTuning root;
};

tuningSet currentTuning() {
    return {currentMulTuning(),      currentDivTuning(), currentTextTuning(),
            currentPowModTuning(),   currentGcdTuning(), currentCombinTuning(),
            currentShortDivTuning(), currentRootTuning()};
}

tuningSet measuredTuning() {
    return {defaultMulTuning(),      defaultDivTuning(), defaultTextTuning(),
            defaultPowModTuning(),   defaultGcdTuning(), defaultCombinTuning(),
            defaultShortDivTuning(), defaultRootTuning()};
}

void applyTuning(const tuningSet& t) {
    setMulTuning(t.mul);
    setDivTuning(t.div);
    setTextTuning(t.text);
    setPowModTuning(t.pow);
    setGcdTuning(t.gcd);
    setCombinTuning(t.combin);
    setShortDivTuning(t.shortDiv);
    setRootTuning(t.root);
}

// The measured thresholds for one operation; the input's come back after it.
struct measuredScope {
    tuningSet saved = currentTuning();
    measuredScope() { applyTuning(measuredTuning()); }
    ~measuredScope() { applyTuning(saved); }
    measuredScope(const measuredScope&) = delete;
    measuredScope& operator=(const measuredScope&) = delete;
};

constexpr std::uint64_t kNever = ~std::uint64_t{0};

Vec longOperand(reader& in, std::size_t maxDigits) {
    std::size_t hi = in.byte();
    std::size_t n = (hi << 8 | in.byte()) % (maxDigits + 1);
    return patterned(in, n, in.byte());
}

// u·v by Karatsuba alone (the Toom methods and the transform switched off).
Vec karatsubaProduct(NUMR* u, NUMR* v) {
    mulTuning t = currentMulTuning();
    t.toomDigits = t.nttDigits = t.sqrToomDigits = t.sqrNttDigits = kNever;
    t.toom4Digits = t.toom32Digits = t.toom43Digits = t.sqrToom4Digits = kNever;
    t.toom6Digits = t.sqrToom6Digits = kNever;
    setMulTuning(t);
    owned w;
    nrMul(w, u, v);
    setMulTuning(defaultMulTuning());
    return valueOf(w);
}

Vec product(NUMR* u, NUMR* v) {
    owned w;
    nrMul(w, u, v);
    return valueOf(w);
}

void longMul(reader& in) {
    Vec a = longOperand(in, kMaxLongDigits), b = longOperand(in, kMaxLongDigits);
    owned u(a), v(b), s;
    check(cmp(product(u, v), karatsubaProduct(u, v)) == 0);
    nrSqr(s, u);
    check(cmp(valueOf(s), karatsubaProduct(u, u)) == 0);
}

// q·v + r = u with r < v.
void longDivMod(reader& in) {
    Vec a = longOperand(in, 2 * kMaxLongDigits), b = longOperand(in, kMaxLongDigits);
    if (norm(b).empty()) b = Vec{in.word() | 1};
    owned u(a), v(b), q, r;
    nrDivMod(q, r, u, v);
    check(cmp(valueOf(r), norm(b)) < 0);
    check(cmp(add(product(q, v), valueOf(r)), norm(a)) == 0);
    owned q0;
    nrDiv(q0, u, v);
    check(cmp(valueOf(q0), valueOf(q)) == 0);
}

// r² <= a < (r + 1)² and t³ <= a < (t + 1)³.
void longRoots(reader& in) {
    Vec a = norm(longOperand(in, kMaxLongDigits));
    owned u(a), s, c;
    nrSqrt(s, u);
    owned r1(add(valueOf(s), Vec{1}));
    check(cmp(product(s, s), a) <= 0 && cmp(product(r1, r1), a) > 0);
    nrCbrt(c, u);
    owned t1(add(valueOf(c), Vec{1}));
    owned c2(product(c, c)), t2(product(t1, t1));
    check(cmp(product(c2, c), a) <= 0 && cmp(product(t2, t1), a) > 0);
}

std::string decimalText(const Vec& a) {
    Vec x = a.empty() ? Vec{0} : a;
    std::uint64_t len = mpToText(x.data(), x.size(), nullptr, 0, 10);
    std::string text(len + 1, '\0');
    mpToText(x.data(), x.size(), text.data(), len + 1, 10);
    text.resize(len);
    return text;
}

// Divide and conquer against the linear-chunk methods, both ways.
void longText(reader& in) {
    Vec a = longOperand(in, kMaxLongDigits / 2);
    std::string fast = decimalText(a);
    textTuning linear{kNever, kNever};
    setTextTuning(linear);
    std::string plain = decimalText(a);
    setTextTuning(defaultTextTuning());
    check(fast == plain);
    std::size_t n = a.size() + 1;
    Vec back(n, 0xDEADBEEFu), backLinear(n, 0xDEADBEEFu);
    mpLoadDecimal(back.data(), n, fast.c_str());
    setTextTuning(linear);
    mpLoadDecimal(backLinear.data(), n, fast.c_str());
    setTextTuning(defaultTextTuning());
    check(cmp(norm(back), norm(a)) == 0 && cmp(norm(backLinear), norm(a)) == 0);
}

// The half-gcd against Lehmer's steps alone; g divides both; x·x⁻¹ ≡ 1.
void longGcdInv(reader& in) {
    Vec a = longOperand(in, 12288), b = longOperand(in, 12288);
    owned x(a), y(b), g, gl;
    nrGcd(g, x, y);
    gcdTuning lehmerOnly = defaultGcdTuning();
    lehmerOnly.halfGcdDigits = kNever;
    setGcdTuning(lehmerOnly);
    nrGcd(gl, x, y);
    setGcdTuning(defaultGcdTuning());
    check(cmp(valueOf(g), valueOf(gl)) == 0);
    if (!valueOf(g).empty()) {
        owned q, r;
        nrDivMod(q, r, x, g);
        check(valueOf(r).empty());
        nrDivMod(q, r, y, g);
        check(valueOf(r).empty());
    }
    if (norm(b).empty()) return;
    owned w;
    int none = nrInvMod(w, x, y);
    bool coprime = cmp(valueOf(g), Vec{1}) == 0;
    check(none == (coprime ? 0 : 1));
    if (coprime) {
        owned one;
        nrMulMod(one, x, w, y);
        check(cmp(valueOf(one), mod(Vec{1}, norm(b))) == 0);
    }
}

// x^(e1 + e2) = x^e1 · x^e2 mod m, odd and even moduli of up to 32768 bits.
void longPowMod(reader& in) {
    Vec x = longOperand(in, 1024), e1 = operand(in, 4), e2 = operand(in, 4);
    Vec m = longOperand(in, 1024);
    if (norm(m).empty()) return;
    owned bx(x), p1(e1), p2(e2), mm(m), r1, r2, r12;
    nrPowMod(r1, bx, p1, mm);
    nrPowMod(r2, bx, p2, mm);
    owned sum(add(norm(e1), norm(e2)));
    nrPowMod(r12, bx, sum, mm);
    owned both;
    nrMulMod(both, r1, r2, mm);
    check(cmp(valueOf(r12), valueOf(both)) == 0);
}

// k!·(n−k)!·C(n, k) = n! for n up to 65535.
void longCombin(reader& in) {
    std::uint32_t hi = in.byte();
    auto n = static_cast<std::uint32_t>(hi << 8 | in.byte());
    std::uint32_t k32 = in.word();
    auto k = static_cast<std::uint32_t>(k32 % (n + 1));
    owned fn, fk, fnk, c;
    nrFactorial(fn, n);
    nrFactorial(fk, k);
    nrFactorial(fnk, n - k);
    nrBinomial(c, n, k);
    owned kk(product(fk, fnk));
    check(cmp(product(kk, c), valueOf(fn)) == 0);
}

void opLong(reader& in) {
    std::uint8_t what = in.byte();
    if (longOpsLeft <= 0) return;
    --longOpsLeft;
    measuredScope scope;
    switch (what % 7) {
        case 0:
            longMul(in);
            break;
        case 1:
            longDivMod(in);
            break;
        case 2:
            longRoots(in);
            break;
        case 3:
            longText(in);
            break;
        case 4:
            longGcdInv(in);
            break;
        case 5:
            longPowMod(in);
            break;
        default:
            longCombin(in);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    reader in{data, size, 0x9E3779B97F4A7C15ull};
    chooseTuning(in);
    longOpsLeft = kLongOpsPerInput;
    // The seed word also picks the kernel set (one the processor lacks runs
    // the portable loops), so that older inputs keep their layout.
    const std::uint32_t seed = in.word();
    in.rng ^= seed;
    const mpKernelSet& kernels = mpKernelSetAt(static_cast<int>(seed % mpKernelSetCount()));
    if (!mpSelectKernels(kernels.name)) mpSelectKernels("portable");
    while (!in.empty()) {
        in.rng ^= in.byte();
        switch (in.byte() % 13) {
            case 0:
                opAddSub(in);
                break;
            case 1:
                opMul(in);
                break;
            case 2:
                opDivMod(in);
                break;
            case 3:
                opShift(in);
                break;
            case 4:
                opBitwise(in);
                break;
            case 5:
                opPowMod(in);
                break;
            case 6:
                opMulMod(in);
                break;
            case 7:
                opInvModGcd(in);
                break;
            case 8:
                opRoots(in);
                break;
            case 9:
                opText(in);
                break;
            case 10:
                opCompare(in);
                break;
            case 11:
                opCombin(in);
                break;
            case 12:
                opLong(in);
                break;
            default:
                opMul(in);
                break;
        }
    }
    return 0;
}
