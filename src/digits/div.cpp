// Long division with remainder.
//
// Small operands: Knuth, TAOCP vol. 2, §4.3.1, Algorithm D, with 32-bit
// digits. The divisor is normalised (top bit set) so that the two-digit
// estimate q̂ of each quotient digit is at most two too large; the test
// against the second divisor digit removes almost every excess, and the rare
// remaining one is caught by the sign of the multiply-and-subtract step and
// undone by adding the divisor back (D6).
//
// Large operands: Burnikel and Ziegler, "Fast Recursive Division" (MPI-I-98-1-022,
// 1998). A 2n/n division is two 3n/2n steps; each 3n/2n step estimates its
// half of the quotient from the divisor's top half alone (a recursive 2n/n
// division), then subtracts the estimate times the divisor's low half, an
// ordinary product (mpMulUnbalanced), and adds the divisor back at most
// twice. The halves need not be equal, so any divisor length works without
// padding, and a quotient shorter than the divisor takes the same
// truncated-divisor step directly. A quotient longer than the divisor is
// produced in blocks of the divisor's length, each remainder becoming the
// top of the next block's dividend. The products are the library's, so the
// division follows the product methods: about two products of the
// divisor's size with Karatsuba-class products; with near-linear products,
// half a product for each of the log2(n / threshold) levels.
//
// Largest operands: Barrett's division by a Newton reciprocal
// (Brent–Zimmermann, "Modern Computer Arithmetic", §2.4.1, §3.4.1). The
// reciprocal of the divisor's top k digits costs a fixed number of products
// of k digits whatever the levels, and each block of k quotient digits two
// products, so the cost stays a few products of the divisor's size where
// the recursion's grows with log2(n). Its estimates are off by a few units,
// which linear add-back and subtract passes remove, so the quotient and the
// remainder are exact. The products whose result is known to be short (each
// block's remainder, below a few divisors; the Newton step's error term,
// whose high part is β^(n+h)) wrap around a cyclic transform of about the
// result's length (§2.4.1, §3.4.1), and the factors met more than once
// (the reciprocal and the divisor across the blocks, x_h in both products
// of a Newton step) are transformed once.
//
// Quotient without remainder (mpDivQuot, the calculator's `/`): a quotient
// of m digits depends on the divisor's top m + 2 digits only to within one
// unit, so the remainder-free bottom of a quotient is divided by a cut
// divisor (Algorithm D cut one limb per quotient limb; the recursion's top
// half exact and its bottom half cut, as the divide-and-conquer approximate
// quotients do; Newton's lowest block without its remainder). The error
// is bounded, and one guard digit below the quotient settles it: where the
// guard is at least the bound the digits above it are exact, else (exact
// quotients) one product decides between two candidates.
//
// Departure from the book: the divisor is normalised into a scratch copy,
// so v is never written and may be the same array as u.
#include <cmath>
#include <cstring>
#include <memory>

#include "digits/assert.h"
#include "digits/digits.h"
#include "digits/kernels.h"
#include "digits/mulinternal.h"
#include "digits/tuning.h"

