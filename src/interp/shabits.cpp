// The hash built-ins' bridge from numbers to messages: the message is the
// rightmost n bits of a number, the digest read back as a number. The
// message buffer is the interpreter's own, so running out of memory for it
// is the interpreter's fatal report, not the number library's.
#include <cstdlib>

#include "digits/fuzzhooks.h"
#include "hash/sha.h"
#include "interp/interp.h"

// The plan:
// 1. Allocate ⌈n/8⌉ bytes (first, so that a fatal failure leaves nothing
//    else to release).
// 2. Copy x.
// 3. When n is not a multiple of 8, shift the copy left by 8 − n mod 8 bits,
//    so that the message ends at the top of its last byte with zeros below.
// 4. The copy's low ⌈n/8⌉ bytes, big-endian, zero-filled on the left: the
//    rightmost n bits of x, zero-extended when n exceeds its bit length.
// 5. Hash n bits; free the buffer (not wiped: it is the interpreter's) and
//    the copy (wiped, as every number is).
// 6. w = the digest read big-endian, normalised.
NUMR* shaBits(NUMR* w, NUMR* x, std::uint64_t n, int kind) {
    FUZZ_CHARGE(n);  // fuzz build: the harness's work budget, a unit a bit
    // 1.
    std::uint64_t bytes = n / 8 + (n % 8 != 0 ? 1 : 0);
    if (bytes > PTRDIFF_MAX) fatalError(messages.outOfMemory);
    auto* msg = static_cast<unsigned char*>(checkedAlloc(bytes, messages.outOfMemory));

    // 2.
    NUMR* copy = nrNew();
    nrCopy(copy, x);

    // 3.
    if (n % 8 != 0) nrShl(copy, copy, 8 - n % 8);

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
