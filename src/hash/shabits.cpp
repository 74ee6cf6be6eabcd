// The hash built-ins' bridge from numbers to messages: the message is the
// rightmost n bits of a number, the digest read back as a number.
#include <cstdio>
#include <cstdlib>

#include "digits/fuzzhooks.h"
#include "hash/sha.h"

namespace {

// The interpreter's fatal report: its byte buffers are its own, so running
// out of memory for one is not the number library's error.
[[noreturn]] void outOfMemory() {
    std::fflush(stdout);
    std::fprintf(stderr, "FATAL ERROR: %s\n", "Out of memory");
    FUZZ_FATAL();  // fuzz build: back to the harness
    std::exit(1);
}

// ⌈n/8⌉ bytes, or none when that is not an object size.
unsigned char* allocMessage(std::uint64_t bytes) {
    if (bytes > PTRDIFF_MAX) return nullptr;
    return static_cast<unsigned char*>(std::malloc(bytes != 0 ? bytes : 1));
}

}  // namespace

// The plan:
// 1. Copy x.
// 2. When n is not a multiple of 8, shift the copy left by 8 − n mod 8 bits,
//    so that the message ends at the top of its last byte with zeros below.
// 3. Allocate ⌈n/8⌉ bytes.
// 4. The copy's low ⌈n/8⌉ bytes, big-endian, zero-filled on the left: the
//    rightmost n bits of x, zero-extended when n exceeds its bit length.
// 5. Hash n bits; free the buffer (not wiped: it is the interpreter's) and
//    the copy (wiped, as every number is).
// 6. w = the digest read big-endian, normalised.
NUMR* nrShaBits(NUMR* w, NUMR* x, std::uint64_t n, int kind) {
    FUZZ_CHARGE(n);  // fuzz build: the harness's work budget, a unit a bit
    // 1.
    NUMR* copy = nrNew();
    nrCopy(copy, x);

    // 2.
    if (n % 8 != 0) nrShl(copy, copy, 8 - n % 8);

    // 3.
    std::uint64_t bytes = n / 8 + (n % 8 != 0 ? 1 : 0);
    unsigned char* msg = allocMessage(bytes);
    if (msg == nullptr) {
        nrRelease(&copy);
        outOfMemory();
    }

    // 4.
    if (bytes != 0) nrStoreOctets(copy, msg, bytes);

    // 5.
    unsigned char digest[32];
    std::uint32_t size = kind == shaKind1 ? sha1Bits(digest, msg, n) : sha256Bits(digest, msg, n);
    std::free(msg);
    nrRelease(&copy);

    // 6.
    nrLoadOctets(w, digest, size);
    mpWipe(digest, sizeof digest);
    return w;
}
