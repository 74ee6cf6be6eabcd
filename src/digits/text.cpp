// Decimal and hexadecimal text of digit arrays, out (mpToText) and in
// (mpLoadDecimal, mpLoadHex).
//
// Hexadecimal is a plain regrouping of bits, four to a character, and runs in
// linear time. Short decimal values take the chunk methods on 64-bit words
// of scratch: output peels 19 characters at a time off a copy by short
// division by 10^19 (the largest power of ten in a word); input folds 19
// characters at a time in with one multiply-add pass. Both are quadratic
// with a small constant.
//
// Long decimal values go divide and conquer through powers P_k = 10^(19·c_k),
// squared up once per call. Output takes c_k from the halving sequence of
// the value's c chunks (⌈c/2⌉, ⌈c/4⌉, ... 1), so that every division splits
// its text into halves, divides by the power and writes the remainder as
// exactly 19·c_k characters (leading zeros included) and the quotient above
// it. Input takes c_k = b·2^k (buildDoubling), b so that the text's c chunks
// halve down to leaves of at most b, splits the text at its low 19·c_k
// characters and forms high·P_k + low, the product in place; the leaves
// read 76 characters a pass through the schoolbook kernel. The work is then
// a few products and divisions of each size (mpMul, mpSqr, mpDivMod), so the
// conversions are as fast as those are. The longest outputs divide only
// once, at the root, and go down the same powers by products of fixed-point
// fractions instead (the scaled remainder tree below).
//
// The text layout is fixed: a given buffer is first filled with '0' up to
// out[size-2] and terminated at out[size-1]; then it receives the most
// significant characters, at most size-1 of them, and a terminator right
// after them. The loaders report min(n, ⌈m/4⌉) filled digits, where m is the
// number of octets that any text of that length could need: ⌈L·log₂₅₆10⌉
// for decimal, ⌈L/2⌉ for hexadecimal, L counting every character of the text.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "digits/digits.h"
#include "digits/fuzzhooks.h"
#include "digits/limb.h"
#include "digits/mulinternal.h"
#include "digits/tuning.h"

