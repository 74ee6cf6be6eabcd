// The NUMR object: creation, exact-size growth, release, loading from octets
// and hexadecimal text, and the length-aware predicates and comparisons.
//
// ndig may count leading zero digits, so every reader that depends on the
// length (bit length, equality, order) first reduces it to the significant
// length. Storage grows to exactly the size asked for and never shrinks; every
// array is wiped before it is freed.
#include "numbers/numr.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "digits/fuzzhooks.h"

namespace {

// Largest digit count whose byte size is still a valid object size; anything
// above it cannot be allocated and is treated like a failed allocation.
constexpr std::uint64_t kMaxDigits = PTRDIFF_MAX / sizeof(digit);

// Replaces b's storage by an array of exactly n digits (n > maxdig). Only the
// first maxdig digits are copied; the caller zero-fills the rest.
void growStorage(NUMR* b, std::uint64_t n) {
    digit* fresh = nullptr;
    // Fuzz build: a number past the harness's size cap cannot be had.
    if (n <= kMaxDigits && FUZZ_MAY_ALLOCATE(n * sizeof(digit), true))
        fresh = static_cast<digit*>(std::malloc(n * sizeof(digit)));
    if (fresh == nullptr) {
        mpWipe(b->dig, b->maxdig * sizeof(digit));
        std::free(b->dig);
        b->dig = nullptr;
        mpFatal("nr_resize: Failed to realloc memory.");
    }
#ifndef NDEBUG
    // A recognisable pattern, so a read of a digit nobody set shows up.
    std::memset(fresh, 0xA5, n * sizeof(digit));
#endif
    mpCopy(fresh, b->dig, b->maxdig);
    mpWipe(b->dig, b->maxdig * sizeof(digit));
    std::free(b->dig);
    b->dig = fresh;
    b->maxdig = n;
}

}  // namespace

NUMR* nrNew() {
    NUMR* b = static_cast<NUMR*>(std::calloc(1, sizeof(NUMR)));
    if (b == nullptr) mpFatal("nrNew: Failed to calloc memory.");
    b->dig = mpAlloc(1);
    b->ndig = 0;
    b->maxdig = 1;
    return b;
}

void nrRelease(NUMR** handle) {
    NUMR* b = *handle;
    if (b->dig != nullptr) {
        mpWipe(b->dig, b->maxdig * sizeof(digit));
        std::free(b->dig);
        b->dig = nullptr;
    }
    b->ndig = 0;
    b->maxdig = 0;
    std::free(b);
    *handle = nullptr;
}

int nr_resize(NUMR* b, std::uint64_t n) {
    if (n < b->ndig) {
        mpClear(b->dig + n, b->ndig - n);
        b->ndig = n;
        return 0;
    }
    if (b->maxdig < n) growStorage(b, n);
    mpClear(b->dig + b->ndig, n - b->ndig);
    return 0;
}

int nrCopy(NUMR* w, const NUMR* u) {
    if (w == u) return 0;
    FUZZ_CHARGE(u->ndig);  // fuzz build: the harness's work budget
    nr_resize(w, u->ndig);
    mpCopy(w->dig, u->dig, u->ndig);
    w->ndig = u->ndig;
    return 0;
}

void nrSetSmall(NUMR* b, digit d) {
    nr_resize(b, 1);
    b->dig[0] = d;
    b->ndig = d != 0 ? 1 : 0;
}

void nrLoadOctets(NUMR* b, const unsigned char* bytes, std::uint64_t len) {
    std::uint64_t n = (len + 3) / 4;
    nr_resize(b, n);
    std::uint64_t filled = mpLoadOctets(b->dig, n, bytes, static_cast<std::int64_t>(len));
    b->ndig = mpSigDigits(b->dig, filled);
}

std::uint64_t nrStoreOctets(const NUMR* b, unsigned char* buf, std::uint64_t len) {
    if (buf == nullptr || len == 0) {
        std::uint64_t bytes = (nrBitLen(b) + 7) / 8;
        return bytes != 0 ? bytes : 1;
    }
    return mpStoreOctets(b->dig, b->ndig, buf, static_cast<std::int64_t>(len));
}

std::uint64_t nrLoadHex(NUMR* b, const char* text) {
    // One octet per two characters, one digit per four octets, both rounded up.
    std::uint64_t len = std::strlen(text);
    std::uint64_t n = ((len + 1) / 2 + 3) / 4;
    nr_resize(b, n);
    std::uint64_t filled = mpLoadHex(b->dig, n, text);
    b->ndig = mpSigDigits(b->dig, filled);
    return filled;
}

std::uint64_t nrBitLen(const NUMR* b) {
    return mpBitLen(b->dig, b->ndig);
}

int nrIsZero(const NUMR* b) {
    FUZZ_CHARGE(b->ndig);  // fuzz build: the harness's work budget
    return mpAllZero(b->dig, b->ndig);
}

int nrIsNonZero(const NUMR* b) {
    FUZZ_CHARGE(b->ndig);  // fuzz build: the harness's work budget
    return mpAllZero(b->dig, b->ndig) ? 0 : 1;
}

std::uint64_t nrSigDigits(const NUMR* b) {
    return mpSigDigits(b->dig, b->ndig);
}

int nrFitsUint(const NUMR* x) {
    return nrSigDigits(x) <= 1 ? 1 : 0;
}

std::uint32_t nrToUint(const NUMR* x) {
    return x->ndig != 0 ? x->dig[0] : 0;
}

int nrEqual(const NUMR* a, const NUMR* b) {
    FUZZ_CHARGE(a->ndig + b->ndig);  // fuzz build: the harness's work budget
    std::uint64_t n = a->ndig;
    if (a->ndig != b->ndig) {
        n = nrSigDigits(a);
        if (n != nrSigDigits(b)) return 0;
    }
    return mpCmp(a->dig, b->dig, n) == 0 ? 1 : 0;
}

int nrCmp(const NUMR* a, const NUMR* b) {
    FUZZ_CHARGE(a->ndig + b->ndig);  // fuzz build: the harness's work budget
    std::uint64_t n = a->ndig;
    if (a->ndig != b->ndig) {
        n = nrSigDigits(a);
        std::uint64_t m = nrSigDigits(b);
        if (n != m) return n > m ? 1 : -1;
    }
    return mpCmp(a->dig, b->dig, n);
}