namespace {

// Measured on this machine over the assembly row (submul_1, mulx-adx), 2n/n
// divisions, the recursion at the top level only against Algorithm D
// (median of 15 rounds): Algorithm D ahead up to 160 divisor digits (1.26x
// at 96, 1.19x at 128, 1.12x at 160), level at 192 (1.03x), the recursion
// ahead from 224 (0.96x, 0.94x at 256, 0.88x at 384): so 224, pieces of
// 112. Over the C row the crossing was at 96; over the 32-bit kernel at 40.
// Repeat with `build/bench/zolt_calibrate --filter div.recursiveDigits`.
constexpr std::uint64_t kRecursiveDigits = 224;

// Measured the same way over 2n/n divisions of 2048 to 10382 divisor digits,
// the recursion threshold at 96:
//   build/bench/zolt_bench --benchmark_filter='BM_DivModTuned/[0-9]+/96/'
// The transform lengths of either method swing the ratio both ways between
// 2500 and 5200 digits (Newton 1.4x ahead at 2816 and 3072 in one run, 1.5x
// behind at 3072 and 5120 in others); from 5632 on it stays ahead (1.3x at
// 5632 and 6144, 1.6x at 8192, 1.5x at 10^5 decimal digits). Before the
// limb kernel, the crossing was at 6500. A quotient many times the
// divisor's length shares one reciprocal among its blocks, each then about
// two products of the divisor's size against three to four for the
// recursion, so it wins from shorter divisors (over the 32-bit kernel: 1.2x
// for 8n/n at 2000 and 3000 digits, 1.4x for 50n/n at 2000, while 4n/n at
// 2000 is level and 8n/n at 1500 behind). The reciprocal's base case size
// hardly matters between 32 and 500 digits.
// Repeat with `build/bench/zolt_calibrate --filter div.newtonDigits`.
constexpr std::uint64_t kNewtonDigits = divTuning{}.newtonDigits;

// Reciprocals of at most this many digits (or half the Newton threshold, if
// that is smaller) come from one classical division.
constexpr std::uint64_t kReciprocalBase = 64;

// Measured on this machine over the assembly row, quotients alone of 2n/n
// divisions, the split (exact top half by the recursion, cut bottom half) at
// the top level only against the cut Algorithm D on limbs for the whole
// quotient (median of 15 rounds, one thread): the cut Algorithm D ahead up
// to 448 divisor digits (1.19x at 256, 1.09x at 384, 1.03x at 448), level at
// 512, the split ahead from 576 (0.99x, 0.95x at 640, 0.91x at 768, 0.84x
// at 1024, 0.64x at 2048): so 576. Below it the cut Algorithm D takes 0.77x
// of mpDivMod's time at 48 divisor digits, 0.75x at 64 and 0.65x at 104.
// Repeat with `build/bench/zolt_calibrate --filter div.approxDigits`.
constexpr std::uint64_t kApproxDigits = divTuning{}.approxDigits;

// Measured the same way, quotients alone of 2n/n divisions by Algorithm D on
// limbs, exact (no remainder formed) against cut (with its guard limb): exact
// ahead up to 14 divisor digits (1.10x at 4 and 12, 1.06x at 8, 1.08x at
// 14), cut ahead from 16 (0.94x, 0.93x at 20, 0.85x at 32), so quotients
// from 16 digits are cut; a quotient of 4 digits by divisors of 6 to 24
// digits crossed at 12 to 16 digits of divisor.
// Repeat with `build/bench/zolt_calibrate --filter div.cutDigits`.
constexpr std::uint64_t kCutDigits = divTuning{}.cutDigits;

constexpr divTuning kDefaultTuning = {kRecursiveDigits, kNewtonDigits, 64, kApproxDigits,
                                      kCutDigits};
divTuning tuning = kDefaultTuning;

std::uint64_t newtonDigits() {
    return tuning.newtonDigits;
}

// Whether mpDivMod divides by Newton's reciprocal: divisor and quotient both
// of newtonDigits, or a divisor of a third of that and a quotient at least
// eight times as long.
bool useNewton(std::uint64_t vn, std::uint64_t qn) {
    const std::uint64_t t = newtonDigits();
    return (vn >= t && qn >= t) || (3 * vn >= t && qn / 8 >= vn);
}

// Divisor and quotient digits from which mpDivMod recurses.
std::uint64_t recursiveDigits() {
    return tuning.recursiveDigits;
}

// Pieces shorter than this (divisor or quotient) go to Algorithm D; 2 at
// least, which Algorithm D and the halving both need.
std::uint64_t pieceDigits() {
    return recursiveDigits() / 2;
}

// D3: the estimate q̂ for the window whose top digits are (t, r1, r2),
// normalised divisor top digits v1, v2.
digit estimateDigit(digit t, digit r1, digit r2, digit v1, digit v2) {
    digit qhat, rhat;
    if (t == v1) {
        // (t, r1) / v1 has a 33rd bit: the digit is at most 2^32 - 1.
        qhat = 0xFFFFFFFFu;
        rhat = r1 + v1;
        if (rhat < v1) return qhat;  // r̂ >= 2^32: the test cannot succeed
    } else {
        mpDivDouble(&qhat, &rhat, t, r1, v1);
        if (qhat == 0) return qhat;
    }
    for (int k = 0; k < 2 && mpEstimateTooHigh(qhat, rhat, v2, r2); ++k) {
        --qhat;
        rhat += v1;
        if (rhat < v1) break;  // r̂ >= 2^32
    }
    return qhat;
}

// D4: u[0..n-1] -= qd·v[0..n-1], the contract of mpSubMulDigit. Where the
// compiler has a 128-bit product, two digits (little-endian) are one 64-bit
// limb, read and written through memcpy so the digit arrays' aliasing rules
// hold; this halves the dependent carry chain. mpSubMulDigit is the portable
// form.
digit subMulDigit(digit top, digit* u, const digit* v, digit qd, std::uint64_t n) {
#ifdef ZOLT_LIMB64
    if (qd == 0) return top;
    // k: the high part of each product plus the borrow below it, < 2^32 + 1,
    // so qd·v + k fits in 96 bits and the last odd digit in 64.
    std::uint64_t k = 0, i = 0;
    for (; i + 2 <= n; i += 2) {
        const mpLimb vl = mpLoadLimb(v + i);
        mpLimb ul = mpLoadLimb(u + i);
        const mpDlimb p = mpDlimb{vl} * qd + k;
        std::uint64_t lo = static_cast<std::uint64_t>(p);
        k = static_cast<std::uint64_t>(p >> 64) + (ul < lo);
        ul -= lo;
        mpStoreLimb(u + i, ul);
    }
    if (i < n) {
        ddigit p = ddigit{qd} * v[i] + k;
        digit lo = static_cast<digit>(p);
        k = (p >> 32) + (u[i] < lo);
        u[i] -= lo;
    }
    return top - static_cast<digit>(k);
#else
    return mpSubMulDigit(top, u, v, qd, n);
#endif
}

// Algorithm D on 32-bit digits, the portable kernel and the reference of the
// limb kernel below. D2-D7 on the dividend t·β^an + a[0..an-1] (β = 2^32) by the normalised
// b[0..n-1], n >= 2, whose top n digits (t included) are below b: the
// an - n + 1 quotient digits go to q, the remainder to a[0..n-1]. The digits
// a[n..an-1] are left holding spent windows.
void divDigits(digit* q, digit* a, std::uint64_t an, digit t, const digit* b, std::uint64_t n) {
    const digit v1 = b[n - 1], v2 = b[n - 2];
    for (std::uint64_t j = an - n + 1; j-- > 0;) {
        if ((j & 0xFF) == 0) mpCheckInterrupt();  // a long quotient: every 256 digits
        digit* win = a + j;
        digit qhat = estimateDigit(t, win[n - 1], win[n - 2], v1, v2);
        digit top = subMulDigit(t, win, b, qhat, n);
        if (top != 0) {  // D6: q̂ was one too large
            --qhat;
            mpAdd(win, win, b, n);
        }
        q[j] = qhat;
        t = win[n - 1];
    }
}

#ifdef ZOLT_LIMB64
// ---- Algorithm D on 64-bit limbs ---------------------------------------------
// The same schoolbook division with limbs of two digits, each quotient limb
// from the 3/2 division of Möller and Granlund ("Improved division by
// invariant integers", 2011, Algorithms 5 and 6): the top three limbs of the
// window divided by the divisor's top two with a reciprocal precomputed once,
// a few products and no hardware division per limb. The 3/2 quotient is
// Knuth's estimate after both second-digit tests, so it is at most one too
// large, and its remainder is exact on the top two limbs: only the divisor's
// other n - 2 limbs are multiplied and subtracted, and a borrow out of the
// remainder is the rare add-back.

// (u2, u1, u0) / d for (u2, u1) < d = (d1, d0) normalised, v its reciprocal:
// Algorithm 5. Returns the quotient limb; r gets the remainder (< d).
inline mpLimb div3by2(mpDlimb& r, mpLimb u2, mpLimb u1, mpLimb u0, mpDlimb d, mpLimb v) {
    const mpLimb d1 = static_cast<mpLimb>(d >> 64), d0 = static_cast<mpLimb>(d);
    const mpDlimb qq = mpDlimb{v} * u2 + ((mpDlimb{u2} << 64) | u1);
    mpLimb q = static_cast<mpLimb>(qq >> 64);
    const mpLimb q0 = static_cast<mpLimb>(qq);
    const mpLimb r1 = u1 - q * d1;
    mpDlimb rr = ((mpDlimb{r1} << 64) | u0) - mpDlimb{d0} * q - d;
    ++q;
    // The first correction is taken about half the time: masks, no branch.
    const mpLimb over = -static_cast<mpLimb>(static_cast<mpLimb>(rr >> 64) >= q0);
    q += over;
    rr += d & ((mpDlimb{over} << 64) | over);
    if (rr >= d) [[unlikely]] {
        ++q;
        rr -= d;
    }
    r = rr;
    return q;
}

// a[0..n-1] -= q·b[0..n-1] by the kernel set's row; returns the borrow limb
// (q·b's high limb plus the borrow of the subtraction below it, which never
// overflows a limb).
inline mpLimb subMulLimbs(mpLimb* a, const mpLimb* b, std::uint64_t n, mpLimb q) {
    return mpKernels->subMulLimbs(reinterpret_cast<digit*>(a), reinterpret_cast<const digit*>(b), n,
                                  q);
}

// a[0..n-1] += b[0..n-1]; returns the carry.
inline mpLimb addLimbs(mpLimb* __restrict a, const mpLimb* __restrict b, std::uint64_t n) {
    mpLimb c = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        const mpDlimb s = mpDlimb{a[i]} + b[i] + c;
        a[i] = static_cast<mpLimb>(s);
        c = static_cast<mpLimb>(s >> 64);
    }
    return c;
}

