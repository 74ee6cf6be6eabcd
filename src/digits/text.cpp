// Decimal and hexadecimal text of digit arrays, out (mpToText) and in
// (mpLoadDecimal, mpLoadHex).
//
// Hexadecimal is a plain regrouping of bits, four to a character, and runs in
// linear time. Decimal output peels 19 characters at a time off a scratch copy
// by short division by 10^19 in 64-bit words; decimal input folds nine
// characters (10^9, the largest power of ten in a digit) at a time in with one
// mpMulSmall and a carry propagation. Both are quadratic in the length with a
// small constant; the decimal paths sit behind decimalText and
// loadDecimalValue so that a subquadratic (divide-and-conquer) conversion can
// take their place.
//
// The text layout is fixed: a given buffer is first filled with '0' up to
// out[size-2] and terminated at out[size-1]; then it receives the most
// significant characters, at most size-1 of them, and a terminator right
// after them. The loaders report min(n, ⌈m/4⌉) filled digits, where m is the
// number of octets that any text of that length could need: ⌈L·log₂₅₆10⌉
// for decimal, ⌈L/2⌉ for hexadecimal, L counting every character of the text.
#include <cstring>

#include "digits/digits.h"

namespace {

using u128 = unsigned __int128;

constexpr char kAlphabet[] = "0123456789abcdef";

// Input chunks: 10^9, the largest power of ten in a digit.
constexpr int kChunkChars = 9;
constexpr digit kPow10[kChunkChars + 1] = {1,      10,      100,      1000,      10000,
                                           100000, 1000000, 10000000, 100000000, 1000000000};

// Output chunks: 10^19, the largest power of ten in 64 bits. It has its top
// bit set, so it is its own normalised divisor, and kBigInverse is its
// reciprocal ⌊(2^128 − 1)/10^19⌋ − 2^64 (the subtraction is the truncation).
constexpr int kBigChars = 19;
constexpr std::uint64_t kBig = 10000000000000000000ULL;
constexpr std::uint64_t kBigInverse = static_cast<std::uint64_t>(~u128{0} / kBig);

// Work storage for the conversions, from the byte allocator (whose failure is
// the fatal "ALLOC_BYTES: Unable to allocate memory."), wiped when it goes
// out of scope. The allocator's blocks are aligned for any word type.
struct TextScratch {
    std::size_t len;
    unsigned char* bytes;
    explicit TextScratch(std::size_t n) : len(n), bytes(mpAllocBytes(n)) {}
    ~TextScratch() { mpFreeBytes(bytes, len); }
    TextScratch(const TextScratch&) = delete;
    TextScratch& operator=(const TextScratch&) = delete;
    std::uint64_t* words() const { return reinterpret_cast<std::uint64_t*>(bytes); }
};

std::uint64_t minU(std::uint64_t a, std::uint64_t b) {
    return a < b ? a : b;
}

// Number of decimal characters of v, at least 1.
int decimalChars(std::uint64_t v) {
    int k = 1;
    for (std::uint64_t p = 10; k < kBigChars && v >= p; p *= 10) ++k;
    return k;
}

// Writes the width decimal characters of v (leading zeros included) at
// out[pos..pos+width-1], only those below cap; returns pos + width.
std::uint64_t putChunk(char* out, std::uint64_t pos, std::uint64_t cap, std::uint64_t v,
                       int width) {
    for (int i = width; i-- > 0;) {
        std::uint64_t at = pos + static_cast<std::uint64_t>(i);
        if (at < cap) out[at] = kAlphabet[v % 10];
        v /= 10;
    }
    return pos + static_cast<std::uint64_t>(width);
}

// Hexadecimal text of d[0..t-1] (t >= 1, d[t-1] != 0): four bits per
// character from the top. Writes the first cap characters; returns the length.
std::uint64_t hexText(const digit* d, std::uint64_t t, char* out, std::uint64_t cap) {
    std::uint64_t topChars = static_cast<std::uint64_t>(32 - mpLeadingZeros(d[t - 1]) + 3) / 4;
    std::uint64_t len = 8 * (t - 1) + topChars;
    std::uint64_t w = minU(cap, len);
    for (std::uint64_t p = 0; p < w; ++p) {
        std::uint64_t nib = len - 1 - p;  // nibble index counted from the bottom
        out[p] = kAlphabet[(d[nib / 8] >> (4 * (nib % 8))) & 15];
    }
    return len;
}

// u = ⌊u/10^19⌋ over t 64-bit words, in place; returns u mod 10^19. Each step
// divides (r, u[i]) with r < 10^19 by multiplying with the precomputed
// reciprocal: Möller and Granlund, "Improved division by invariant integers"
// (2011), Algorithm 4, with its two corrections done without branches.
std::uint64_t divBig(std::uint64_t* u, std::uint64_t t) {
    std::uint64_t r = 0;
    for (std::uint64_t i = t; i-- > 0;) {
        std::uint64_t u0 = u[i];
        u128 p = u128{kBigInverse} * r + ((u128{r} << 64) | u0);
        std::uint64_t q = static_cast<std::uint64_t>(p >> 64) + 1;
        std::uint64_t rem = u0 - q * kBig;
        std::uint64_t low = static_cast<std::uint64_t>(p);
        std::uint64_t over = -static_cast<std::uint64_t>(rem > low);
        q += over;
        rem += over & kBig;
        std::uint64_t again = -static_cast<std::uint64_t>(rem >= kBig);
        q -= again;
        rem -= again & kBig;
        u[i] = q;
        r = rem;
    }
    return r;
}

// Decimal text of d[0..t-1] (t >= 1, d[t-1] != 0) by repeated short division
// by 10^19 of a scratch copy in 64-bit words, shortened as its top words
// become zero; the remainders are the base-10^19 digits of the value, least
// significant first. Writes the first cap characters; returns the length.
std::uint64_t decimalText(const digit* d, std::uint64_t t, char* out, std::uint64_t cap) {
    // 1. The digits as 64-bit words.
    std::uint64_t words = (t + 1) / 2;
    TextScratch work(words * sizeof(std::uint64_t));
    std::uint64_t* u = work.words();
    for (std::uint64_t i = 0; i < t; ++i) u[i / 2] |= std::uint64_t{d[i]} << (32 * (i % 2));

    // 2. Base-10^19 digits: 64·log₁₀2 / 19 = 1.0140… per word, so
    //    words + words/64 + 1 always suffice.
    TextScratch chunks((words + words / 64 + 1) * sizeof(std::uint64_t));
    std::uint64_t* c = chunks.words();
    std::uint64_t nc = 0;
    while (words > 0) {
        c[nc++] = divBig(u, words);
        while (words > 0 && u[words - 1] == 0) --words;
    }

    // 3. The top chunk without leading zeros, every lower one as 19 characters.
    int topChars = decimalChars(c[nc - 1]);
    std::uint64_t len = kBigChars * (nc - 1) + static_cast<std::uint64_t>(topChars);
    if (cap > 0) {
        std::uint64_t pos = putChunk(out, 0, cap, c[nc - 1], topChars);
        for (std::uint64_t i = nc - 1; i-- > 0 && pos < cap;)
            pos = putChunk(out, pos, cap, c[i], kBigChars);
    }
    return len;
}

// w[0..used-1] += v; returns the carry out of the top digit.
digit addDigit(digit* w, digit v, std::uint64_t used) {
    for (std::uint64_t i = 0; i < used && v != 0; ++i) {
        digit s = w[i] + v;
        v = s < v ? 1 : 0;
        w[i] = s;
    }
    return v;
}

// d (n digits, zero on entry) = the decimal characters of text[0..len-1]
// mod 2^(32n), Horner's rule in base 10^9: d = d·10^k + (next k characters).
// Only the `used` low digits can be non-zero, and `used` grows by at most one
// digit per step, so short values in long arrays cost only their own length.
void loadDecimalValue(digit* d, std::uint64_t n, const char* text, std::size_t len) {
    std::uint64_t used = 0;
    auto fold = [&](digit chunk, int k) {
        digit carry = used > 0 ? mpMulSmall(d, d, kPow10[k], used) : 0;
        if (carry != 0 && used < n) d[used++] = carry;
        carry = addDigit(d, chunk, used);
        if (carry != 0 && used < n) d[used++] = carry;
    };
    digit chunk = 0;
    int k = 0;
    for (std::size_t i = 0; i < len; ++i) {
        unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch < '0' || ch > '9') continue;
        chunk = chunk * 10 + static_cast<digit>(ch - '0');
        if (++k == kChunkChars) {
            fold(chunk, k);
            chunk = 0;
            k = 0;
        }
    }
    if (k > 0) fold(chunk, k);
}

