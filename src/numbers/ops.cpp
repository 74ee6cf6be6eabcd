// Arithmetic on NUMR objects: each operation brings its operands to a common
// length, sizes the result to exactly what the digit routine writes, calls
// that routine and sets the result's ndig.
//
// Resizing an operand only grows and zero-fills its storage, never its value
// or ndig, so the operands are taken as modifiable objects. Pointers to digit
// arrays are read only after the last resize, because a resize may move the
// array (and the result may be one of the operands).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <utility>

#include "digits/fuzzhooks.h"
#include "numbers/numr.h"

namespace {

// Fuzz build: each operation counts its work against the harness's budget,
// in digit operations. A product of an a-digit and a b-digit number costs
// about max(a, b)·min(a, b, 512) by whichever method the library picks;
// division, roots and modular arithmetic are small multiples of products.
[[maybe_unused]] std::uint64_t productCost(std::uint64_t a, std::uint64_t b) {
    return std::max(a, b) * std::min({a, b, std::uint64_t{512}});
}

// nr_resize(b, n) with its commonest case done here: no truncation and no
// growth, only the zero-fill of digits ndig..n-1. Operands and results of
// the interpreter's small numbers take this path on every operation, and a
// call into the object layer per operand would cost more than the arithmetic.
// Every other case is nr_resize itself, so the storage rules stay its own.
inline void fit(NUMR* b, std::uint64_t n) {
    if (n >= b->ndig && n <= b->maxdig) {
        for (std::uint64_t i = b->ndig; i < n; ++i) b->dig[i] = 0;
        return;
    }
    nr_resize(b, n);
}

// Storage for a result of n digits (ndig <= n afterwards), grown to exactly
// n when short, else left as it is: without the zero-fill of fit, for a
// routine that writes the digits it leaves significant. The digits past the
// new ndig then carry no meaning, as everywhere.
inline void reserve(NUMR* b, std::uint64_t n) {
    if (b->maxdig < n) nr_resize(b, n);
}

// b = d: nrSetSmall without its call and its clearing of the digits b held
// before, which carry no meaning once ndig is at most 1.
inline void setDigit(NUMR* b, digit d) {
    if (b->maxdig < 1) nr_resize(b, 1);
    b->dig[0] = d;
    b->ndig = d != 0 ? 1 : 0;
}

// Copies the n digits of u to w (distinct arrays): a short run inline, a
// long one through the library's block copy.
inline void copyDigits(digit* w, const digit* u, std::uint64_t n) {
    if (n <= 4) {
        for (std::uint64_t i = 0; i < n; ++i) w[i] = u[i];
    } else {
        mpCopy(w, u, n);
    }
}

// The significant length of the first n digits: mpSigDigits inline, for the
// results and operands of every operation, whose top digit is mostly
// non-zero already.
inline std::uint64_t sigLength(const digit* d, std::uint64_t n) {
    while (n != 0 && d[n - 1] == 0) --n;
    return n;
}

// Sets ndig to the significant length of the first n digits written.
inline void normalise(NUMR* w, std::uint64_t n) {
    w->ndig = sigLength(w->dig, n);
}

// Common length of two operands: the larger ndig, leading zero digits counted.
std::uint64_t commonLength(NUMR* u, NUMR* v) {
    std::uint64_t n = std::max(u->ndig, v->ndig);
    fit(u, n);
    fit(v, n);
    return n;
}

std::uint64_t commonLength(NUMR* x, NUMR* y, NUMR* z) {
    std::uint64_t n = std::max({x->ndig, y->ndig, z->ndig});
    fit(x, n);
    fit(y, n);
    fit(z, n);
    return n;
}

// Measured on this machine with a timing loop (best of 30, alternating) of
// the schoolbook square against the schoolbook product of x by itself on
// the fused mulx-adx kernels, 2 to 32 digits: the square costs 0.75 to 0.85
// of the product at odd lengths (whose top digit the product pads on both
// factors), 0.9 to 1.1 at 4, 8 and 10 digits, and below 0.9 from 12 on; so
// every square but the one-digit one (a digit product) goes to the square.
// To be measured again when the schoolbook kernels change.
constexpr std::uint64_t kSquareDigits = 2;

// w (2s digits) = x², x of s significant digits, by whichever of the two
// routines is cheaper at that size. square(x) and x·x both come here.
void squareDigits(digit* w, const digit* x, std::uint64_t s) {
    if (s != 0 && s < kSquareDigits)
        mpMulUnbalanced(w, x, s, x, s);
    else
        mpSqr(w, x, s);
}

}  // namespace