// One quotient limb of the window w[0..n-1] with `top` above it (the window
// below B·b), by the normalised b[0..n-1] (n >= 2), d its top two limbs and
// v their 3/2 reciprocal: returns the limb, the remainder left in
// w[0..n-2] and `top`.
inline mpLimb divStep(mpLimb* w, mpLimb& top, const mpLimb* b, std::uint64_t n, mpDlimb d,
                      mpLimb v) {
    const mpLimb d1 = static_cast<mpLimb>(d >> 64), d0 = static_cast<mpLimb>(d);
    mpLimb qj;
    if (top == d1 && w[n - 1] == d0) [[unlikely]] {
        // The window's top two limbs are d's, which the 3/2 division
        // does not take: the quotient limb is then B - 1 exactly (the
        // window is below B·b, and the remainder w - (B - 1)·b is
        // non-negative since b's low limbs are below B^(n-1)), and the
        // borrow out of the product clears `top`.
        qj = ~mpLimb{0};
        subMulLimbs(w, b, n, qj);
        top = w[n - 1];
    } else {
        mpDlimb r;
        qj = div3by2(r, top, w[n - 1], w[n - 2], d, v);
        const mpLimb k = subMulLimbs(w, b, n - 2, qj);
        const bool under = r < k;
        r -= k;
        if (under) [[unlikely]] {  // q̂ was one too large: add b back
            r += d + addLimbs(w, b, n - 2);
            --qj;
        }
        w[n - 2] = static_cast<mpLimb>(r);
        top = static_cast<mpLimb>(r >> 64);
    }
    return qj;
}

// a[0..m+n-1] / b[0..n-1] in limbs, b normalised, n >= 2, the top n limbs of
// a below b: m quotient limbs to q, the remainder to a[0..n-1]. The window's
// top limb is kept in `top` rather than in a.
void divLimbs(mpLimb* q, mpLimb* a, std::uint64_t m, const mpLimb* b, std::uint64_t n) {
    const mpLimb d1 = b[n - 1], d0 = b[n - 2];
    const mpDlimb d = (mpDlimb{d1} << 64) | d0;
    const mpLimb v = mpReciprocal3by2(d1, d0);
    mpLimb top = a[m + n - 1];
    for (std::uint64_t j = m; j-- > 0;) q[j] = divStep(a + j, top, b, n, d, v);
    a[n - 1] = top;
}

// ---- Quotient without remainder on 64-bit limbs -----------------------------
// A quotient of m limbs depends on the divisor's top m + 2 limbs only to
// within one unit: with a' and b' the dividend and the divisor cut by the
// same t low limbs, b' of m + 2 limbs and normalised, a' >= Q·b' (Q·b >=
// Q·b'·B^t), so ⌊a'/b'⌋ >= Q, and a' < (Q + 1)(b' + 1), so ⌊a'/b'⌋ < Q + 1 +
// (Q + 1)/b' <= Q + 1 + 2/B. So once fewer than n - 2 quotient limbs are
// left, each is divided by the divisor cut to two limbs more than the
// limbs left, one limb shorter at every step (its window, the remainder
// so far, one limb shorter with it), and each cut adds at most one to the
// error. With a quotient about as long as the divisor that is about half
// the multiply-and-subtract work of the exact division. The 3/2 reciprocal
// of the divisor's top two limbs serves every cut.

// divLimbs' operands (b normalised, n >= 2, the top n limbs of a below b),
// no remainder: q (m limbs) gets q̂ with Q <= q̂ <= Q + e < B^m, e returned
// (at most m). a is spent.
std::uint64_t approxLimbs(mpLimb* q, mpLimb* a, std::uint64_t m, const mpLimb* b, std::uint64_t n) {
    const mpLimb d1 = b[n - 1], d0 = b[n - 2];
    const mpDlimb d = (mpDlimb{d1} << 64) | d0;
    const mpLimb v = mpReciprocal3by2(d1, d0);
    mpLimb top = a[m + n - 1];
    // The top quotient limbs with the whole divisor, while at least n - 2
    // are left.
    std::uint64_t j = m;
    for (; j > 0 && j + 2 >= n; --j) q[j - 1] = divStep(a + j - 1, top, b, n, d, v);
    if (j == 0) return 0;
    // The first cut, to the j + 2 limbs of the j left; the window of limb j - 1 is then
    // a + t + j - 1 with the same `top` above it.
    const std::uint64_t t = n - j - 2;
    b += t;
    n = j + 2;
    mpLimb* w = a + t + j - 1;
    std::uint64_t e = 0;
    for (;;) {
        ++e;
        // The window's top n limbs equal to b: the j limbs left are all B - 1
        // exactly (its top n limbs are at most b's, and then Q > B^j - 1 - 2/B).
        if (top == b[n - 1]) [[unlikely]] {
            std::uint64_t i = n - 1;
            while (i > 0 && w[i] == b[i - 1]) --i;
            if (i == 0) {
                for (std::uint64_t k = 0; k < j; ++k) q[k] = ~mpLimb{0};
                return e;
            }
        }
        q[j - 1] = divStep(w, top, b, n, d, v);
        if (--j == 0) return e;
        ++b;
        --n;
    }
}

// Limbs of the limb kernel's work arrays kept on the stack (3 KB); longer ones
// come from the allocator. The recursion's pieces (a quotient below half the
// threshold by a divisor below the threshold: about m + n limbs for
// dividend, divisor and quotient) fit.
constexpr std::uint64_t kLocalLimbs = 384;

// The limb kernel's work arrays: on the stack up to kLocalLimbs, else from
// the allocator; wiped (and freed) when the holder goes, also when an
// interrupt unwinds through it.
struct limbArea {
    mpLimb local[kLocalLimbs];
    std::uint64_t limbs;
    unsigned char* heap;
    mpLimb* p;
    explicit limbArea(std::uint64_t n)
        : limbs(n),
          heap(n > kLocalLimbs ? mpAllocBytes(n * sizeof(mpLimb)) : nullptr),
          p(heap != nullptr ? reinterpret_cast<mpLimb*>(heap) : local) {}
    ~limbArea() {
        if (heap != nullptr)
            mpFreeBytes(heap, limbs * sizeof(mpLimb));
        else
            mpWipe(local, limbs * sizeof(mpLimb));
    }
    limbArea(const limbArea&) = delete;
    limbArea& operator=(const limbArea&) = delete;
};

// divDigits' contract (n >= 3) on 64-bit limbs. The operands are copied into
// limb arrays of their own: an odd n is padded with one zero digit below
// divisor and dividend alike (both times β, the quotient unchanged), so the
// divisor's top limb is normalised, and an odd dividend gets a zero digit on
// top, whose quotient digit is then 0. The copies are linear; the division
// is quadratic.
// With `approx`, the quotient is approxLimbs' (Q <= q̂ <= Q + e, e returned)
// and a is spent.
std::uint64_t divDigitsByLimbs(digit* q, digit* a, std::uint64_t an, digit t, const digit* b,
                               std::uint64_t n, bool approx = false) {
    const std::uint64_t pad = n & 1, bl = (n + pad) / 2, al = (an + 1 + pad + 1) / 2;
    const std::uint64_t ql = al - bl, total = al + bl + ql;
    limbArea area(total);
    mpLimb* A = area.p;
    mpLimb* B = A + al;
    mpLimb* Q = B + bl;
    // Little-endian limbs: the digits are the limbs' bytes, copied as such.
    auto bytes = [](mpLimb* w) { return reinterpret_cast<unsigned char*>(w); };
    A[0] = 0;
    A[al - 1] = 0;
    std::memcpy(bytes(A) + 4 * pad, a, 4 * an);
    std::memcpy(bytes(A) + 4 * (an + pad), &t, 4);
    B[0] = 0;
    std::memcpy(bytes(B) + 4 * pad, b, 4 * n);
    std::uint64_t e = 0;
    if (approx)
        e = approxLimbs(Q, A, ql, B, bl);
    else
        divLimbs(Q, A, ql, B, bl);
    std::memcpy(q, Q, 4 * (an - n + 1));
    if (!approx) std::memcpy(a, bytes(A) + 4 * pad, 4 * n);
    return e;
}