// Value 0-15 of a hexadecimal character, -1 for any other character.
int hexValue(unsigned char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// ⌈L·log₂₅₆10⌉ for L >= 1: L·log₂₅₆10 is never a whole number, so this is
// ⌊L·log₂₅₆10⌋ + 1, taken with log₂₅₆10 as a 128-bit binary fraction. The
// truncation error stays below L·2^-128, far too small to move the floor for
// any text that fits in memory.
std::uint64_t decimalOctets(std::uint64_t len) {
    constexpr std::uint64_t kHi = 0x6a4d3c25e68dc57fULL;  // log₂₅₆10 · 2^128, high half
    constexpr std::uint64_t kLo = 0x2495fb7fa6d7eda6ULL;  // low half
    u128 sum = static_cast<u128>(len) * kHi + ((static_cast<u128>(len) * kLo) >> 64);
    return static_cast<std::uint64_t>(sum >> 64) + 1;
}

// Digits that received octets when m octets are loaded into n digits.
std::uint64_t filledDigits(std::uint64_t m, std::uint64_t n) {
    return minU(n, (m + 3) / 4);
}

}  // namespace

// 1. Radix 10 or 16; any other radix writes nothing and returns 0.
// 2. Pre-fill a given buffer with '0' and terminate it at out[size-1].
// 3. Zero is the text "0".
// 4. Otherwise form the text of the significant digits (hexText, decimalText),
//    writing its most significant size-1 characters.
// 5. Terminate right after the characters written; return the full length.
std::uint64_t mpToText(const digit* d, std::uint64_t n, char* out, std::uint64_t size,
                       std::uint32_t radix) {
    // 1.
    if (radix != 10 && radix != 16) return 0;

    // 2.
    char* dst = (out != nullptr && size > 0) ? out : nullptr;
    std::uint64_t cap = dst != nullptr ? size - 1 : 0;
    if (dst != nullptr) {
        std::memset(dst, '0', static_cast<std::size_t>(cap));
        dst[cap] = '\0';
    }

    // 3., 4.
    std::uint64_t t = n == 0 ? 0 : mpSigDigits(d, n);
    std::uint64_t len;
    if (t == 0) {
        len = 1;
        if (cap > 0) dst[0] = '0';
    } else if (radix == 16) {
        len = hexText(d, t, dst, cap);
    } else {
        len = decimalText(d, t, dst, cap);
    }

    // 5.
    if (dst != nullptr) dst[minU(cap, len)] = '\0';
    return len;
}