// ---- Addition and subtraction ----------------------------------------------

digit nrAddSmall(NUMR* w, NUMR* u, digit d) {
    std::uint64_t n = std::max<std::uint64_t>(u->ndig, 1);
    fit(u, n);
    fit(w, n + 1);
    digit* wd = w->dig;
    const digit* ud = u->dig;
    // The carry dies out after a few digits; the rest is a plain copy, and
    // none at all in place (++ on a long number stays cheap).
    digit carry = d;
    std::uint64_t i = 0;
    for (; i < n && carry != 0; ++i) {
        digit t = ud[i] + carry;
        carry = t < carry ? 1 : 0;
        wd[i] = t;
    }
    FUZZ_CHARGE(wd != ud ? n : i);
    if (wd != ud) copyDigits(wd + i, ud + i, n - i);
    w->ndig = n;
    if (carry != 0) {
        wd[n] = 1;
        w->ndig = n + 1;
    }
    return carry;
}

digit nrAdd(NUMR* w, NUMR* u, NUMR* v) {
    if (v->ndig == 1) return nrAddSmall(w, u, v->dig[0]);
    std::uint64_t n = commonLength(u, v);
    FUZZ_CHARGE(n);
    fit(w, n + 1);
    digit carry = mpAdd(w->dig, u->dig, v->dig, n);
    if (carry != 0) {
        w->dig[n] = 1;
        w->ndig = n + 1;
    } else {
        normalise(w, n);
    }
    return carry;
}

digit nrSubSmall(NUMR* w, NUMR* u, digit d) {
    std::uint64_t n = std::max<std::uint64_t>(u->ndig, 1);
    fit(u, n);
    fit(w, n);
    digit* wd = w->dig;
    const digit* ud = u->dig;
    // As for nrAddSmall: once the borrow dies out the rest is a copy.
    digit borrow = d;
    std::uint64_t i = 0;
    for (; i < n && borrow != 0; ++i) {
        digit t = ud[i];
        wd[i] = t - borrow;
        borrow = t < borrow ? 1 : 0;
    }
    FUZZ_CHARGE(wd != ud ? n : i);
    if (wd != ud) copyDigits(wd + i, ud + i, n - i);
    w->ndig = n;
    return borrow;
}

digit nrSub(NUMR* w, NUMR* u, NUMR* v) {
    if (v->ndig == 1) return nrSubSmall(w, u, v->dig[0]);
    std::uint64_t n = commonLength(u, v);
    FUZZ_CHARGE(n);
    fit(w, n);
    digit borrow = mpSub(w->dig, u->dig, v->dig, n);
    normalise(w, n);
    return borrow;
}

// ---- Multiplication and powers ---------------------------------------------

int nrMulSmall(NUMR* w, NUMR* u, digit d) {
    std::uint64_t n = u->ndig;
    if (n == 0 || d == 0) {
        fit(w, 0);
        return 0;
    }
    FUZZ_CHARGE(n);
    fit(w, n + 1);
    digit carry = mpMulSmall(w->dig, u->dig, d, n);
    if (carry != 0) {
        w->dig[n] = carry;
        w->ndig = n + 1;
    } else {
        normalise(w, n);
    }
    return 0;
}