// u (un digits) and v (vn >= 3 digits, top digit nonzero, un >= vn)
// shifted left by s, which normalises v, straight into limb arrays with
// divDigitsByLimbs' padding, and `guard` zero limbs below the dividend (a
// guard limb for an approximate quotient). Small operands stay on the stack,
// so a short division allocates nothing.
struct shiftedLimbs {
    const std::uint64_t pad, bl, al, ql;
    limbArea area;
    mpLimb* const A;
    mpLimb* const B;
    mpLimb* const Q;
    shiftedLimbs(const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn, unsigned s,
                 std::uint64_t guard)
        : pad(vn & 1),
          bl((vn + pad) / 2),
          al((un + 1 + pad + 1) / 2 + guard),
          ql(al - bl),
          area(al + bl + ql),
          A(area.p),
          B(A + al),
          Q(B + bl) {
        for (std::uint64_t i = 0; i <= guard; ++i) A[i] = 0;
        A[al - 1] = 0;
        digits(A + guard)[un + pad] = mpShl(digits(A + guard) + pad, u, s, un);
        B[0] = 0;
        mpShl(digits(B) + pad, v, s, vn);
    }
    // Little-endian limbs: the digits are the limbs' halves (written by the
    // shifts, which are out of line, as the assembly rows are).
    static digit* digits(mpLimb* w) { return reinterpret_cast<digit*>(w); }
};

// mpDivMod's Algorithm D on limbs in one pass each way: the operands as
// shiftedLimbs lays them out, the remainder shifted back straight into r
// (unless r is null); q and r are clear on entry.
void divByLimbs(digit* q, digit* r, const digit* u, std::uint64_t un, const digit* v,
                std::uint64_t vn, unsigned s) {
    shiftedLimbs w(u, un, v, vn, s, 0);
    divLimbs(w.Q, w.A, w.ql, w.B, w.bl);
    mpCopy(q, shiftedLimbs::digits(w.Q), un - vn + 1);
    if (r != nullptr) mpShr(r, shiftedLimbs::digits(w.A) + w.pad, s, vn);
}

void settleQuotient(digit* q, std::uint64_t qn, digit* c, std::uint64_t cn, bool exact,
                    const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn);

// mpDivQuot on limbs: divByLimbs' operands with one more zero limb below the
// dividend, so that the approximate quotient (approxLimbs) carries a guard
// limb below the un - vn + 1 digits wanted, which go to q.
void quotByLimbs(digit* q, const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn,
                 unsigned s) {
    shiftedLimbs w(u, un, v, vn, s, 1);
    const std::uint64_t e = approxLimbs(w.Q, w.A, w.ql, w.B, w.bl);
    settleQuotient(q, un - vn + 1, shiftedLimbs::digits(w.Q + 1), 2 * (w.ql - 1), w.Q[0] >= e, u,
                   un, v, vn);
}
#endif

// Algorithm D, divDigits' contract: on 64-bit limbs where the compiler has
// a 128-bit product and the tuning asks for them, else on digits.
void divSchoolbook(digit* q, digit* a, std::uint64_t an, digit t, const digit* b, std::uint64_t n) {
#ifdef ZOLT_LIMB64
    if (tuning.limbBits != 32 && n >= 3) {
        divDigitsByLimbs(q, a, an, t, b, n);
        return;
    }
#endif
    divDigits(q, a, an, t, b, n);
}

// divSchoolbook's operands, no remainder: q̂ with Q <= q̂ <= Q + e, e
// returned, a spent; exact (e = 0) on digits.
std::uint64_t approxSchoolbook(digit* q, digit* a, std::uint64_t an, digit t, const digit* b,
                               std::uint64_t n) {
#ifdef ZOLT_LIMB64
    if (tuning.limbBits != 32 && n >= 3) return divDigitsByLimbs(q, a, an, t, b, n, true);
#endif
    divDigits(q, a, an, t, b, n);
    return 0;
}

// q -= 1 over m digits, q > 0.
void decrement(digit* q, std::uint64_t m) {
    for (std::uint64_t i = 0; i < m; ++i)
        if (q[i]-- != 0) break;
}

// The quotient-only division's last step. With Q' = ⌊u·β^g/v⌋ and an
// approximation Q' <= q̂ <= Q' + e, the digits c = ⌊q̂/β^g⌋ are Q = ⌊u/v⌋
// when q̂'s guard digits q̂ mod β^g are at least e (`exact`): Q' >= q̂ - e
// then lies in the same block of β^g. Otherwise Q' > (c - 1)·β^g, so Q is
// c or c - 1, which the product c·v settles (it exceeds u only for c - 1):
// a rare case for random operands, but the rule for exact quotients, whose
// guard digits are below e. c (cn >= qn digits, modified) to q (qn digits);
// u and v of un and vn significant digits.
void settleQuotient(digit* q, std::uint64_t qn, digit* c, std::uint64_t cn, bool exact,
                    const digit* u, std::uint64_t un, const digit* v, std::uint64_t vn) {
    if (!exact) {
        const std::uint64_t cs = mpSigDigits(c, cn);
        if (cs != 0) {
            mpScratch p(cs + vn);
            mpMulUnbalanced(p, c, cs, v, vn);
            const std::uint64_t ps = mpSigDigits(p, cs + vn);
            if (ps > un || (ps == un && mpCmp(p, u, un) > 0)) decrement(c, cn);
        }
    }
    mpCopy(q, c, qn);
}

// Wrap-around products (Brent–Zimmermann, "Modern Computer Arithmetic",
// §2.4.1 and §3.4.1): where a value Y = x - a·b (or a·b) is known to be
// short, it follows from the product modulo M = β^N - 1 for an N about its
// length instead of the product's whole length. Y = D + t·M, with D its
// residue and t small; as M ≡ -1 mod β^4 (N >= 4), t ≡ D - Y mod β^4, and
// the low four digits of x, a and b give those of Y. So N may even be a few
// digits short of Y.

// The low four digits of a (an >= 1 digits), zero-padded.
struct lowDigits {
    digit d[4];
};

lowDigits low4(const digit* a, std::uint64_t an) {
    lowDigits r{};
    for (std::uint64_t i = 0; i < 4 && i < an; ++i) r.d[i] = a[i];
    return r;
}

// The low four digits of a·b.
lowDigits lowProduct(const lowDigits& a, const lowDigits& b) {
    lowDigits w{};
    for (int i = 0; i < 4; ++i) {
        ddigit k = 0;
        for (int j = 0; i + j < 4; ++j) {
            k += ddigit{a.d[i]} * b.d[j] + w.d[i + j];
            w.d[i + j] = static_cast<digit>(k);
            k >>= 32;
        }
    }
    return w;
}

