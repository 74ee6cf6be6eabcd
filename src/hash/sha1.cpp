// SHA-1 (FIPS 180-4, §6.1) over messages of any length in bits.
// The block buffer, the padding and the partial last byte are shablock.h's.
#include <cstring>

#include "hash/sha.h"
#include "hash/shablock.h"

namespace {

// Folds a message, 64 bytes at a time, into five chaining words and writes them out as a 20-byte
// digest. A caller runs sha1Init, sha1Update as often as needed, then sha1Final on one context, or
// leaves the whole sequence to sha1Bits, which also takes lengths that are not whole bytes. The
// shablock templates decide when a block is complete and call sha1Compress on it.
constexpr std::uint32_t kInit[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                    0xC3D2E1F0u};

// s must lie in 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit
// word.
std::uint32_t rotl(std::uint32_t x, int s) {
    return (x << s) | (x >> (32 - s));
}

using shablock::loadBigEndian;

}  // namespace

void sha1Init(sha1Ctx* ctx) {
    std::memcpy(ctx->h, kInit, sizeof kInit);
    ctx->count[0] = ctx->count[1] = 0;
    std::memset(ctx->buf, 0, sizeof ctx->buf);
}

// FIPS 180-4, §6.1.2: the 80-word schedule and the 80 steps, whose function
// and constant change every 20 steps (Ch, Parity, Maj, Parity).
void sha1Compress(sha1Ctx* ctx, const unsigned char* block) {
    std::uint32_t w[80];
    for (int t = 0; t < 16; ++t) w[t] = loadBigEndian(block + 4 * t);
    for (int t = 16; t < 80; ++t) w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    std::uint32_t a = ctx->h[0], b = ctx->h[1], c = ctx->h[2], d = ctx->h[3], e = ctx->h[4];
    for (int t = 0; t < 80; ++t) {
        std::uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        // The sum wraps modulo 2^32 and must be taken before the moves below overwrite a and e.
        std::uint32_t temp = rotl(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = temp;
    }
    // Adding to the old words, not replacing them, chains this block to those before it.
    ctx->h[0] += a;
    ctx->h[1] += b;
    ctx->h[2] += c;
    ctx->h[3] += d;
    ctx->h[4] += e;
}

void sha1Update(sha1Ctx* ctx, const unsigned char* bytes, std::size_t len) {
    shablock::update<sha1Ctx, sha1Compress>(ctx, bytes, len);
}

void sha1Final(unsigned char* digest, sha1Ctx* ctx) {
    shablock::finish<sha1Ctx, sha1Compress>(digest, ctx, 0x80, 0);
}

std::uint32_t sha1Bits(unsigned char* digest, const unsigned char* msg, std::uint64_t n) {
    if (digest == nullptr) return 20;
    sha1Ctx ctx;
    sha1Init(&ctx);
    shablock::bits<sha1Ctx, sha1Compress>(digest, &ctx, msg, n);
    return 20;
}