int nrMul(NUMR* w, NUMR* u, NUMR* v) {
    if (v->ndig == 1) return nrMulSmall(w, u, v->dig[0]);
    std::uint64_t n = commonLength(u, v);
    reserve(w, 2 * n);
    // The product is formed over the significant lengths only, so a short
    // operand does not cost a full n-by-n product; only its us + vs digits
    // are written.
    std::uint64_t us = sigLength(u->dig, n);
    std::uint64_t vs = sigLength(v->dig, n);
    if (us == 0 || vs == 0) {
        w->ndig = 0;
        return 0;
    }
    FUZZ_CHARGE(productCost(us, vs));
    // A number times itself is a square: the same object (or digit array),
    // or equal digits, which a comparison from the top settles at once for
    // unequal values (the top digits, read here, nearly always); it is tried
    // only where the square is the cheaper.
    if (us == vs && (u->dig == v->dig || (us >= kSquareDigits && u->dig[us - 1] == v->dig[us - 1] &&
                                          mpCmp(u->dig, v->dig, us) == 0))) {
        squareDigits(w->dig, u->dig, us);
    } else {
        mpMulUnbalanced(w->dig, u->dig, us, v->dig, vs);
    }
    normalise(w, us + vs);
    return 0;
}

int nrMulSafe(NUMR* w, NUMR* u, NUMR* v) {
    nrOwned t;
    nrMul(t, u, v);
    nrCopy(w, t);
    return 0;
}

int nrSqr(NUMR* w, NUMR* u) {
    std::uint64_t n = std::max<std::uint64_t>(u->ndig, 1);
    fit(u, n);
    reserve(w, 2 * n);
    // Leading zero digits of u contribute nothing; square the significant
    // part, whose 2s digits are all that is written.
    std::uint64_t s = sigLength(u->dig, n);
    FUZZ_CHARGE(productCost(s, s));
    if (s == 0) {
        w->ndig = 0;
        return 0;
    }
    squareDigits(w->dig, u->dig, s);
    normalise(w, 2 * s);
    return 0;
}

int nrSqrSafe(NUMR* w, NUMR* u) {
    nrOwned t;
    nrSqr(t, u);
    nrCopy(w, t);
    return 0;
}

// Left-to-right binary exponentiation (Knuth, TAOCP vol. 2, §4.6.3): for
// each bit of e from the top, w = w², then w = w·u when the bit is set. The
// products by u keep u's length, so for the usual small base they cost one
// pass each, and the squares do the work: about 4/3 of the last square. (The
// right-to-left order also multiplies by the running squares, which are as
// long as the result's half: about twice the work.) The top bit leaves w = u,
// so the first square is of u itself, straight into w; each later product
// goes into the spare object s, which then trades its contents with w: the
// same values nrMulSafe and nrSqrSafe would give, without a new object and a
// copy per step. So u² is one square and no allocation. In place (w = u) the
// base is copied first.
int nrPow(NUMR* w, NUMR* u, std::uint32_t e) {
    if (e == 0) {
        fit(w, 1);
        w->dig[0] = 1;
        w->ndig = 1;
        return 0;
    }
    int top = 31 - std::countl_zero(e);
    std::optional<nrOwned> copy;
    NUMR* base = u;
    if (w == u && top > 0) {
        copy.emplace();
        nrCopy(*copy, u);
        base = *copy;
    }
    if (top == 0) {
        nrCopy(w, base);
        normalise(w, w->ndig);
        return 0;
    }
    // The spare is made when a step needs one: not at all for u².
    std::optional<nrOwned> s;
    if (top > 1 || (e & 1) != 0) s.emplace();
    for (int bit = top - 1; bit >= 0; --bit) {
        mpCheckInterrupt();
        if (bit == top - 1) {
            nrSqr(w, base);
        } else {
            nrSqr(*s, w);
            std::swap(*w, *s->p);
        }
        if (((e >> bit) & 1) != 0) {
            nrMul(*s, w, base);
            std::swap(*w, *s->p);
        }
    }
    return 0;
}

