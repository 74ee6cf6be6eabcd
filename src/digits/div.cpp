// Long division with remainder.
//
// Knuth, TAOCP vol. 2, §4.3.1, Algorithm D, with 32-bit digits. The divisor
// is normalised (top bit set) so that the two-digit estimate q̂ of each
// quotient digit is at most two too large; the test against the second
// divisor digit removes almost every excess, and the rare remaining one is
// caught by the sign of the multiply-and-subtract step and undone by adding
// the divisor back (D6).
//
// Departure from the book: the divisor is normalised into a scratch copy,
// so v is never written and may be the same array as u. The normalised
// dividend lives in r itself, with its extra top digit held in t.
#include "digits/digits.h"

namespace {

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

}  // namespace

int mpDivMod(digit* q, digit* r, const digit* u, std::uint64_t ul, const digit* v,
             std::uint64_t vl) {
    // 1. and 2.
    mpClear(q, ul);
    mpClear(r, ul);
    std::uint64_t vn = mpSigDigits(v, vl), un = mpSigDigits(u, ul);
    if (vn == 0) return -1;
    if (ul == 0) return 0;  // no digits to write: the quotient and remainder are empty

    // 3. A one-digit divisor is a short division.
    if (vn == 1) {
        r[0] = mpDivSmall(q, u, v[0], ul);
        return 0;
    }
    // 4. and 5. Quotients of 0 and 1 need no division.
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

    // 6. D1: normalise divisor and dividend by the same shift.
    unsigned s = static_cast<unsigned>(mpLeadingZeros(v[vn - 1]));
    mpScratch vs(vn);
    mpShl(vs, v, s, vn);
    digit t = mpShl(r, u, s, un);
    const digit v1 = vs.p[vn - 1], v2 = vs.p[vn - 2];

    // 7. D2-D7: one quotient digit per window r[j..j+vn-1], t above it.
    for (std::uint64_t j = un - vn + 1; j-- > 0;) {
        digit* win = r + j;
        digit qhat = estimateDigit(t, win[vn - 1], win[vn - 2], v1, v2);
        digit top = mpSubMulDigit(t, win, vs, qhat, vn);
        if (top != 0) {  // D6: q̂ was one too large
            --qhat;
            mpAdd(win, win, vs, vn);
        }
        q[j] = qhat;
        t = win[vn - 1];
    }

    // 8. D8: the remainder is r[0..vn-1], still normalised.
    mpClear(r + vn, un - vn);
    mpShr(r, r, s, vn);
    return 0;
}