// d (N + 4 digits: D in the low N, zeros above) = Y mod β^(N+4) for the
// Y ≡ D (mod M) with |Y| < 2^126·M whose low four digits are y.
void unwrap(digit* d, std::uint64_t N, const lowDigits& y) {
    lowDigits t;
    mpSub(t.d, d, y.d, 4);
    const bool negative = t.d[3] >> 31;
    if (negative) {
        const lowDigits zero{};
        mpSub(t.d, zero.d, t.d, 4);
        mpAddInto(d, N + 4, t.d, 4);
        mpSubFrom(d + N, 4, t.d, 4);
    } else {
        mpSubFrom(d, N + 4, t.d, 4);
        mpAddInto(d + N, 4, t.d, 4);
    }
}

// The cyclic length N for x - a·b wanted to rn digits when it is shorter
// than the full product's transform and the factors reach the transform;
// 0 otherwise.
std::uint64_t wrapDigits(std::uint64_t an, std::uint64_t bn, std::uint64_t rn) {
    const std::uint64_t shorter = an < bn ? an : bn, ntt = currentMulTuning().nttDigits;
    if (shorter < ntt) return 0;
    const std::uint64_t wrapped = mpCyclicDigits(rn > 3 ? rn - 3 : 1);
    const std::uint64_t full = mpCyclicDigits(2 * ((an + 1) / 2 + (bn + 1) / 2 - 1));
    return wrapped < full ? wrapped : 0;
}

// r (rn digits, two's complement) = x - a·b, for a difference known to lie
// in (-β^rn / 2, β^rn / 2), from the product modulo β^N - 1, N from
// wrapDigits (N >= rn - 3); f, when given, holds b's transform at that
// length. x (xn >= 1 digits) is read before r is written, so r may be x.
void subProductWrapped(digit* r, std::uint64_t rn, std::uint64_t N, const digit* x,
                       std::uint64_t xn, const digit* a, std::uint64_t an, const digit* b,
                       std::uint64_t bn, const mpCyclicFactor* f = nullptr) {
    mpScratch c(N), d(N + 4);
    if (f)
        mpMulCyclicBy(c, *f, a, an);
    else
        mpMulCyclic(c, N, a, an, b, bn);
    // D = x mod M, x folded in pieces of N digits, each carry wrapping around.
    for (std::uint64_t i = 0; i < xn; i += N) {
        digit carry = mpAddInto(d, N, x + i, xn - i < N ? xn - i : N);
        while (carry) carry = mpAddInto(d, N, &carry, 1);
    }
    // D - c + M = D - c - 1 mod β^N when D < c, and that stays >= 0.
    const digit one = 1;
    if (mpSub(d, d, c, N)) mpSubFrom(d, N, &one, 1);
    lowDigits y = low4(x, xn);
    const lowDigits p = lowProduct(low4(a, an), low4(b, bn));
    mpSub(y.d, y.d, p.d, 4);
    unwrap(d, N, y);
    mpCopy(r, d, rn);
}

// w (pn <= N + 4 digits) = a·b for a product below 2^96·β^N, from f, the
// transform of b at a cyclic length N, and bLow, b's low four digits. The
// product's top digits may so wrap onto a transform a few digits short of
// them.
void mulWrapped(digit* w, std::uint64_t pn, const mpCyclicFactor& f, const digit* a,
                std::uint64_t an, const lowDigits& bLow) {
    const std::uint64_t N = f.wn;
    mpScratch d(N + 4);
    mpMulCyclicBy(d, f, a, an);
    unwrap(d, N, lowProduct(low4(a, an), bLow));
    mpCopy(w, d, pn);
}

void divRecursive(digit* q, digit* a, std::uint64_t m, const digit* b, std::uint64_t n, digit* ws);

// The 3n/2n step for a quotient of m < n digits. With j = n - m, b splits
// into B1 = b[j..n-1] (m digits, normalised) and B2 = b[0..j-1]; the top 2m
// digits of a, [A1 A2], give Q̂ = min(⌊[A1 A2]/B1⌋, β^m - 1), and A1 <= B1
// because the top n digits of a are below b. Then Q <= Q̂ and the remainder
// R̂ = a - Q̂·b > -Q̂·B2 > -β^n >= -2b, so at most two add-backs.
//
// The plan:
// 1. Q̂ and R1 = [A1 A2] - Q̂·B1, left in a[j..n] (a[n] a carry digit).
// 2. R̂ = [R1 a[0..j-1]] - Q̂·B2, its sign in the digit above a[n-1].
// 3. While R̂ < 0: R̂ += b, Q̂ -= 1.
void divTruncated(digit* q, digit* a, std::uint64_t m, const digit* b, std::uint64_t n, digit* ws) {
    MP_ASSERT(m < n && mpCmp(a + m, b, n) < 0);
    const std::uint64_t j = n - m;
    // 1.
    if (mpCmp(a + n, b + j, m) < 0) {
        divRecursive(q, a + j, m, b + j, m, ws);
    } else {
        // A1 = B1: Q̂ = β^m - 1 and R1 = [A1 A2] - β^m·B1 + B1 = A2 + B1.
        for (std::uint64_t i = 0; i < m; ++i) q[i] = 0xFFFFFFFFu;
        digit carry = mpAdd(a + j, a + j, b + j, m);
        mpClear(a + n, m);
        a[n] = carry;
    }
    // 2.
    mpMulUnbalanced(ws, q, m, b, j);
    digit top = a[n] - mpSub(a, a, ws, n);
    // 3.
    while (top != 0) {
        top += mpAdd(a, a, b, n);
        decrement(q, m);
    }
    a[n] = 0;
}

// Divides a[0..n+m-1], whose top n digits are below the normalised
// b[0..n-1], by b: m quotient digits to q, the remainder to a[0..n-1] and
// zeros to a[n..n+m-1]. ws holds n digits of working space.
void divRecursive(digit* q, digit* a, std::uint64_t m, const digit* b, std::uint64_t n, digit* ws) {
    if (m == 0) return;
    MP_ASSERT(n >= 1 && b[n - 1] >> 31 && mpCmp(a + m, b, n) < 0);
    const std::uint64_t cut = pieceDigits();
    if (n < cut || m < cut) {
        divSchoolbook(q, a, n + m - 1, a[n + m - 1], b, n);
        mpClear(a + n, m);
        return;
    }
    mpCheckInterrupt();
    if (m < n) {
        divTruncated(q, a, m, b, n, ws);
    } else if (m == n) {
        // 2n/n as two 3n/2n steps: the high quotient half, then the low one
        // from that remainder and the low digits of a.
        const std::uint64_t lo = n / 2;
        divRecursive(q + lo, a + lo, n - lo, b, n, ws);
        divRecursive(q, a, lo, b, n, ws);
    } else {
        // Blocks of n quotient digits from the top, the short one first.
        const std::uint64_t blocks = m / n, rest = m % n;
        divRecursive(q + blocks * n, a + blocks * n, rest, b, n, ws);
        for (std::uint64_t i = blocks; i-- > 0;) divRecursive(q + i * n, a + i * n, n, b, n, ws);
    }
}