// ---- Division ----------------------------------------------------------------

void nrDivSmall(NUMR* w, NUMR* u, digit d) {
    std::uint64_t n = u->ndig;
    FUZZ_CHARGE(n);
    fit(w, n);
    mpDivSmall(w->dig, u->dig, d, n);
    normalise(w, n);
}

// A one-digit divisor writes the quotient's n digits once and the remainder
// as one digit, without clearing n digits of either first.
int nrDivMod(NUMR* q, NUMR* r, NUMR* u, NUMR* v) {
    std::uint64_t n = u->ndig;
    std::uint64_t vs = sigLength(v->dig, v->ndig);
    if (vs == 1) {
        FUZZ_CHARGE(n);
        reserve(q, n);
        digit rem = mpDivSmall(q->dig, u->dig, v->dig[0], n);
        normalise(q, n);
        setDigit(r, rem);
        return 0;
    }
    FUZZ_CHARGE(n + 2 * productCost(n, vs));
    // mpDivMod writes all n digits of both; the quotient is below
    // 2^(32(n - vs + 1)) and the remainder below v, so only that many of
    // their top digits need a look for the significant length.
    reserve(q, n);
    reserve(r, n);
    if (n != 0) mpDivMod(q->dig, r->dig, u->dig, n, v->dig, v->ndig);
    normalise(q, n >= vs ? std::min(n, n - vs + 1) : 0);
    normalise(r, std::min(n, vs));
    return 0;
}

// The quotient alone: mpDivQuot forms no remainder, and a one-digit divisor
// writes the quotient's n digits once.
int nrDiv(NUMR* q, NUMR* u, NUMR* v) {
    std::uint64_t n = u->ndig;
    std::uint64_t vs = sigLength(v->dig, v->ndig);
    if (vs == 1) {
        FUZZ_CHARGE(n);
        reserve(q, n);
        mpDivSmall(q->dig, u->dig, v->dig[0], n);
        normalise(q, n);
        return 0;
    }
    FUZZ_CHARGE(n + 2 * productCost(n, vs));
    reserve(q, n);
    if (n != 0) mpDivQuot(q->dig, u->dig, n, v->dig, v->ndig);
    normalise(q, n >= vs ? std::min(n, n - vs + 1) : 0);
    return 0;
}

// The remainder of a one-digit divisor needs no quotient at all.
int nrMod(NUMR* r, NUMR* q, NUMR* u, NUMR* v) {
    if (nrSigDigits(v) != 1) return nrDivMod(q, r, u, v);
    FUZZ_CHARGE(u->ndig);
    setDigit(r, mpModSmall(u->dig, v->dig[0], u->ndig));
    return 0;
}

// ---- Roots -------------------------------------------------------------------

void nrSqrt(NUMR* w, NUMR* u) {
    std::uint64_t n = u->ndig;
    FUZZ_CHARGE(8 * productCost(n, n));
    // All n digits are written; the root has at most ⌈n/2⌉ significant ones.
    reserve(w, n);
    if (n != 0) mpFloorSqrt(w->dig, u->dig, n);
    normalise(w, (n + 1) / 2);
}

void nrCbrt(NUMR* w, NUMR* u) {
    std::uint64_t n = u->ndig;
    FUZZ_CHARGE(8 * productCost(n, n));
    // All n digits are written; the root has at most ⌈n/3⌉ significant ones.
    reserve(w, n);
    if (n != 0) mpFloorCbrt(w->dig, u->dig, n);
    normalise(w, (n + 2) / 3);
}

// ---- Bits and shifts -----------------------------------------------------------

void nrShl(NUMR* w, NUMR* u, std::uint64_t k) {
    std::uint64_t n = u->ndig + k / 32 + 1;
    FUZZ_CHARGE(n);
    fit(u, n);
    fit(w, n);
    mpShl(w->dig, u->dig, k, n);
    normalise(w, n);
}