// 1. Clear d.
// 2. L = length of the text; an empty text gives 0.
// 3. d = the value of the decimal characters, every other character skipped,
//    cut to the low 32n bits.
// 4. Return min(n, ⌈m/4⌉) with m = ⌈L·log₂₅₆10⌉.
std::uint64_t mpLoadDecimal(digit* d, std::uint64_t n, const char* text) {
    // 1.
    mpClear(d, n);

    // 2.
    std::size_t len = text != nullptr ? std::strlen(text) : 0;
    if (len == 0) return 0;

    // 3.
    if (n > 0) loadDecimalValue(d, n, text, len);

    // 4.
    return filledDigits(decimalOctets(len), n);
}

// 1. Clear d.
// 2. L = length of the text; an empty text gives 0.
// 3. From the last character backwards, hexadecimal character k (counting
//    only those) fills bits 4k..4k+3, up to the top of d; every other
//    character, an 'x' of a "0x" prefix included, is skipped.
// 4. Return min(n, ⌈m/4⌉) with m = ⌈L/2⌉.
std::uint64_t mpLoadHex(digit* d, std::uint64_t n, const char* text) {
    // 1.
    mpClear(d, n);

    // 2.
    std::size_t len = text != nullptr ? std::strlen(text) : 0;
    if (len == 0) return 0;

    // 3.
    std::uint64_t nibbles = 8 * n;
    std::uint64_t k = 0;
    for (std::size_t i = len; i-- > 0 && k < nibbles;) {
        int v = hexValue(static_cast<unsigned char>(text[i]));
        if (v < 0) continue;
        d[k / 8] |= static_cast<digit>(v) << (4 * (k % 8));
        ++k;
    }

    // 4.
    std::uint64_t m = (static_cast<std::uint64_t>(len) + 1) / 2;
    return filledDigits(m, n);
}
