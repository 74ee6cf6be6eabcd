// The byte and complement operations behind the built-ins (range products,
// permutations, factorials and binomials are the number library's).
//
// Counts and positions arrive as machine integers (the dispatcher has
// already rejected those of 2^32 or more); a byte value arrives as a number
// and counts mod 256. A byte is numbered from the least significant end
// (byte 0 is bits 0-7), so byte n lives in digit n/4 at bit 8·(n mod 4).
//
// Only revbytes and fillbytes go through an octet buffer, which the
// interpreter owns and frees without wiping; it is the one allocation here
// that can fail with the interpreter's own fatal report. getbyte and setbyte
// touch a single byte and work on the digits directly.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "digits/fuzzhooks.h"
#include "interp/interp.h"

namespace {

// A byte buffer of n > 0 bytes; an allocation the machine cannot give (or a
// size no object can have) is the fatal "Out of memory".
unsigned char* allocOctets(std::uint64_t n) {
    FUZZ_CHARGE(n);  // fuzz build: the harness's work budget, a unit a byte
    if (n > static_cast<std::uint64_t>(PTRDIFF_MAX)) fatalError(messages.outOfMemory);
    return static_cast<unsigned char*>(
        checkedAlloc(static_cast<std::size_t>(n), messages.outOfMemory));
}

// b mod 256 of the whole number: 256 divides 2^32, so the low digit decides.
digit lowByte(const NUMR* b) {
    return b->ndig != 0 ? b->dig[0] & 0xFF : 0;
}

}  // namespace

// ---- Bytes ------------------------------------------------------------------

// w = the n low bytes of x in reversed order (zero bytes in front when x is
// shorter); for n of 0 or 1, w = x. w may be x.
// 1. Store x big-endian into n bytes. 2. Reverse them. 3. Load them into w.
void revBytes(NUMR* w, NUMR* x, std::uint64_t n) {
    if (n < 2) {
        nrCopy(w, x);
        return;
    }
    unsigned char* buf = allocOctets(n);
    nrStoreOctets(x, buf, n);
    std::reverse(buf, buf + n);
    nrLoadOctets(w, buf, n);
    std::free(buf);
}

// Byte n of w becomes b mod 256; w grows as needed and stays normalised.
void setByte(NUMR* w, std::uint64_t n, NUMR* b) {
    digit v = lowByte(b);
    std::uint64_t i = n / 4;
    unsigned shift = static_cast<unsigned>(8 * (n % 4));
    if (i >= w->ndig) {
        nr_resize(w, i + 1);
        w->ndig = i + 1;
    }
    w->dig[i] = (w->dig[i] & ~(digit{0xFF} << shift)) | (v << shift);
    w->ndig = mpSigDigits(w->dig, w->ndig);
}

// Byte n of x; every byte at or beyond x's byte length is 0.
std::uint32_t getByte(NUMR* x, std::uint64_t n) {
    std::uint64_t i = n / 4;
    if (i >= x->ndig) return 0;
    return (x->dig[i] >> (8 * (n % 4))) & 0xFF;
}

// w = the number of n bytes that all equal b mod 256; 0 for n = 0.
void fillBytes(NUMR* w, std::uint64_t n, NUMR* b) {
    if (n == 0) {
        nr_resize(w, 0);
        return;
    }
    unsigned char* buf = allocOctets(n);
    std::memset(buf, static_cast<int>(lowByte(b)), static_cast<std::size_t>(n));
    nrLoadOctets(w, buf, n);
    std::free(buf);
}

// ---- Complement -------------------------------------------------------------

// w = (2^n − 1) XOR (x mod 2^n), the rightmost n bits of x inverted; 0 for
// n = 0. w may be x.
// Word by word rather than bit by bit: the ⌈n/32⌉ digits of the result are
// the inverted digits of x (zero above x's length), the top one masked to
// its n mod 32 low bits. Each digit of x is read just before the same
// position of w is written, which makes the in-place call safe.
void complement(NUMR* w, NUMR* x, std::uint64_t n) {
    std::uint64_t len = n / 32 + (n % 32 != 0 ? 1 : 0);
    std::uint64_t xn = x->ndig;
    FUZZ_CHARGE(len);   // fuzz build: the harness's work budget
    nr_resize(w, len);  // x->dig is read only after this: w may be x
    const digit* xd = x->dig;
    digit* wd = w->dig;
    for (std::uint64_t i = 0; i < len; ++i) wd[i] = ~(i < xn ? xd[i] : digit{0});
    if (n % 32 != 0) wd[len - 1] &= (digit{1} << (n % 32)) - 1;
    w->ndig = mpSigDigits(wd, len);
}