void nrShr(NUMR* w, NUMR* u, std::uint64_t k) {
    std::uint64_t n = u->ndig;
    FUZZ_CHARGE(n);
    fit(w, n);
    mpShr(w->dig, u->dig, k, n);
    normalise(w, n);
}

void nrXor(NUMR* w, NUMR* u, NUMR* v) {
    std::uint64_t n = commonLength(u, v);
    FUZZ_CHARGE(n);
    fit(w, n);
    mpXor(w->dig, u->dig, v->dig, n);
    normalise(w, n);
}

void nrOr(NUMR* w, NUMR* u, NUMR* v) {
    std::uint64_t n = commonLength(u, v);
    FUZZ_CHARGE(n);
    fit(w, n);
    mpOr(w->dig, u->dig, v->dig, n);
    normalise(w, n);
}

void nrAnd(NUMR* w, NUMR* u, NUMR* v) {
    std::uint64_t n = commonLength(u, v);
    FUZZ_CHARGE(n);
    fit(w, n);
    mpAnd(w->dig, u->dig, v->dig, n);
    normalise(w, n);
}

int nrSetBit(NUMR* b, std::uint64_t k, int flag) {
    std::uint64_t i = k / 32;
    if (i >= b->ndig) {
        fit(b, i + 1);
        b->ndig = i + 1;
    }
    digit mask = digit{1} << (k % 32);
    if (flag != 0) {
        b->dig[i] |= mask;
    } else {
        b->dig[i] &= ~mask;
    }
    normalise(b, b->ndig);
    return 0;
}

void nrKeepLowBits(NUMR* b, std::uint64_t k) {
    std::uint64_t i = k / 32;
    if (i < b->ndig) {
        mpClear(b->dig + i + 1, b->ndig - i - 1);
        b->dig[i] &= (digit{1} << (k % 32)) - 1;
    }
    normalise(b, b->ndig);
}

// ---- Modular arithmetic and number theory ------------------------------------

void nrPowMod(NUMR* w, NUMR* x, NUMR* e, NUMR* m) {
    // At least one digit: with every operand empty the result is still
    // 0^0 mod 0 = 1, which needs a digit to live in.
    std::uint64_t n = std::max({x->ndig, e->ndig, m->ndig, std::uint64_t{1}});
    fit(x, n);
    fit(e, n);
    fit(m, n);
    fit(w, n);
    FUZZ_CHARGE(n + nrBitLen(e) * 2 * productCost(nrSigDigits(m), nrSigDigits(m)));
    mpPowMod(w->dig, x->dig, e->dig, m->dig, n);
    normalise(w, n);
}

void nrMulMod(NUMR* w, NUMR* x, NUMR* y, NUMR* m) {
    if (w == m) {
        // The digit routine may write its result over a factor but not over
        // the modulus.
        nrOwned t;
        nrMulMod(t, x, y, m);
        nrCopy(w, t);
        return;
    }
    std::uint64_t n = commonLength(x, y, m);
    FUZZ_CHARGE(3 * productCost(n, n));
    fit(w, n);
    if (n != 0) mpMulMod(w->dig, x->dig, y->dig, m->dig, n);
    normalise(w, n);
}

int nrInvMod(NUMR* w, NUMR* x, NUMR* m) {
    std::uint64_t n = commonLength(x, m);
    FUZZ_CHARGE(n * n);
    fit(w, n);
    // Both operands empty: gcd(0, 0) = 0, so there is no inverse.
    int none = n != 0 ? mpInvMod(w->dig, x->dig, m->dig, n) : 1;
    normalise(w, n);
    return none;
}

int nrGcd(NUMR* w, NUMR* x, NUMR* y) {
    std::uint64_t n = commonLength(x, y);
    FUZZ_CHARGE(n * n);
    fit(w, n);
    if (n != 0) mpGcd(w->dig, x->dig, y->dig, n);
    normalise(w, n);
    return 0;
}