namespace {

constexpr char kAlphabet[] = "0123456789abcdef";

// Chunks of both directions: 10^19, the largest power of ten in 64 bits.
constexpr int kBigChars = 19;
constexpr std::uint64_t kBig = 10000000000000000000ULL;
constexpr std::uint64_t kPow10[kBigChars + 1] = {1ULL,
                                                 10ULL,
                                                 100ULL,
                                                 1000ULL,
                                                 10000ULL,
                                                 100000ULL,
                                                 1000000ULL,
                                                 10000000ULL,
                                                 100000000ULL,
                                                 1000000000ULL,
                                                 10000000000ULL,
                                                 100000000000ULL,
                                                 1000000000000ULL,
                                                 10000000000000ULL,
                                                 100000000000000ULL,
                                                 1000000000000000ULL,
                                                 10000000000000000ULL,
                                                 100000000000000000ULL,
                                                 1000000000000000000ULL,
                                                 kBig};

// 10^19 has its top bit set, so it is its own normalised divisor, and
// kBigInverse is its reciprocal ⌊(2^128 − 1)/10^19⌋ − 2^64.
constexpr std::uint64_t kBigInverse = 0xd83c94fb6d2ac34aULL;

// Work storage for the conversions, from the byte allocator (whose failure is
// the fatal "ALLOC_BYTES: Unable to allocate memory."), wiped when it goes
// out of scope. The allocator's blocks are aligned for any word type.
struct textScratch {
    std::size_t len;
    unsigned char* bytes;
    explicit textScratch(std::size_t n) : len(n), bytes(mpAllocBytes(n)) {}
    ~textScratch() { mpFreeBytes(bytes, len); }
    textScratch(const textScratch&) = delete;
    textScratch& operator=(const textScratch&) = delete;
    std::uint64_t* words() const { return reinterpret_cast<std::uint64_t*>(bytes); }
};

// Words of scratch for the chunk methods: short values on the stack, so that
// the display of a short value never reaches the allocator, longer ones from
// textScratch. Zero on construction, wiped when it goes out of scope.
struct wordScratch {
    static constexpr std::uint64_t kLocal = 40;
    std::uint64_t local[kLocal];
    std::uint64_t n;
    unsigned char* heap;
    explicit wordScratch(std::uint64_t words)
        : n(words), heap(words > kLocal ? mpAllocBytes(words * sizeof(std::uint64_t)) : nullptr) {
        if (heap == nullptr)
            std::memset(local, 0, static_cast<std::size_t>(words) * sizeof(std::uint64_t));
    }
    ~wordScratch() {
        if (heap != nullptr)
            mpFreeBytes(heap, n * sizeof(std::uint64_t));
        else
            mpWipe(local, static_cast<std::size_t>(n) * sizeof(std::uint64_t));
    }
    wordScratch(const wordScratch&) = delete;
    wordScratch& operator=(const wordScratch&) = delete;
    std::uint64_t* words() {
        return heap != nullptr ? reinterpret_cast<std::uint64_t*>(heap) : local;
    }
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

// The decimal characters "00" to "99", two for each value below 100.
constexpr auto kPairs = [] {
    std::array<char, 200> t{};
    for (int i = 0; i < 100; ++i) {
        t[2 * i] = static_cast<char>('0' + i / 10);
        t[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

// out[0..7] = the eight decimal characters of v < 10^8, leading zeros
// included, two at a time: v·⌈2^64/10^6⌉ is v/10^6 in 64.64 fixed point, its
// integer part the first pair, and each product of the fraction by 100 brings
// up the next pair. The rounding error stays below v·2^-64 < 10^-11 and grows
// to below 10^-5 by the last pair, short of the 10^-2 that would move it.
void putEight(char* out, std::uint64_t v) {
    constexpr std::uint64_t kScale = 18446744073710ULL;  // ⌈2^64/10^6⌉
    mpWide p = mpMulWide(v, kScale);
    std::memcpy(out, &kPairs[2 * p.hi], 2);
    for (int i = 2; i < 8; i += 2) {
        p = mpMulWide(p.lo, 100);
        std::memcpy(out + i, &kPairs[2 * p.hi], 2);
    }
}

// out[0..18] = the 19 decimal characters of v < 10^19, leading zeros
// included: three, then two independent runs of eight.
void putNineteen(char* out, std::uint64_t v) {
    constexpr std::uint64_t k16 = 10000000000000000ULL, k8 = 100000000ULL;
    std::uint64_t top = v / k16, rest = v - top * k16;
    std::uint64_t mid = rest / k8, low = rest - mid * k8;
    out[0] = static_cast<char>('0' + top / 100);
    std::memcpy(out + 1, &kPairs[2 * (top % 100)], 2);
    putEight(out + 3, mid);
    putEight(out + 11, low);
}

// Writes the low width (1..19) decimal characters of v (leading zeros
// included) at out[pos..pos+width-1], only those below cap; returns
// pos + width.
std::uint64_t putChunk(char* out, std::uint64_t pos, std::uint64_t cap, std::uint64_t v,
                       int width) {
    char all[kBigChars];
    putNineteen(all, v);
    std::uint64_t w = static_cast<std::uint64_t>(width);
    if (pos < cap)
        std::memcpy(out + pos, all + (kBigChars - width),
                    static_cast<std::size_t>(minU(w, cap - pos)));
    return pos + w;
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

// u = (r·2^64 + u)/10^19 for r < 10^19, returning the remainder, by
// multiplying with the precomputed reciprocal: Möller and Granlund,
// "Improved division by invariant integers" (2011), Algorithm 4, with its two
// corrections done without branches.
inline std::uint64_t divBigStep(std::uint64_t& u, std::uint64_t r) {
    std::uint64_t u0 = u;
    const mpWide p = mpMulWide(kBigInverse, r, u0);
    std::uint64_t q = p.hi + r + 1;
    std::uint64_t rem = u0 - q * kBig;
    std::uint64_t low = p.lo;
    std::uint64_t over = -static_cast<std::uint64_t>(rem > low);
    q += over;
    rem += over & kBig;
    std::uint64_t again = -static_cast<std::uint64_t>(rem >= kBig);
    q -= again;
    rem -= again & kBig;
    u = q;
    return rem;
}

// u = ⌊u/10^19⌋ over t 64-bit words, in place; returns u mod 10^19.
std::uint64_t divBig(std::uint64_t* u, std::uint64_t t) {
    std::uint64_t r = 0;
    for (std::uint64_t i = t; i-- > 0;) r = divBigStep(u[i], r);
    return r;
}

// divBig of u (t words) and v (s words) at once: the two chains of dependent
// steps are independent, so a loop that interleaves them runs them side by
// side. Returns the remainders in ru and rv.
void divBigTwo(std::uint64_t* u, std::uint64_t t, std::uint64_t* v, std::uint64_t s,
               std::uint64_t& ru, std::uint64_t& rv) {
    std::uint64_t a = 0, b = 0, both = t < s ? t : s;
    for (std::uint64_t j = 0; j < both; ++j) {
        a = divBigStep(u[t - 1 - j], a);
        b = divBigStep(v[s - 1 - j], b);
    }
    for (std::uint64_t i = t - both; i-- > 0;) a = divBigStep(u[i], a);
    for (std::uint64_t i = s - both; i-- > 0;) b = divBigStep(v[i], b);
    ru = a;
    rv = b;
}

// Base-10^19 digits of d[0..t-1] (t >= 1), least significant first, into c
// (chunkCapacity(t) words) by repeated short division by 10^19 of a scratch
// copy in 64-bit words, shortened as its top words become zero. Returns
// their number, at least 1.
std::uint64_t chunkCapacity(std::uint64_t t) {
    // 64·log₁₀2 / 19 = 1.0140… chunks per word, so words + words/64 + 1 suffice.
    std::uint64_t words = (t + 1) / 2;
    return words + words / 64 + 1;
}

// The significant 64-bit words of d[0..t-1] into u (zero on entry).
std::uint64_t loadWords(std::uint64_t* u, const digit* d, std::uint64_t t) {
    std::uint64_t words = (t + 1) / 2;
    for (std::uint64_t i = 0; i < t; ++i) u[i / 2] |= std::uint64_t{d[i]} << (32 * (i % 2));
    while (words > 0 && u[words - 1] == 0) --words;
    return words;
}

std::uint64_t decimalChunks(const digit* d, std::uint64_t t, std::uint64_t* c) {
    wordScratch work((t + 1) / 2);
    std::uint64_t* u = work.words();
    std::uint64_t words = loadWords(u, d, t), nc = 0;
    do {
        c[nc++] = divBig(u, words);
        while (words > 0 && u[words - 1] == 0) --words;
    } while (words > 0);
    return nc;
}

// decimalChunks of x (xn digits) into c and of y (yn digits) into e at once,
// by divBigTwo while both have words left; the counts go to nc and ne.
void decimalChunksTwo(const digit* x, std::uint64_t xn, std::uint64_t* c, std::uint64_t& nc,
                      const digit* y, std::uint64_t yn, std::uint64_t* e, std::uint64_t& ne) {
    wordScratch workX((xn + 1) / 2), workY((yn + 1) / 2);
    std::uint64_t *u = workX.words(), *v = workY.words();
    std::uint64_t t = loadWords(u, x, xn), s = loadWords(v, y, yn);
    nc = ne = 0;
    while (t > 0 && s > 0) {
        divBigTwo(u, t, v, s, c[nc], e[ne]);
        ++nc;
        ++ne;
        while (t > 0 && u[t - 1] == 0) --t;
        while (s > 0 && v[s - 1] == 0) --s;
    }
    for (; t > 0; ++nc) {
        c[nc] = divBig(u, t);
        while (t > 0 && u[t - 1] == 0) --t;
    }
    for (; s > 0; ++ne) {
        e[ne] = divBig(v, s);
        while (s > 0 && v[s - 1] == 0) --s;
    }
}

// Decimal text of d[0..t-1] (t >= 1, d[t-1] != 0) by its base-10^19 digits:
// the top chunk without leading zeros, every lower one as 19 characters.
// Writes the first cap characters; returns the length.
std::uint64_t decimalText(const digit* d, std::uint64_t t, char* out, std::uint64_t cap) {
    wordScratch chunks(chunkCapacity(t));
    std::uint64_t* c = chunks.words();
    std::uint64_t nc = decimalChunks(d, t, c);
    int topChars = decimalChars(c[nc - 1]);
    std::uint64_t len = kBigChars * (nc - 1) + static_cast<std::uint64_t>(topChars);
    if (cap > 0) {
        std::uint64_t pos = putChunk(out, 0, cap, c[nc - 1], topChars);
        for (std::uint64_t i = nc - 1; i-- > 0 && pos < cap;)
            pos = putChunk(out, pos, cap, c[i], kBigChars);
    }
    return len;
}

// u[0..used-1] = u·m + a over 64-bit words; returns the word carried out.
std::uint64_t mulAddWords(std::uint64_t* u, std::uint64_t m, std::uint64_t a, std::uint64_t used) {
    for (std::uint64_t i = 0; i < used; ++i) {
        const mpWide p = mpMulWide(u[i], m, a);
        u[i] = p.lo;
        a = p.hi;
    }
    return a;
}

// One word of mulAddTwoWords: x = low word of x·10^38 + (c0, c1), which
// receive the carry.
inline void mulAddTwoStep(std::uint64_t& x, std::uint64_t& c0, std::uint64_t& c1) {
    constexpr std::uint64_t kLow = 0x098a224000000000ULL, kHigh = 0x4b3b4ca85a86c47aULL;  // 10^38
    const mpWide p0 = mpMulWide(x, kLow, c0), p1 = mpMulWide(x, kHigh, c1);
    x = p0.lo;
    c0 = p1.lo + p0.hi;
    c1 = p1.hi + (c0 < p0.hi);
}

// u[0..used-1] = u·10^38 + a over 64-bit words, a < 2^128 in (a0, a1), which
// receive the two words carried out: two chunks a pass, with two independent
// products a word.
void mulAddTwoWords(std::uint64_t* u, std::uint64_t used, std::uint64_t& a0, std::uint64_t& a1) {
    std::uint64_t c0 = a0, c1 = a1;
    // The carry, below 10^38 + 2^64, fits in two words.
    for (std::uint64_t i = 0; i < used; ++i) mulAddTwoStep(u[i], c0, c1);
    a0 = c0;
    a1 = c1;
}

// Value of the eight decimal characters at p, the first the most
// significant, or kNotDigits when any of them is not one; SWAR over one
// 64-bit load: a byte is a decimal character when its high nibble and that
// of the byte plus 6 are both 3, and three multiply-shift steps join the
// values into pairs, fours and the eight (ten times the more significant
// half plus the other, then a hundred, then ten thousand times).
constexpr std::uint64_t kNotDigits = ~std::uint64_t{0};

// The value of the eight characters in v, loaded from memory, all decimal.
std::uint64_t eightValue(std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    v -= 0x3030303030303030ULL;
    v = (v * 2561) >> 8;                                             // 10·2^8 + 1
    v = ((v & 0x00FF00FF00FF00FFULL) * 6553601) >> 16;               // 100·2^16 + 1
    return ((v & 0x0000FFFF0000FFFFULL) * 42949672960001ULL) >> 32;  // 10^4·2^32 + 1
}

std::uint64_t eightChars(const char* p) {
    constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ULL;
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if (((v & kHigh) | (((v + 0x0606060606060606ULL) & kHigh) >> 4)) != 0x3333333333333333ULL)
        return kNotDigits;
    return eightValue(v);
}

// Value of the 19 decimal characters at p, or kNotDigits.
std::uint64_t nineteenChars(const char* p) {
    std::uint64_t a = eightChars(p), b = eightChars(p + 8);
    unsigned c0 = static_cast<unsigned char>(p[16]) - '0',
             c1 = static_cast<unsigned char>(p[17]) - '0',
             c2 = static_cast<unsigned char>(p[18]) - '0';
    if (a == kNotDigits || b == kNotDigits || c0 > 9 || c1 > 9 || c2 > 9) return kNotDigits;
    return (a * 100000000ULL + b) * 1000 + (c0 * 100 + c1 * 10 + c2);
}

// Value of the 19 characters at p, every one of them decimal.
std::uint64_t nineteenDigits(const char* p) {
    std::uint64_t a, b;
    std::memcpy(&a, p, sizeof a);
    std::memcpy(&b, p + 8, sizeof b);
    unsigned c0 = static_cast<unsigned char>(p[16]) - '0',
             c1 = static_cast<unsigned char>(p[17]) - '0',
             c2 = static_cast<unsigned char>(p[18]) - '0';
    return (eightValue(a) * 100000000ULL + eightValue(b)) * 1000 + (c0 * 100 + c1 * 10 + c2);
}

// d (n digits, zero on entry) = the decimal characters of text[0..len-1]
// mod 2^(32n), Horner's rule in base 10^19 over 64-bit words of scratch:
// u = u·10^k + (next k characters), one multiply-add pass per 19 characters.
// Only the `used` low words can be non-zero, and `used` grows by at most one
// word per step, so short values in long arrays cost only their own length.
// Short arrays work on the stack, so short literals never reach the allocator.
void loadDecimalValue(digit* d, std::uint64_t n, const char* text, std::size_t len) {
    constexpr std::uint64_t kLocalWords = 8;
    std::uint64_t local[kLocalWords] = {};
    std::uint64_t words = (n + 1) / 2;
    std::size_t heapBytes = words > kLocalWords ? words * sizeof(std::uint64_t) : 0;
    unsigned char* heap = heapBytes > 0 ? mpAllocBytes(heapBytes) : nullptr;
    std::uint64_t* u = heap != nullptr ? reinterpret_cast<std::uint64_t*>(heap) : local;
    std::uint64_t used = 0;
    auto fold = [&](std::uint64_t chunk, int k) {
        std::uint64_t carry = mulAddWords(u, kPow10[k], chunk, used);
        if (carry != 0 && used < words) u[used++] = carry;
    };
    std::uint64_t chunk = 0;
    int k = 0;
    for (std::size_t i = 0; i < len;) {
        // A run of 38 or 19 decimal characters at a chunk's start, the common
        // case, is read at once, the 38 folded in with one pass.
        if (k == 0 && len - i >= static_cast<std::size_t>(2 * kBigChars)) {
            std::uint64_t v = nineteenChars(text + i), w = nineteenChars(text + i + kBigChars);
            if (v != kNotDigits && w != kNotDigits) {
                const mpWide a = mpMulWide(v, kBig, w);
                std::uint64_t c0 = a.lo, c1 = a.hi;
                mulAddTwoWords(u, used, c0, c1);
                if ((c0 | c1) != 0 && used < words) u[used++] = c0;
                if (c1 != 0 && used < words) u[used++] = c1;
                i += 2 * kBigChars;
                continue;
            }
        }
        if (k == 0 && len - i >= static_cast<std::size_t>(kBigChars)) {
            std::uint64_t v = nineteenChars(text + i);
            if (v != kNotDigits) {
                fold(v, kBigChars);
                i += kBigChars;
                continue;
            }
        }
        unsigned char ch = static_cast<unsigned char>(text[i++]);
        if (ch < '0' || ch > '9') continue;
        chunk = chunk * 10 + static_cast<std::uint64_t>(ch - '0');
        if (++k == kBigChars) {
            fold(chunk, k);
            chunk = 0;
            k = 0;
        }
    }
    if (k > 0) fold(chunk, k);
    for (std::uint64_t i = 0; i < n; ++i) d[i] = static_cast<digit>(u[i / 2] >> (32 * (i % 2)));
    if (heap != nullptr)
        mpFreeBytes(heap, heapBytes);
    else
        mpWipe(local, static_cast<std::size_t>(words) * sizeof(std::uint64_t));
}

// Horner passes of the leaves: 76 characters each, u·10^76 by the schoolbook
// kernel on the eight digits of 10^76 (least significant first).
constexpr std::uint64_t kPassChunks = 4;
constexpr std::uint64_t kPassChars = kPassChunks * kBigChars;
constexpr std::uint64_t kPassDigits = 8;
constexpr digit kPassPower[kPassDigits] = {0x00000000u, 0x00000000u, 0x71951000u, 0x7775a5f1u,
                                           0xe8652979u, 0x0764b4abu, 0x119915b5u, 0x161bcca7u};

// x (xn digits) = the value of s[0..sn-1], decimal characters only, mod
// 2^(32·xn): Horner's rule 76 characters a pass, u = u·10^76 + (the next
// 76), each pass one schoolbook product of u by the eight digits of 10^76
// into a second array, which the carry-in then joins; the first sn mod 76
// characters are read on words as loadDecimalValue does. The products work
// on u's significant digits only, which grow by at most eight a pass.
void loadDigits(digit* x, std::uint64_t xn, const char* s, std::uint64_t sn) {
    if (xn == 0) return;
    std::uint64_t head = sn % kPassChars;
    if (head == sn) {
        loadDecimalValue(x, xn, s, static_cast<std::size_t>(head));
        return;
    }
    mpScratch other(xn + kPassDigits), first(xn + kPassDigits);
    digit* u = first.p;
    digit* w = other.p;
    // The head, below 10^76, fills at most eight digits.
    std::uint64_t un = minU(xn, kPassDigits);
    loadDecimalValue(u, un, s, static_cast<std::size_t>(head));
    un = mpSigDigits(u, un);
    for (const char* p = s + head; p < s + sn; p += kPassChars) {
        // The pass's 76 characters as four words, then eight digits.
        std::uint64_t v[kPassChunks] = {nineteenDigits(p)}, used = 1;
        for (std::uint64_t c = 1; c < kPassChunks; ++c) {
            std::uint64_t carry = mulAddWords(v, kBig, nineteenDigits(p + c * kBigChars), used);
            if (carry != 0) v[used++] = carry;
        }
        digit a[kPassDigits] = {};
        for (std::uint64_t i = 0; i < 2 * used; ++i)
            a[i] = static_cast<digit>(v[i / 2] >> (32 * (i % 2)));
        std::uint64_t wn = minU(un + kPassDigits, xn);
        if (un == 0)
            mpClear(w, kPassDigits);
        else if (un >= kPassDigits)
            mpMulBasecase(w, u, un, kPassPower, kPassDigits);
        else
            mpMulBasecase(w, kPassPower, kPassDigits, u, un);
        // u·10^76 + (the 76) < 10^76·(u + 1) <= 2^(32·(un + 8)): no carry leaves.
        std::uint64_t an = minU(kPassDigits, wn);
        mpAddInto(w, wn, a, an);
        un = mpSigDigits(w, wn);
        digit* t = u;
        u = w;
        w = t;
    }
    mpCopy(x, u, un);
    mpClear(x + un, xn - un);
}

// Value 0-15 of a hexadecimal character, -1 for any other character.
constexpr int hexValue(unsigned char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// hexValue of every byte, for the loader's loop.
constexpr auto kHexValues = [] {
    std::array<signed char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = static_cast<signed char>(hexValue(static_cast<unsigned char>(c)));
    return t;
}();

// ⌈L·log₂₅₆10⌉ for L >= 1: L·log₂₅₆10 is never a whole number, so this is
// ⌊L·log₂₅₆10⌋ + 1, taken with log₂₅₆10 as a 128-bit binary fraction. The
// truncation error stays below L·2^-128, far too small to move the floor for
// any text that fits in memory.
std::uint64_t decimalOctets(std::uint64_t len) {
    constexpr std::uint64_t kHi = 0x6a4d3c25e68dc57fULL;  // log₂₅₆10 · 2^128, high half
    constexpr std::uint64_t kLo = 0x2495fb7fa6d7eda6ULL;  // low half
    return mpMulWide(len, kHi, mpMulWide(len, kLo).hi).hi + 1;
}

// Digits that received octets when m octets are loaded into n digits.
std::uint64_t filledDigits(std::uint64_t m, std::uint64_t n) {
    return minU(n, (m + 3) / 4);
}

// ---- Divide and conquer -----------------------------------------------------

// Output: measured over the limb kernel of long division with a timing loop
// over random values of 16 to 4096 digits, mpToText with toDecimalDigits
// set from 12 to 384 and off (setTextTuning; best of seven runs), and checked
// against GMP with
//   build/bench/side/zolt_side --filter todec2/
// The recursion now wins from 48 digits (2.9 against 3.1 us), 1.6x at 128,
// 3.1x at 256, 6.3x at 1039, 10x at 4096, and leaves of 24 to 48 digits are
// best (32 digits at 256: 17.0 us against 39 at the old 256, 1039 digits:
// 139 against 282): so 32, which costs a fifth at exactly 32 digits. Before
// the limb kernel, Algorithm D on digits made the recursion pay off from 256.
// Measured again over the halving powers and the pair-wise character writes,
// 12 to 48 against 32 in alternating rounds on random values of 300 to 10^5
// decimal digits: 24 and 32 are level everywhere, 12 and 16 lose 1 to 25 per
// cent, 48 loses 0 to 17 (most at 10^3); `build/bench/zolt_calibrate
// --filter text.toDecimalDigits` has the recursion ahead from 64 digits,
// the least it tries. So 32 stays.
// Input, measured over the assembly products and the 19-character reads of
// the Horner pass, thresholds 500 to 8000 against 8000 in alternating rounds
// on random texts of 10^3 to 10^5 characters (and
// `build/bench/zolt_calibrate --filter text.loadDecimalChars`, which puts the
// crossing between 1000 and 2000): the recursion at 1000 to 1200 characters
// loses 1 to 15 per cent at 1000 to 1500, wins 19 to 24 per cent at 3000
// from 1200 to 2000, and 1000 to 2000 are level at 10^4 (0.70 to 0.73 of the
// time at 8000) and 10^5 (0.87 to 0.88): so 2000, leaves of 1216 characters.
// Measured again over the fused schoolbook kernel and the retuned Toom
// ladder, with the balanced splits and the leaves' 76-character passes:
// `build/bench/zolt_calibrate --filter text.loadDecimalChars` puts one split
// behind by 16 per cent at 2000 characters and ahead by 13 at 4000, and
// thresholds 1200, 2000, 3000 and 4000 (best of eight runs of a timing loop
// over mpLoadDecimal on random texts of 5000 to 10^5 characters) have 2000
// best or level everywhere (10^4: 40.0 us against 43.3, 44.2 and 44.5;
// 10^5: 1.26 ms against 1.34, 1.35 and 1.56): so 2000 stays, leaves of
// fewer than 2000 characters.
// It follows mpMul and is to be measured again when mpMul changes.
// Repeat with `build/bench/zolt_calibrate --filter text.` (make calibrate: all).
constexpr std::uint64_t kToDecimalDigits = 32;     // significant digits
constexpr std::uint64_t kLoadDecimalChars = 2000;  // decimal characters

// Scaled remainder tree, measured over the cyclic products and the
// division's Newton path (one process, division tree against the scaled
// tree in alternating rounds, median ratio of nine, random values):
// 10^5 characters 1.2 to 1.4 (the root's division alone costs about as much
// as the division tree's top levels, and below the transform sizes a full
// product of the fraction costs more than a schoolbook division), 1.5·10^5
// 0.97 to 1.08, 3·10^5 0.77 to 0.86, 10^6 0.65 to 0.76; `build/bench/
// zolt_calibrate --filter text.scaledDigits` has it behind by 8 per cent at
// 20000 digits and ahead by 10 at 25000 (12 at 32000, 30 at 64000): so
// 24000. Leaves of 300, 600 and 1200 characters are level within the noise
// (600 ahead by 2 to 5 per cent at 10^6 characters); cyclic products from
// 600 digits on beat full ones by 5 to 10 per cent at 10^6 characters,
// from 1500 to 30000 on lose part of that, and are level at 10^5.
constexpr std::uint64_t kScaledDigits = 24000;   // significant digits
constexpr std::uint64_t kScaledLeafChars = 600;  // decimal characters

constexpr std::uint64_t kScaledCyclicDigits = 600;  // cyclic product length

constexpr textTuning kDefaultTuning = {kToDecimalDigits, kLoadDecimalChars, kScaledDigits,
                                       kScaledLeafChars, kScaledCyclicDigits};
textTuning tuning = kDefaultTuning;

// Digits that hold any value of `chars` decimal characters: ⌈m/4⌉ for the
// m = ⌈chars·log₂₅₆10⌉ octets the loaders reserve.
std::uint64_t digitsForChars(std::uint64_t chars) {
    return (decimalOctets(chars) + 3) / 4;
}

// ⌊b·log₁₀2⌋ + 1 for b >= 1: the most decimal characters a value of b bits
// can need, and at most one more than it does need, since 2^(b-1) has
// ⌊(b-1)·log₁₀2⌋ + 1. log₁₀2 is taken as a 128-bit binary fraction, as in
// decimalOctets.
std::uint64_t charsForBits(std::uint64_t b) {
    constexpr std::uint64_t kHi = 0x4d104d427de7fbccULL;  // log₁₀2 · 2^128, high half
    constexpr std::uint64_t kLo = 0x47c4acd605be48bdULL;  // low half, rounded up
    return mpMulWide(b, kHi, mpMulWide(b, kLo).hi).hi + 1;
}

// The powers P_k = 10^(19·chunks[k]), k = 0 .. count-1, uncut: chunks[k]
// the halving sequence of the value's chunk count for the output
// (buildHalving), b·2^k for the input (buildDoubling). P_k is
// 2^(19·chunks[k])·5^(19·chunks[k]): nearly a third of its digits are low
// zeros, so each is kept as zeros[k] zero digits and the part above them,
// len[k] digits at at[k]. The products and divisions use only that part.
struct powerTable {
    static constexpr int kMax = 58;  // 19·2^57 characters is beyond any memory
    digit* base[kMax];
    std::uint64_t alloc[kMax];
    const digit* at[kMax];
    std::uint64_t zeros[kMax];
    std::uint64_t len[kMax];
    std::uint64_t chunks[kMax];
    int count = 0;

    powerTable() = default;
    powerTable(const powerTable&) = delete;
    powerTable& operator=(const powerTable&) = delete;
    ~powerTable() {
        for (int k = 0; k < count; ++k) mpRelease(base[k], alloc[k]);
    }
    std::uint64_t full(int k) const { return zeros[k] + len[k]; }

    // Takes a of `size` digits: its value cut to cap digits, low zeros split off.
    void push(digit* a, std::uint64_t size, std::uint64_t z, std::uint64_t cap, std::uint64_t c) {
        std::uint64_t sig = mpSigDigits(a, size), low = 0;
        while (low < sig && a[low] == 0) ++low;
        chunks[count] = c;
        base[count] = a;
        alloc[count] = size;
        at[count] = a + low;
        zeros[count] = z + low;
        std::uint64_t room = cap > zeros[count] ? cap - zeros[count] : 0;
        len[count] = sig - low < room ? sig - low : room;
        len[count] = mpSigDigits(at[count], len[count]);
        ++count;
    }

    void pushBig(std::uint64_t cap) {
        digit* p0 = mpAlloc(2);
        p0[0] = static_cast<digit>(kBig);
        p0[1] = static_cast<digit>(kBig >> 32);
        push(p0, 2, 0, cap, 1);
    }

    // The input's powers for a text of c chunks: P_0 = 10^(19·b) by binary
    // powering, then squares, chunks b·2^j up to b·2^J >= c/2, where
    // b = ⌈c/2^(J+1)⌉ for the least J that makes 19·b shorter than `leaf`
    // characters (or the largest with 2^(J+1) < c). A piece of at most
    // 2·b·2^j chunks then splits at b·2^j into a high part no longer than
    // the low one, down to leaves of at most b chunks, and no power needs
    // the division of buildHalving.
    // Stops at the first power with `enough` low zero digits: the larger
    // ones would only form products above the input's cut.
    void buildDoubling(std::uint64_t c, std::uint64_t leaf, std::uint64_t enough) {
        int top = 0;
        auto bottom = [c](int j) { return (c + (std::uint64_t{1} << (j + 1)) - 1) >> (j + 1); };
        while (top < kMax - 1 && (std::uint64_t{1} << (top + 2)) < c &&
               kBigChars * bottom(top) >= leaf)
            ++top;
        std::uint64_t b = bottom(top);
        // 10^(19·b) < 2^(64·b): 2b digits, and room for the square's 4·(b/2 + 1).
        std::uint64_t room = 2 * b + 4;
        mpScratch r(room), t(room);
        digit* cur = r.p;
        digit* next = t.p;
        cur[0] = 1;
        std::uint64_t cn = 1;
        for (int bit = 63 - __builtin_clzll(b); bit >= 0; --bit) {
            mpSqr(next, cur, cn);
            cn = mpSigDigits(next, 2 * cn);
            std::swap(cur, next);
            if ((b >> bit) & 1)
                for (digit m : {1000000000u, 1000000000u, 10u}) {  // 10^19
                    digit carry = mpMulSmall(cur, cur, m, cn);
                    if (carry != 0) cur[cn++] = carry;
                }
        }
        digit* p0 = mpAlloc(cn);
        mpCopy(p0, cur, cn);
        push(p0, cn, 0, ~std::uint64_t{0}, b);
        for (int j = 0; j < top && count < kMax && zeros[count - 1] < enough; ++j) {
            int k = count - 1;
            mpScratch sq(2 * len[k]);  // owned until pushed: mpSqr may be interrupted
            mpSqr(sq, at[k], len[k]);
            push(sq.take(), 2 * len[k], 2 * zeros[k], ~std::uint64_t{0}, 2 * chunks[k]);
        }
    }

    // The powers of the halving sequence of c chunks, uncut: c_1 = ⌈c/2⌉,
    // c_(i+1) = ⌈c_i/2⌉ down to 1, ascending. Each is the square of the one
    // below it (c_i = 2c_(i+1)) or that square over 10^19 (c_i = 2c_(i+1) - 1):
    // an exact division, by 5^13 and 5^6 with mpDivSmall, and the 2^19 taken
    // from the low zeros as a shift by 13 bits and one zero digit less (every
    // power from 10^38 on has a zero digit).
    void buildHalving(std::uint64_t c) {
        std::uint64_t seq[kMax];
        int m = 0;
        for (std::uint64_t e = (c + 1) / 2; e > 1 && m < kMax; e = (e + 1) / 2) seq[m++] = e;
        pushBig(~std::uint64_t{0});
        while (m-- > 0 && count < kMax) {
            int k = count - 1;
            std::uint64_t n2 = 2 * len[k];
            mpScratch sq(n2 + 1);  // owned until pushed: mpSqr may be interrupted
            mpSqr(sq, at[k], len[k]);
            std::uint64_t z = 2 * zeros[k];
            if (seq[m] != 2 * chunks[k]) {
                mpDivSmall(sq, sq, 1220703125u, n2);  // 5^13
                mpDivSmall(sq, sq, 15625u, n2);       // 5^6
                sq.p[n2] = mpShl(sq, sq, 13, n2);
                --z;
            }
            push(sq.take(), n2 + 1, z, ~std::uint64_t{0}, seq[m]);
        }
    }
};

// out[0..width-1] = the decimal characters of x (xn digits, x < 10^width),
// leading zeros included, from the base-10^19 digits.
void putChunksPadded(const std::uint64_t* c, std::uint64_t nc, char* out, std::uint64_t width) {
    std::uint64_t pos = width;
    for (std::uint64_t i = 0; i < nc && pos >= kBigChars; ++i) {
        pos -= kBigChars;
        putNineteen(out + pos, c[i]);
    }
    if (pos > 0 && pos < kBigChars && width / kBigChars < nc) {
        // The top chunk only partly: x < 10^width leaves its top characters zero.
        putChunk(out, 0, pos, c[width / kBigChars], static_cast<int>(pos));
        pos = 0;
    }
    std::memset(out, '0', static_cast<std::size_t>(pos));
}

void writeChunksPadded(const digit* x, std::uint64_t xn, char* out, std::uint64_t width) {
    wordScratch chunks(xn > 0 ? chunkCapacity(xn) : 0);
    std::uint64_t* c = chunks.words();
    putChunksPadded(c, xn > 0 ? decimalChunks(x, xn, c) : 0, out, width);
}

// writeChunksPadded of two values at once (decimalChunksTwo).
void writeChunksPaddedTwo(const digit* x, std::uint64_t xn, char* out, std::uint64_t width,
                          const digit* y, std::uint64_t yn, char* outY, std::uint64_t widthY) {
    wordScratch chunksX(chunkCapacity(xn)), chunksY(chunkCapacity(yn));
    std::uint64_t *c = chunksX.words(), *e = chunksY.words(), nc, ne;
    decimalChunksTwo(x, xn, c, nc, y, yn, e, ne);
    putChunksPadded(c, nc, out, width);
    putChunksPadded(e, ne, outY, widthY);
}

// out[0..width-1] = the decimal characters of x (xn digits, x < 10^width),
// leading zeros included: x = q·P_k + r with P_k about the square root of x,
// r written as the low 19·2^k characters, q as the ones above. With
// P_k = P'·B^z (B = 2^32) and x = xh·B^z + xl, q = ⌊xh/P'⌋ and
// r = (xh mod P')·B^z + xl, so the division sees only the part P'.
void writeDecimalPadded(const powerTable& pt, const digit* x, std::uint64_t xn, char* out,
                        std::uint64_t width) {
    xn = mpSigDigits(x, xn);
    int k = pt.count - 1;
    // The largest power narrower than the text and no longer than x: about
    // its square root, since the widths halve down the table.
    if (xn >= tuning.toDecimalDigits)
        while (k >= 0 && (kBigChars * pt.chunks[k] >= width || pt.full(k) > xn)) --k;
    if (xn < tuning.toDecimalDigits || k < 0) {
        writeChunksPadded(x, xn, out, width);
        return;
    }
    mpCheckInterrupt();
    std::uint64_t z = pt.zeros[k], hn = xn - z;
    std::uint64_t lowChars = kBigChars * pt.chunks[k];
    mpScratch q(hn), r(xn);
    mpCopy(r, x, z);
    mpDivMod(q, r.p + z, x + z, hn, pt.at[k], pt.len[k]);
    std::uint64_t rn = mpSigDigits(r, z + pt.len[k]), qn = mpSigDigits(q, hn - pt.len[k] + 1);
    if (rn > 0 && qn > 0 && rn < tuning.toDecimalDigits && qn < tuning.toDecimalDigits) {
        // Two leaves: their chunks side by side.
        writeChunksPaddedTwo(r, rn, out + (width - lowChars), lowChars, q, qn, out,
                             width - lowChars);
        return;
    }
    writeDecimalPadded(pt, r, rn, out + (width - lowChars), lowChars);
    writeDecimalPadded(pt, q, qn, out, width - lowChars);
}

// 1 if x (t digits) >= 10^e, for e >= 1: ⌊x/2^e⌋ >= 5^e, with 5^e by
// left-to-right binary powering.
bool atLeastPow10(const digit* x, std::uint64_t t, std::uint64_t e) {
    mpScratch y(t);
    mpShr(y, x, e, t);
    std::uint64_t yn = mpSigDigits(y, t);
    // 5^e < 2^(2.33·e): its digits, with room for the square of a half.
    std::uint64_t room = 2 * (e * 7 / 96 + 2);
    mpScratch a(room), b(room);
    digit* cur = a.p;
    digit* next = b.p;
    cur[0] = 1;
    std::uint64_t cn = 1;
    for (int bit = 63 - __builtin_clzll(e); bit >= 0; --bit) {
        mpSqr(next, cur, cn);
        cn = mpSigDigits(next, 2 * cn);
        digit* swap = cur;
        cur = next;
        next = swap;
        if ((e >> bit) & 1) {
            digit carry = mpMulSmall(cur, cur, 5, cn);
            if (carry != 0) cur[cn++] = carry;
        }
        if (cn > yn) return false;
    }
    return yn > cn || mpCmp(y, cur, cn) >= 0;
}

// ---- Scaled remainder tree --------------------------------------------------
//
// Long values are written from a fixed-point fraction instead of by division
// at every level (Bernstein's scaled remainder tree; Brent and Zimmermann,
// "Modern Computer Arithmetic", §1.7, fixed-point radix conversion). One
// division forms F/B^p ≈ x/10^W at the root; a node of w characters holding
// the fraction f splits below its top h: the fractional part of f·10^h is
// the fraction of the w - h characters below, and f itself, cut to the
// shorter precision, stays the fraction of the top h. A leaf reads its
// characters off the top of f·10^19, 10^19 at a time.
//
// Exactness. Every fraction is cut, never rounded up, and is read modulo 1:
// f stands for T = (x mod 10^(o+w))/10^(o+w), o the characters below the
// node, and |f - T| mod 1 stays below 2^-48 of the node's last place
// (B^-p·10^w <= B^-kGuardDigits per cut, a cut per level and per 19 leaf
// characters). A leaf's ⌊f·10^w⌋ is then its characters v exactly unless the
// fraction left over, R, lies within 2^-40 of 0 or 1: only there can the
// error have crossed a whole number. For such a leaf the characters below
// it decide, once they are final: T·10^w = v + ρ with ρ the value of the
// text below as a fraction, so R near 0 with ρ near 1 (the text below
// starts with 9s) means v = ⌊f·10^w⌋ - 1, R near 1 with ρ near 0 (it starts
// with 0s, or there is none) means v = ⌊f·10^w⌋ + 1, and otherwise ⌊f·10^w⌋
// is right. The leaves so marked, rare but for values such as 10^k and runs
// of nines or zeros, are corrected from the lowest up after the tree.

constexpr std::uint64_t kGuardDigits = 2;

// Fraction digits for the nodes of at most `chars` characters.
std::uint64_t scaledPrecision(std::uint64_t chars) {
    return digitsForChars(chars) + kGuardDigits;
}

// A leaf whose fraction left over lies near 0 (up 0) or 1 (up 1): its
// characters at at[0..len-1].
struct scaledMark {
    char* at;
    std::uint64_t len;
    int up;
};

// The tree's shared state: the end of the whole text, the marked leaves and,
// for each power, its transform for the cyclic products of one length.
struct scaledText {
    char* end;
    std::vector<scaledMark> marks;
    std::unique_ptr<mpCyclicFactor> factor[powerTable::kMax];
};

// f (words u[lo..pw-1] as a fraction of 2^(64·(pw-lo))) to its `width`
// characters; writes those from `skip` on at out[0 ..] (the ones before
// are known zeros) and marks the leaf when its fraction left over is near
// 0 or 1. Each step multiplies the fraction by 10^k; the word carried out
// holds the next k characters. After a step the precision is cut to one
// word more than the characters left need.
void scaledLeafWords(scaledText& st, std::uint64_t* u, std::uint64_t pw, std::uint64_t width,
                     std::uint64_t skip, char* out) {
    std::uint64_t lo = 0, pos = 0;
    int k = static_cast<int>(width % kBigChars);
    if (k == 0) k = kBigChars;
    while (pos < width) {
        std::uint64_t chunk = mulAddWords(u + lo, kPow10[k], 0, pw - lo);
        std::uint64_t end = pos + static_cast<std::uint64_t>(k);
        if (end > skip) {
            if (pos >= skip && k == kBigChars) {
                putNineteen(out + (pos - skip), chunk);
            } else {
                char all[kBigChars];
                putNineteen(all, chunk);
                std::uint64_t from = pos >= skip ? 0 : skip - pos;
                std::memcpy(out + (pos + from - skip),
                            all + (kBigChars - k) + static_cast<int>(from),
                            static_cast<std::size_t>(end - pos - from));
            }
        }
        pos = end;
        k = kBigChars;
        // 64·words >= 3.33·(characters left) + 64: a cut costs below 2^-64.
        std::uint64_t need = (width - pos) * 53 / 1000 + 2;
        if (pw - lo > need) lo = pw - need;
    }
    constexpr std::uint64_t kNear = std::uint64_t{1} << 24;  // 2^-40 of the last place
    std::uint64_t rest = u[pw - 1];
    if (rest < kNear || rest >= ~std::uint64_t{0} - kNear)
        st.marks.push_back({out, width - skip, rest < kNear ? 0 : 1});
}

// scaledLeafWords of the fraction F/B^p held in digits.
void scaledLeaf(scaledText& st, const digit* F, std::uint64_t p, std::uint64_t width,
                std::uint64_t skip, char* out) {
    // An odd p gets one low zero digit: F·B / B^(p+1) is the same fraction.
    std::uint64_t odd = p % 2, pw = (p + odd) / 2;
    wordScratch work(pw);
    std::uint64_t* u = work.words();
    for (std::uint64_t i = 0; i < p; ++i)
        u[(i + odd) / 2] |= std::uint64_t{F[i]} << (32 * ((i + odd) % 2));
    scaledLeafWords(st, u, pw, width, skip, out);
}

// One node of the tree: F/B^p (F of p digits) the fraction of a node of
// `width` characters, written from `skip` on at out. Splits below its top
// h = 19·c_i characters, P_i = 10^h (i <= top) the largest power narrower
// than the node; the w - h characters below are no more than h, since the
// widths halve.
void scaledNode(scaledText& st, const powerTable& pt, const digit* F, std::uint64_t p,
                std::uint64_t width, std::uint64_t skip, int top, char* out) {
    int i = top;
    while (i >= 0 && kBigChars * pt.chunks[i] >= width) --i;
    if (i < 0 || width <= tuning.scaledLeafChars) {
        scaledLeaf(st, F, p, width, skip, out);
        return;
    }
    mpCheckInterrupt();
    std::uint64_t hw = kBigChars * pt.chunks[i], lw = width - hw;
    std::uint64_t ps = scaledPrecision(hw);
    std::uint64_t z = pt.zeros[i], pl = pt.len[i];
    // Low part: digits [p - ps, p) of F·P_i = F·P'·B^z, that is digits
    // [off, off + ps) of T = F·P', off = p - z - ps.
    mpScratch low(ps);
    std::int64_t off =
        static_cast<std::int64_t>(p) - static_cast<std::int64_t>(z) - static_cast<std::int64_t>(ps);
    // Only those digits are needed: a cyclic product T mod (B^N - 1) with
    // N >= p - z and N > z + pl + ps adds to them, modulo B^(p-z), nothing but
    // T's part above B^N, below B^(p+pl-N) <= B^off: at most one unit in the
    // window's last place. The power's transform serves every node of its
    // level.
    std::uint64_t n = p - z > z + pl + ps ? p - z : z + pl + ps + 1;
    if (off >= 0 && n >= tuning.scaledCyclicDigits) {
        n = mpCyclicDigits(n);
        std::unique_ptr<mpCyclicFactor>& f = st.factor[i];
        if (!f || f->wn != n) {
            f.reset();
            f = std::make_unique<mpCyclicFactor>(n, pt.at[i], pl);
        }
        mpScratch prod(n);
        mpMulCyclicBy(prod, *f, F, p);
        mpCopy(low, prod.p + off, ps);
        if (i == pt.count - 1) f.reset();  // the root's level: one node
    } else {
        mpScratch prod(p + pl);
        mpMulUnbalanced(prod, F, p, pt.at[i], pl);
        // Below prod's start the window's digits are zero.
        if (off >= 0) {
            mpCopy(low, prod.p + off, ps);
        } else {
            std::uint64_t gap = static_cast<std::uint64_t>(-off);
            mpCopy(low.p + gap, prod, ps - gap);
        }
    }
    // Top part: F cut to ps digits, or widened by low zeros.
    mpScratch high(ps);
    if (p > ps)
        mpCopy(high, F + (p - ps), ps);
    else
        mpCopy(high.p + (ps - p), F, p);
    if (skip < hw) {
        scaledNode(st, pt, low, ps, lw, 0, i - 1, out + (hw - skip));
        scaledNode(st, pt, high, ps, hw, skip, i - 1, out);
    } else {
        scaledNode(st, pt, low, ps, lw, skip - hw, i - 1, out);
    }
}

// s[0..len-1] as a decimal number plus one (up) or minus one, modulo
// 10^len.
void stepDecimal(char* s, std::uint64_t len, int up) {
    const char wrap = up ? '9' : '0';
    for (std::uint64_t i = len; i-- > 0;) {
        if (s[i] != wrap) {
            s[i] = static_cast<char>(s[i] + (up ? 1 : -1));
            return;
        }
        s[i] = up ? '0' : '9';
    }
}

// The marked leaves corrected from the lowest up, each by the first
// character of the (final) text below it.
void correctMarks(scaledText& st) {
    std::sort(st.marks.begin(), st.marks.end(),
              [](const scaledMark& a, const scaledMark& b) { return a.at > b.at; });
    for (const scaledMark& m : st.marks) {
        char* below = m.at + m.len;
        bool nines = below < st.end && *below >= '5';
        if (m.up == 0 && nines) stepDecimal(m.at, m.len, 0);
        if (m.up == 1 && !nines) stepDecimal(m.at, m.len, 1);
    }
}

// out[0..width-1] = the decimal characters of x (xn digits, x < 10^width,
// width > 19·c_1) by the scaled remainder tree over pt's halving powers:
// the root's fraction is x/10^W, W = 2·19·c_1 (P_root = P_top², taken as
// its part P'² above 2z zero digits), F = ⌊x·B^p/P_root⌋ by one quotient-only division,
// and the W - width characters above the text are known zeros.
void writeDecimalScaled(const powerTable& pt, const digit* x, std::uint64_t xn, char* out,
                        std::uint64_t width) {
    int top = pt.count - 1;
    std::uint64_t w = 2 * kBigChars * pt.chunks[top];
    std::uint64_t p = scaledPrecision(w);
    std::uint64_t z = 2 * pt.zeros[top], vl = 2 * pt.len[top];
    mpScratch root(vl);
    mpSqr(root, pt.at[top], pt.len[top]);
    vl = mpSigDigits(root, vl);
    // u = x·B^(p - z): p exceeds the zeros of 10^W (W·log_B 10 > W/32).
    std::uint64_t ul = xn + p - z;
    mpScratch q(ul);
    {
        mpScratch u(ul);
        mpCopy(u.p + (p - z), x, xn);
        mpDivQuot(q, u, ul, root, vl);
    }
    scaledText st{out + width, {}, {}};
    scaledNode(st, pt, q, p, w, w - width, top, out);
    correctMarks(st);
}

// Decimal text of d[0..t-1] (t >= 1, d[t-1] != 0) by divide and conquer.
// The length is ub = ⌊bits·log₁₀2⌋ + 1 or one less; measuring alone settles
// which with one comparison against 10^(ub-1). Writing forms all ub
// characters, leading zero included, in out when it has room for them, else
// in scratch, and keeps the first cap significant ones. Returns the length.
std::uint64_t decimalTextRecursive(const digit* d, std::uint64_t t, char* out, std::uint64_t cap) {
    std::uint64_t ub = charsForBits(mpBitLen(d, t));
    if (ub == 1) return decimalText(d, t, out, cap);
    if (cap == 0) return atLeastPow10(d, t, ub - 1) ? ub : ub - 1;

    powerTable pt;
    pt.buildHalving((ub + kBigChars - 1) / kBigChars);
    // A buffer with room for all ub characters (mpTextBound's) takes them
    // directly, and the text moves down over its one leading zero if any.
    const bool direct = cap >= ub;
    textScratch text(direct ? 1 : ub);
    char* s = direct ? out : reinterpret_cast<char*>(text.bytes);
    if (t >= tuning.scaledDigits)
        writeDecimalScaled(pt, d, t, s, ub);
    else
        writeDecimalPadded(pt, d, t, s, ub);
    std::uint64_t lead = 0;
    while (lead + 1 < ub && s[lead] == '0') ++lead;
    std::uint64_t len = ub - lead;
    std::memmove(out, s + lead, static_cast<std::size_t>(minU(cap, len)));
    return len;
}

// w (wn digits, wn = min(digitsForChars(chars), cap)) = the value of the
// decimal characters s[0..chars-1] mod 2^(32·wn): high·P_k + low with the
// low 19·c_k characters, c_k the largest of the halving powers with
// 19·c_k < chars, so that high has at most c_k chunks too and both halves
// split by the same powers. With P_k = P'·B^z the product high·P' lands in
// place, z digits up, over the part of low above those z digits, which is
// set aside first and added back.
void loadDecimalRecursive(const powerTable& pt, const char* s, std::uint64_t chars, digit* w,
                          std::uint64_t wn, std::uint64_t cap) {
    int k = pt.count - 1;
    while (k >= 0 && kBigChars * pt.chunks[k] >= chars) --k;
    if (chars < tuning.loadDecimalChars || k < 0) {
        loadDigits(w, wn, s, chars);
        return;
    }
    std::uint64_t lowChars = kBigChars * pt.chunks[k];
    std::uint64_t highChars = chars - lowChars;
    std::uint64_t ln = minU(minU(digitsForChars(lowChars), cap), wn);
    std::uint64_t z = pt.zeros[k], pl = pt.len[k];
    loadDecimalRecursive(pt, s + highChars, lowChars, w, ln, cap);
    mpClear(w + ln, wn - ln);
    if (z >= wn || pl == 0) return;  // high·P_k vanishes mod 2^(32·wn)
    std::uint64_t hn = minU(digitsForChars(highChars), cap);
    mpScratch high(hn);
    loadDecimalRecursive(pt, s, highChars, high, hn, cap);
    std::uint64_t hs = mpSigDigits(high, hn);
    if (hs == 0) return;
    // No carry leaves the product's digits: low < P_k, so the sum is below
    // (high + 1)·P_k <= 2^(32·(z + hs + pl)); above wn it is cut anyway.
    if (z + hs + pl <= wn) {
        // z < ln: low is at least P_k/10^19 wide.
        mpScratch top(ln - z);
        mpCopy(top, w + z, ln - z);
        mpMulUnbalanced(w + z, high, hs, pt.at[k], pl);
        mpAddInto(w + z, wn - z, top, ln - z);
    } else {
        mpScratch prod(hs + pl);
        mpMulUnbalanced(prod, high, hs, pt.at[k], pl);
        mpAdd(w + z, w + z, prod, minU(wn - z, hs + pl));
    }
}

// d (n digits, zero on entry) = the value of the decimal characters of
// text[0..len-1] (digits of them, every other character skipped) mod
// 2^(32n), by divide and conquer. The characters are gathered first when
// the text holds any others.
void loadDecimalLong(digit* d, std::uint64_t n, const char* text, std::size_t len,
                     std::uint64_t chars) {
    textScratch gathered(chars == len ? 1 : chars);
    const char* s = text;
    if (chars != len) {
        char* g = reinterpret_cast<char*>(gathered.bytes);
        for (std::size_t i = 0, j = 0; i < len; ++i)
            if (text[i] >= '0' && text[i] <= '9') g[j++] = text[i];
        s = g;
    }
    powerTable pt;
    pt.buildDoubling((chars + kBigChars - 1) / kBigChars, tuning.loadDecimalChars, n);
    loadDecimalRecursive(pt, s, chars, d, minU(digitsForChars(chars), n), n);
}

}  // namespace

// 1. Radix 10 or 16; any other radix writes nothing and returns 0.
// 2. Pre-fill a given buffer with '0' and terminate it at out[size-1].
// 3. Zero is the text "0".
// 4. Otherwise form the text of the significant digits (hexText; decimalText,
//    or decimalTextRecursive for long values), writing its most significant
//    size-1 characters.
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
    // Fuzz build: the harness's work budget; decimal costs a few products.
    // Hexadecimal is linear and left to its callers, so that a save, which
    // converts with its file open, never ends in the middle.
    if (radix == 10) FUZZ_CHARGE(4 * t * (t < 512 ? t : 512));
    std::uint64_t len;
    if (t == 0) {
        len = 1;
        if (cap > 0) dst[0] = '0';
    } else if (radix == 16) {
        len = hexText(d, t, dst, cap);
    } else if (t >= tuning.toDecimalDigits) {
        len = decimalTextRecursive(d, t, dst, cap);
    } else {
        len = decimalText(d, t, dst, cap);
    }

    // 5.
    if (dst != nullptr) dst[minU(cap, len)] = '\0';
    return len;
}

std::uint64_t mpTextBound(const digit* d, std::uint64_t n, std::uint32_t radix) {
    if (radix != 10 && radix != 16) return 0;
    std::uint64_t bits = n == 0 ? 0 : mpBitLen(d, n);
    if (bits == 0) return 1;
    return radix == 16 ? (bits + 3) / 4 : charsForBits(bits);
}

// 1. Clear d.
// 2. L = length of the text; an empty text gives 0.
// 3. d = the value of the decimal characters, every other character skipped,
//    cut to the low 32n bits (loadDecimalValue; loadDecimalLong for long
//    texts).
// 4. Return min(n, ⌈m/4⌉) with m = ⌈L·log₂₅₆10⌉.
std::uint64_t mpLoadDecimal(digit* d, std::uint64_t n, const char* text) {
    // 1.
    mpClear(d, n);

    // 2.
    std::size_t len = text != nullptr ? std::strlen(text) : 0;
    if (len == 0) return 0;

    // 3.
    if (n > 0) {
        // Counted in blocks of 2^20 on a 32-bit count, which vectorises wider.
        std::uint64_t chars = 0;
        for (std::size_t i = 0; i < len;) {
            std::size_t end = i + static_cast<std::size_t>(minU(len - i, std::uint64_t{1} << 20));
            std::uint32_t block = 0;
            for (; i < end; ++i) block += static_cast<unsigned char>(text[i] - '0') < 10;
            chars += block;
        }
        if (chars >= tuning.loadDecimalChars)
            loadDecimalLong(d, n, text, len, chars);
        else
            loadDecimalValue(d, n, text, len);
    }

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

    // 3. Eight characters make a digit, gathered in a register; a run of
    // eight hexadecimal characters, the common case, makes one at once.
    std::uint64_t w = 0;
    digit acc = 0;
    unsigned shift = 0;
    std::size_t i = len;
    while (i >= 8 && w < n) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(text) + i - 8;
        int all = 0;
        digit group = 0;
        for (int j = 0; j < 8; ++j) {
            const int v = kHexValues[p[j]];
            all |= v;
            group = (group << 4) | static_cast<digit>(v & 15);
        }
        if (all < 0) break;  // a character to skip: the loop below goes on from here
        d[w++] = group;
        i -= 8;
    }
    while (i-- > 0 && w < n) {
        const int v = kHexValues[static_cast<unsigned char>(text[i])];
        if (v < 0) continue;
        acc |= static_cast<digit>(v) << shift;
        shift += 4;
        if (shift == 32) {
            d[w++] = acc;
            acc = 0;
            shift = 0;
        }
    }
    if (shift != 0) d[w] = acc;

    // 4.
    std::uint64_t m = (static_cast<std::uint64_t>(len) + 1) / 2;
    return filledDigits(m, n);
}

textTuning currentTextTuning() {
    return tuning;
}

void setTextTuning(const textTuning& t) {
    tuning = t;
}

textTuning defaultTextTuning() {
    return kDefaultTuning;
}
