// Random numbers on NUMR objects, all drawn from the main generator: a
// uniform number of at most k bits, a uniform number below a bound, and a
// random prime of exactly k bits.
#include <cstdint>

#include "numbers/numr.h"

namespace {

// Attempts of nrRandomPrime and its candidates per attempt and bit.
constexpr int kPrimeAttempts = 5;
constexpr std::uint64_t kCandidatesPerBit = 100;

// w (L digits) += 2, the carry running through all L digits and dropped at
// the top.
void addTwo(digit* w, std::uint64_t len) {
    digit add = 2;
    for (std::uint64_t i = 0; i < len && add != 0; ++i) {
        w[i] += add;
        add = w[i] < add ? 1 : 0;
    }
}

}  // namespace

// Bit i of x is bit i mod 32 of the generator's word i div 32, so x is
// filled a word to a digit, the last digit keeping only the bits below k.
std::uint64_t nrRandomBits(NUMR* x, std::uint64_t k) {
    mpClear(x->dig, x->maxdig);
    x->ndig = 0;
    std::uint64_t len = k / 32 + (k % 32 != 0 ? 1 : 0);
    nr_resize(x, len);
    for (std::uint64_t i = 0; i < len; ++i) x->dig[i] = randomWord();
    if (k % 32 != 0) x->dig[len - 1] &= (digit{1} << (k % 32)) - 1;
    x->ndig = mpSigDigits(x->dig, len);
    return k;
}

// Rejection sampling over the bit length of m: each draw lands below m with
// probability above 1/2. An empty range (m = 0) gives 0.
std::uint64_t nrRandomBelow(NUMR* x, NUMR* m) {
    std::uint64_t bits = nrBitLen(m);
    if (bits == 0) {
        nrRandomBits(x, 0);
        return 0;
    }
    do {
        nrRandomBits(x, bits);
    } while (nrCmp(x, m) >= 0);
    return nrSigDigits(x);
}

// The incremental search from a random odd start with the top bit set
// (Menezes, van Oorschot and Vanstone, Handbook of Applied Cryptography,
// §4.4.1).
//
// The plan:
// 1. L = ⌈k/32⌉ digits; t = the top bit's place in the top digit.
// 2. Up to 5 attempts:
//    a. fill the L digits from the generator, byte 0 the lowest byte of
//       digit 0;
//    b. keep bits up to t in the top digit, set bit t and bit 0;
//    c. up to 100·k candidates: stop when bit t has been cleared by a carry
//       (the candidate outgrew k bits), succeed when it is prime, else add 2.
// 3. ndig = L.
//
// k = 0 has no candidate: w becomes 0 and the search fails. k = 1 starts at
// 1, whose bit 0 stays set through every step: the search gives 3, the
// smallest prime above it. k = 2 always gives 3.
int nrRandomPrime(NUMR* w, std::uint32_t k) {
    // 1.
    if (k == 0) {
        nrSetSmall(w, 0);
        return 1;
    }
    std::uint64_t len = (std::uint64_t{k} + 31) / 32;
    nr_resize(w, len);
    w->ndig = len;
    digit* d = w->dig;
    digit top = digit{1} << ((k - 1) % 32);
    std::uint64_t nbytes = 4 * len;
    mpBytes buffer(nbytes);
    unsigned char* bytes = buffer.p;

    // 2.
    int found = 0;
    for (int attempt = 0; attempt < kPrimeAttempts && !found; ++attempt) {
        // a.
        randomBytes(bytes, nbytes);
        for (std::uint64_t i = 0; i < len; ++i) {
            d[i] = digit{bytes[4 * i]} | digit{bytes[4 * i + 1]} << 8 |
                   digit{bytes[4 * i + 2]} << 16 | digit{bytes[4 * i + 3]} << 24;
        }
        // b.
        d[len - 1] = (d[len - 1] & (top - 1)) | top;
        d[0] |= 1;
        // c.
        for (std::uint64_t c = 0; c < kCandidatesPerBit * k; ++c) {
            mpCheckInterrupt();
            if ((d[len - 1] & top) == 0) break;
            if (mpIsPrime(d, len)) {
                found = 1;
                break;
            }
            addTwo(d, len);
        }
    }

    // 3.
    w->ndig = len;
    return found ? 0 : 1;
}