// divRecursive's operands, no remainder: q (m digits) gets q̂ with
// Q <= q̂ <= Q + e < β^m, e returned (at most the number of cuts, so below
// 64); a is spent. The cuts and halves of approxLimbs on digits: a
// divisor longer than the quotient's m + 2 digits is cut to them (with
// the dividend), a quotient about as long as the divisor has its top half
// divided exactly by the recursion, and its bottom half, from that
// remainder, cut again; quotients below approxDigits go to approxSchoolbook.
std::uint64_t divApprox(digit* q, digit* a, std::uint64_t m, const digit* b, std::uint64_t n,
                        digit* ws) {
    std::uint64_t e = 0;
    for (;;) {
        if (n > m + 2) {
            // The top m + 2 digits of a equal to b's: Q = β^m - 1 exactly.
            if (mpCmp(a + n - 2, b + (n - m - 2), m + 2) == 0) {
                for (std::uint64_t i = 0; i < m; ++i) q[i] = 0xFFFFFFFFu;
                return e;
            }
            const std::uint64_t t = n - m - 2;
            a += t;
            b += t;
            n = m + 2;
            ++e;
        }
        if (m < tuning.approxDigits)
            return e + approxSchoolbook(q, a, n + m - 1, a[n + m - 1], b, n);
        mpCheckInterrupt();
        const std::uint64_t lo = (m < n ? m : n) / 2;
        divRecursive(q + lo, a + lo, m - lo, b, n, ws);
        m = lo;
    }
}

// ---- Division by a Newton reciprocal ----------------------------------------

// q += 1 over m digits, no carry out.
void increment(digit* q, std::uint64_t m) {
    for (std::uint64_t i = 0; i < m; ++i)
        if (++q[i] != 0) break;
}

// a (n + m digits, the top n below the normalised b) / b by Burnikel–Ziegler
// or Algorithm D, whichever mpDivMod would choose without the reciprocal.
void divClassic(digit* q, digit* a, std::uint64_t m, const digit* b, std::uint64_t n) {
    if (n >= recursiveDigits() && m >= recursiveDigits()) {
        mpScratch ws(n);
        divRecursive(q, a, m, b, n, ws);
    } else {
        divSchoolbook(q, a, n + m - 1, a[n + m - 1], b, n);
        mpClear(a + n, m);
    }
}

// x (n + 1 digits) = the approximate reciprocal of the normalised a
// (n digits): a·x < β^2n <= a·(x + 2). Brent and Zimmermann, "Modern
// Computer Arithmetic", §3.4.1, Algorithm 3.5 (ApproximateReciprocal): the
// reciprocal x_h of the top h digits, then one Newton step
// x = x_h + x_h·(1 - a·x_h), which doubles the correct digits, with the
// error term 1 - a·x_h read from the product's middle digits. Two products,
// a·x_h (n by h + 1 digits) and x_h times the error (h + 1 digits each).
void reciprocal(digit* x, const digit* a, std::uint64_t n) {
    // Lowered division thresholds lower the base too, so that short operands
    // reach the Newton steps.
    std::uint64_t base = newtonDigits() / 2;
    if (base > kReciprocalBase) base = kReciprocalBase;
    if (n == 1) {  // below Algorithm D's two digits: one double-digit division
        const ddigit r = ~ddigit{0} / a[0];
        x[0] = static_cast<digit>(r);
        x[1] = static_cast<digit>(r >> 32);
        return;
    }
    if (n <= (base < 2 ? 2 : base)) {
        // ⌈β^2n / a⌉ - 1 = ⌊(β^2n - 1) / a⌋, the top digit 0 keeping the
        // dividend's top n digits below a.
        mpScratch u(2 * n + 1), qq(n + 1);
        for (std::uint64_t i = 0; i < 2 * n; ++i) u.p[i] = 0xFFFFFFFFu;
        divClassic(qq, u, n + 1, a, n);
        mpCopy(x, qq, n + 1);
        return;
    }
    mpCheckInterrupt();
    const std::uint64_t l = (n - 1) / 2, h = n - l;
    mpScratch xh(h + 1), t(n + h + 1), u(2 * h + 2);
    reciprocal(xh, a + l, h);
    // T = a·x_h < β^(n+h) + 2β^n: at most a few steps back below β^(n+h).
    // Then E = β^(n+h) - T is below 2β^n, so its digits from l on fit h + 1.
    std::unique_ptr<mpCyclicFactor> fxh;  // x_h's transform, for both products
    lowDigits lowXh{};
    std::uint64_t steps = 0;
    if (const std::uint64_t N = wrapDigits(n, h + 1, n + 1)) {
        // E lies in (-2β^n, 2β^n): only its n + 1 low digits are needed,
        // so the product wraps around. U below is under 4β^2h (x_h < 2β^h,
        // E / β^l < 2β^h), so with 2h <= N + 2 (as a rule: 2h <= n + 2) it
        // wraps onto the same length and x_h is transformed once.
        if (2 * h <= N + 2) {
            fxh = std::make_unique<mpCyclicFactor>(N, xh, h + 1);
            lowXh = low4(xh, h + 1);
        }
        t.p[n + h] = 1;
        subProductWrapped(t, n + 1, N, t, n + h + 1, a, n, xh, h + 1, fxh.get());
        while (t.p[n] >> 31) {
            decrement(xh, h + 1);
            mpAddInto(t, n + 1, a, n);
            ++steps;
        }
    } else {
        mpMulUnbalanced(t, a, n, xh, h + 1);
        while (t.p[n + h] != 0) {
            decrement(xh, h + 1);
            mpSubFrom(t, n + h + 1, a, n);
        }
        digit borrow = 0;
        for (std::uint64_t i = 0; i < n + h; ++i) {
            const digit d = t.p[i];
            t.p[i] = 0u - d - borrow;
            borrow |= d != 0;
        }
    }
    if (fxh) {
        // U = E'·x_h from the transform of x_h before its decrements.
        mulWrapped(u, 2 * h + 2, *fxh, t + l, h + 1, lowXh);
        for (std::uint64_t i = 0; i < steps; ++i) mpSubFrom(u, 2 * h + 2, t + l, h + 1);
    } else {
        mpMulUnbalanced(u, t + l, h + 1, xh, h + 1);
    }
    // x = x_h·β^l + ⌊U / β^(2h-l)⌋; the second term is below 4β^l.
    mpClear(x, l);
    mpCopy(x + l, xh, h + 1);
    mpAddInto(x, n + 1, u + 2 * h - l, l + 2);
}

// Blocks of k quotient digits for a quotient of m digits and a divisor of n:
// the reciprocal of k digits costs about as much as two and a half products
// of k digits, and each block one product of k digits (its estimate) and one
// of k by n (its remainder), so with the transform's cost linear in the
// product's length the sum is least near nb = √(5m/n) blocks; and k <= n.
// k is rounded down, leaving a top block of fewer than nb digits: a length
// of 2^j digits then keeps the products on a transform length of their own
// instead of one or two limbs past it.
std::uint64_t newtonBlock(std::uint64_t m, std::uint64_t n) {
    std::uint64_t nb = (m + n - 1) / n;
    const auto best = static_cast<std::uint64_t>(
        std::sqrt(5.0 * static_cast<double>(m) / static_cast<double>(n)) + 0.5);
    if (best > nb) nb = best;
    if (nb > m) nb = m;
    return m / nb;
}

// divNewton's lowest block of kk < k digits (window win of n + kk digits)
// without its remainder: true with its digits in qb when the guard digit
// of the estimate of win·β settles them, else false. t is divNewton's
// product scratch (2k + 1 digits), x the reciprocal (k + 1 digits), fx its
// transform when divNewton made one.
bool guardedBlock(digit* qb, digit* t, const digit* win, std::uint64_t kk, std::uint64_t n,
                  const digit* x, std::uint64_t k, const mpCyclicFactor* fx) {
    const std::uint64_t k1 = kk + 1;
    // The top k1 digits of win·β: the top kk of win and, below them, the
    // digit under them (or the zero shifted in).
    mpScratch w(k1);
    w.p[0] = win[n - 1];
    mpCopy(w + 1, win + n, kk);
    if (fx && k1 == k)
        mulWrapped(t, 2 * k + 1, *fx, w, k, low4(x, k + 1));
    else
        mpMulUnbalanced(t, w, k1, x + (k - k1), k1 + 1);
    if (t[2 * k1] != 0) return false;
    const digit g = t[k1];
    if (g < 2 || g >= 0xFFFFFFFFu - 5) return false;
    mpCopy(qb, t + k1 + 1, kk);
    return true;
}

// Divides a[0..n+m-1], whose top n digits are below the normalised
// b[0..n-1], n >= 2, by b: m quotient digits to q, the remainder to
// a[0..n-1] and zeros to a[n..n+m-1]. Barrett's method with blocks of k
// quotient digits (Brent–Zimmermann, §2.4.1 and §3.4.1): with B the top
// k digits of b and X its approximate reciprocal, the block of the window
// A (n + kk digits, A < b·β^kk) is estimated from A's top kk digits A1 as
// q̂ = ⌊A1·X / β^kk⌋ (X cut to its top kk + 1 digits for a short block),
// at most two above the true digits and five below; A - q̂·b is then
// corrected by adding or subtracting b, each step a linear pass.
//
// With quotientOnly (mpDivQuot), a is spent and the lowest block, of k - 1
// digits, forms no remainder where it can be avoided: its window times β
// is estimated as a block of k digits, whose lowest digit g is a guard;
// the estimate lies within two above and five below that block's true
// digits, so for 2 <= g < β - 5 the digits above g are the block's exact
// quotient. Otherwise (about once in 2^29 for random operands, and for
// exact quotients) the block is divided as any other.
void divNewton(digit* q, digit* a, std::uint64_t m, const digit* b, std::uint64_t n,
               bool quotientOnly = false) {
    const std::uint64_t k = newtonBlock(m, n);
    const std::uint64_t last = quotientOnly && k >= 2 ? (m < k - 1 ? m : k - 1) : 0;
    mpScratch x(k + 1), t(2 * k + 1);
    reciprocal(x, b + n - k, k);
    // The blocks of k digits multiply by the same X and b: their transforms
    // are made once, X's at the length 2k of its products (whose top digit
    // wraps), b's at the wrapped remainder's.
    const std::uint64_t ntt = currentMulTuning().nttDigits, wrapB = wrapDigits(k, n, n + 1);
    const bool reuseX = k >= ntt && m / k >= 2;
    std::unique_ptr<mpCyclicFactor> fx, fb;
    if (reuseX) fx = std::make_unique<mpCyclicFactor>(mpCyclicDigits(2 * k), x, k + 1);
    if (wrapB && m / k >= 2) fb = std::make_unique<mpCyclicFactor>(wrapB, b, n);
    for (std::uint64_t left = m; left > 0;) {
        mpCheckInterrupt();
        const std::uint64_t above = left - last;
        const std::uint64_t kk = above == 0 ? last : above % k == 0 ? k : above % k;
        const std::uint64_t off = left - kk;
        digit* win = a + off;
        digit* qb = q + off;
        if (above == 0 && guardedBlock(qb, t, win, kk, n, x, k, fx.get())) break;
        if (fx && kk == k)
            mulWrapped(t, 2 * k + 1, *fx, win + n, k, low4(x, k + 1));
        else
            mpMulUnbalanced(t, win + n, kk, x + (k - kk), kk + 1);
        if (t.p[2 * kk] != 0)  // q̂ >= β^kk, above any quotient block
            for (std::uint64_t i = 0; i < kk; ++i) qb[i] = 0xFFFFFFFFu;
        else
            mpCopy(qb, t + kk, kk);
        if (const std::uint64_t N = wrapDigits(kk, n, n + 1)) {
            // A - q̂·b lies in [-2b, 6b), n + 1 digits with the sign: the
            // product q̂·b wraps around on a transform of about b's length.
            subProductWrapped(win, n + 1, N, win, n + kk, qb, kk, b, n,
                              fb && kk == k ? fb.get() : nullptr);
            mpClear(win + n + 1, kk - 1);
            while (win[n] >> 31) {
                mpAddInto(win, n + 1, b, n);
                decrement(qb, kk);
            }
            while (win[n] != 0 || mpCmp(win, b, n) >= 0) {
                mpSubFrom(win, n + 1, b, n);
                increment(qb, kk);
            }
        } else {
            // The unwrapped product, scratch of its own: the wrapped
            // blocks never need it.
            mpScratch p(n + kk);
            mpMulUnbalanced(p, qb, kk, b, n);
            digit borrow = mpSub(win, win, p, n + kk);
            while (borrow) {
                borrow = !mpAddInto(win, n + kk, b, n);
                decrement(qb, kk);
            }
            while (!mpAllZero(win + n, kk) || mpCmp(win, b, n) >= 0) {
                mpSubFrom(win, n + kk, b, n);
                increment(qb, kk);
            }
        }
        left = off;
    }
}

}  // namespace

divTuning currentDivTuning() {
    return tuning;
}

// The recursion's halves and Newton's blocks need four digits at least.
void setDivTuning(const divTuning& t) {
    tuning = t;
    tuning.recursiveDigits = tuning.recursiveDigits < 4 ? 4 : tuning.recursiveDigits;
    tuning.newtonDigits = tuning.newtonDigits < 4 ? 4 : tuning.newtonDigits;
    tuning.approxDigits = tuning.approxDigits < 4 ? 4 : tuning.approxDigits;
}

divTuning defaultDivTuning() {
    return kDefaultTuning;
}

// The plan:
// 0. Short operands on limbs, the dividend longer than the divisor: steps
//    6, 8 and 9 at once (divByLimbs), clearing only what they leave.
// 1. Clear q and r.
// 2. Zero divisor: -1. Empty dividend: nothing to write.
// 3. One-digit divisor: short division.
// 4. and 5. Quotients of 0 and 1 need no division.
// 6. D1: normalise divisor and dividend by the same shift, into scratch for
//    the divisor; the dividend gets one more digit on top.
// 7. Long operands: Burnikel–Ziegler in a scratch copy of the dividend.
// 8. Otherwise D2-D7 with the dividend in r, its extra top digit in t.
// 9. D8: the remainder, still normalised, is shifted back.
int mpDivMod(digit* q, digit* r, const digit* u, std::uint64_t ul, const digit* v,
             std::uint64_t vl) {
    MP_ASSERT(mpDisjoint(q, ul, u, ul) && mpDisjoint(q, ul, v, vl) && mpDisjoint(r, ul, u, ul) &&
              mpDisjoint(r, ul, v, vl) && mpDisjoint(q, ul, r, ul));
    std::uint64_t vn = mpSigDigits(v, vl), un = mpSigDigits(u, ul);
#ifdef ZOLT_LIMB64
    // 0. They write q below un - vn + 1 and r below vn, so only the digits
    // above are cleared.
    if (un > vn && vn >= 3 && tuning.limbBits != 32 && !useNewton(vn, un - vn + 1) &&
        !(vn >= recursiveDigits() && un - vn + 1 >= recursiveDigits())) {
        mpClear(q + (un - vn + 1), ul - (un - vn + 1));
        mpClear(r + vn, ul - vn);
        divByLimbs(q, r, u, un, v, vn, static_cast<unsigned>(mpLeadingZeros(v[vn - 1])));
        return 0;
    }
#endif
    // 1. and 2.
    mpClear(q, ul);
    mpClear(r, ul);
    if (vn == 0) return -1;
    if (ul == 0) return 0;

    // 3.
    if (vn == 1) {
        r[0] = mpDivSmall(q, u, v[0], ul);
        return 0;
    }
    // 4. and 5.
    if (un < vn) {
        mpCopy(r, u, ul);
        return 0;
    }
    if (un == vn) {
        int c = mpCmp(u, v, un);
        if (c < 0) {
            mpCopy(r, u, ul);
            return 0;
        }
        if (c == 0) {
            mpSetSmall(q, 1, ul);
            return 0;
        }
    }

    // 6.
    unsigned s = static_cast<unsigned>(mpLeadingZeros(v[vn - 1]));
    const std::uint64_t qn = un - vn + 1;
    const bool newton = useNewton(vn, qn);
    const bool recursive = vn >= recursiveDigits() && qn >= recursiveDigits();
#ifdef ZOLT_LIMB64
    if (!newton && !recursive && tuning.limbBits != 32 && vn >= 3) {
        // 8. and 9. on limbs (dividend and divisor of one length).
        divByLimbs(q, r, u, un, v, vn, s);
        return 0;
    }
#endif
    mpScratch vs(vn);
    mpShl(vs, v, s, vn);

    if (newton || recursive) {
        // 7.
        mpScratch a(un + 1);
        a.p[un] = mpShl(a, u, s, un);
        if (newton)
            divNewton(q, a, qn, vs, vn);
        else
            divClassic(q, a, qn, vs, vn);
        mpShr(r, a, s, vn);
        return 0;
    }

    // 8.
    digit t = mpShl(r, u, s, un);
    divSchoolbook(q, r, un, t, vs, vn);

    // 9.
    mpClear(r + vn, un - vn);
    mpShr(r, r, s, vn);
    return 0;
}

// The plan:
// 1. Zero divisor, one-digit divisor, a dividend below the divisor: as
//    mpDivMod.
// 2. Where there is neither a limb kernel nor a quotient to split: mpDivMod,
//    its remainder dropped.
// 3. Quotients below approxDigits, and divisors below it short of the
//    recursion: Algorithm D on limbs, exact for the shortest operands
//    (cutDigits), else cut, with a guard limb (quotByLimbs).
// 4. Newton's range: divNewton without the lowest block's remainder.
// 5. Otherwise divApprox on the normalised dividend times β, whose
//    quotient's lowest digit is the guard.
int mpDivQuot(digit* q, const digit* u, std::uint64_t ul, const digit* v, std::uint64_t vl) {
    MP_ASSERT(mpDisjoint(q, ul, u, ul) && mpDisjoint(q, ul, v, vl));
    const std::uint64_t vn = mpSigDigits(v, vl), un = mpSigDigits(u, ul);
    // 1.
    if (vn == 0 || un < vn) {
        mpClear(q, ul);
        return vn == 0 ? -1 : 0;
    }
    if (vn == 1) {
        mpDivSmall(q, u, v[0], ul);
        return 0;
    }
    const std::uint64_t qn = un - vn + 1;
    const bool newton = useNewton(vn, qn);
    const bool recursive = vn >= recursiveDigits() && qn >= recursiveDigits();
    const bool split = qn >= tuning.approxDigits && (vn >= tuning.approxDigits || recursive);
#ifdef ZOLT_LIMB64
    const bool limbs = tuning.limbBits != 32 && vn >= 3;
#else
    const bool limbs = false;
#endif
    // 2.
    if (!newton && !split && !limbs) {
        constexpr std::uint64_t kLocal = 256;
        if (ul <= kLocal) {
            digit r[kLocal];
            mpDivMod(q, r, u, ul, v, vl);
            mpWipe(r, ul * sizeof(digit));
        } else {
            mpScratch r(ul);
            mpDivMod(q, r, u, ul, v, vl);
        }
        return 0;
    }
    mpClear(q + qn, ul - qn);
    const unsigned s = static_cast<unsigned>(mpLeadingZeros(v[vn - 1]));
#ifdef ZOLT_LIMB64
    // 3.
    if (!newton && !split) {
        const std::uint64_t c = tuning.cutDigits;
        if (qn < c && vn < qn + c) {
            // Short enough that the guard limb costs more than the cut saves.
            divByLimbs(q, nullptr, u, un, v, vn, s);
        } else {
            quotByLimbs(q, u, un, v, vn, s);
        }
        return 0;
    }
#endif
    mpScratch vs(vn);
    mpShl(vs, v, s, vn);
    if (newton) {
        // 4.
        mpScratch a(un + 1);
        a.p[un] = mpShl(a, u, s, un);
        divNewton(q, a, qn, vs, vn, true);
        return 0;
    }
    // 5.
    mpScratch a(un + 2), c(qn + 1), ws(vn);
    a.p[0] = 0;
    a.p[un + 1] = mpShl(a + 1, u, s, un);
    const std::uint64_t e = divApprox(c, a, qn + 1, vs, vn, ws);
    settleQuotient(q, qn, c + 1, qn, c.p[0] >= e, u, un, v, vn);
    return 0;
}

// The remainder of mpDivMod has ul digits; it is taken into max(ul, vl)
// digits so that the low vl of them can be copied whichever length is larger.
// A zero v leaves the remainder zero. Short operands (the Euclidean steps
// of a gcd, a modular product's reduction) keep quotient and remainder on
// the stack, wiped afterwards as scratch is.
void mpMod(digit* w, const digit* u, std::uint64_t ul, const digit* v, std::uint64_t vl) {
    MP_ASSERT(mpDisjoint(w, vl, u, ul) && mpDisjoint(w, vl, v, vl));
    constexpr std::uint64_t kLocal = 256;
    const std::uint64_t rl = ul > vl ? ul : vl;
    if (rl <= kLocal) {
        digit q[kLocal], r[kLocal];
        mpClear(r + ul, rl - ul);  // mpDivMod writes ul digits of r
        mpDivMod(q, r, u, ul, v, vl);
        mpCopy(w, r, vl);
        mpWipe(q, ul * sizeof(digit));
        mpWipe(r, rl * sizeof(digit));
        return;
    }
    mpScratch q(ul), r(rl);
    mpDivMod(q, r, u, ul, v, vl);
    mpCopy(w, r, vl);
}
