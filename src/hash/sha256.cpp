// SHA-256 (FIPS 180-4, §6.2) over messages of any length in bits.
// The block buffer, the padding and the partial last byte are shablock.h's.
#include <cstring>

#include "hash/sha.h"
#include "hash/shablock.h"

namespace {

// FIPS 180-4, §5.3.3 and §4.2.2: the first 32 bits of the fractional parts
// of the square roots of the first 8 primes, and of the cube roots of the
// first 64.
constexpr std::uint32_t kInit[8] = {0x6A09E667u, 0xBB67AE85u, 0x3C6EF372u, 0xA54FF53Au,
                                    0x510E527Fu, 0x9B05688Cu, 0x1F83D9ABu, 0x5BE0CD19u};

constexpr std::uint32_t kRound[64] = {
    0x428A2F98u, 0x71374491u, 0xB5C0FBCFu, 0xE9B5DBA5u, 0x3956C25Bu, 0x59F111F1u, 0x923F82A4u,
    0xAB1C5ED5u, 0xD807AA98u, 0x12835B01u, 0x243185BEu, 0x550C7DC3u, 0x72BE5D74u, 0x80DEB1FEu,
    0x9BDC06A7u, 0xC19BF174u, 0xE49B69C1u, 0xEFBE4786u, 0x0FC19DC6u, 0x240CA1CCu, 0x2DE92C6Fu,
    0x4A7484AAu, 0x5CB0A9DCu, 0x76F988DAu, 0x983E5152u, 0xA831C66Du, 0xB00327C8u, 0xBF597FC7u,
    0xC6E00BF3u, 0xD5A79147u, 0x06CA6351u, 0x14292967u, 0x27B70A85u, 0x2E1B2138u, 0x4D2C6DFCu,
    0x53380D13u, 0x650A7354u, 0x766A0ABBu, 0x81C2C92Eu, 0x92722C85u, 0xA2BFE8A1u, 0xA81A664Bu,
    0xC24B8B70u, 0xC76C51A3u, 0xD192E819u, 0xD6990624u, 0xF40E3585u, 0x106AA070u, 0x19A4C116u,
    0x1E376C08u, 0x2748774Cu, 0x34B0BCB5u, 0x391C0CB3u, 0x4ED8AA4Au, 0x5B9CCA4Fu, 0x682E6FF3u,
    0x748F82EEu, 0x78A5636Fu, 0x84C87814u, 0x8CC70208u, 0x90BEFFFAu, 0xA4506CEBu, 0xBEF9A3F7u,
    0xC67178F2u};

// s must lie in 1 to 31, since a shift by 32 is undefined; the calls below use 2 to 25.
std::uint32_t rotr(std::uint32_t x, int s) {
    return (x >> s) | (x << (32 - s));
}

using shablock::loadBigEndian;

}  // namespace

void sha256Init(sha256Ctx* ctx) {
    std::memcpy(ctx->h, kInit, sizeof kInit);
    ctx->count[0] = ctx->count[1] = 0;
    std::memset(ctx->buf, 0, sizeof ctx->buf);
}

// FIPS 180-4, §6.2.2: the 64-word schedule and the 64 steps.
void sha256Compress(sha256Ctx* ctx, const unsigned char* block) {
    std::uint32_t w[64];
    for (int t = 0; t < 16; ++t) w[t] = loadBigEndian(block + 4 * t);
    // Each new word reaches back at most 16 places, so the 16 words loaded from the block are
    // enough to start. The last term of s0 and of s1 is a plain shift that drops bits, not a
    // rotation.
    for (int t = 16; t < 64; ++t) {
        std::uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        std::uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }

    std::uint32_t a = ctx->h[0], b = ctx->h[1], c = ctx->h[2], d = ctx->h[3];
    std::uint32_t e = ctx->h[4], f = ctx->h[5], g = ctx->h[6], h = ctx->h[7];
    for (int t = 0; t < 64; ++t) {
        std::uint32_t sigma1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
        std::uint32_t ch = (e & f) ^ (~e & g);
        std::uint32_t t1 = h + sigma1 + ch + kRound[t] + w[t];
        std::uint32_t sigma0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
        std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
        std::uint32_t t2 = sigma0 + maj;
        // The moves run from h back to a so that each word is read before it is overwritten: e
        // needs the old d, and t1 and t2 were computed first because they need the old a to h.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The working words are added to the chaining words, modulo 2^32, so the next block starts
    // from both.
    ctx->h[0] += a;
    ctx->h[1] += b;
    ctx->h[2] += c;
    ctx->h[3] += d;
    ctx->h[4] += e;
    ctx->h[5] += f;
    ctx->h[6] += g;
    ctx->h[7] += h;
}

void sha256Update(sha256Ctx* ctx, const unsigned char* bytes, std::size_t len) {
    shablock::update<sha256Ctx, sha256Compress>(ctx, bytes, len);
}

void sha256Final(unsigned char* digest, sha256Ctx* ctx) {
    // After a 3-byte message the count is 24, so 0x80 goes to buf[3], zeros follow, and the last 8
    // bytes of the block hold 24.
    shablock::finish<sha256Ctx, sha256Compress>(digest, ctx, 0x80, 0);
}

std::uint32_t sha256Bits(unsigned char* digest, const unsigned char* msg, std::uint64_t n) {
    // Answers a size query before msg is touched, so msg may then be null too.
    if (digest == nullptr) return 32;
    sha256Ctx ctx;
    sha256Init(&ctx);
    // With n = 12, one whole byte is buffered and 4 bits remain: a next byte of 0xAB is masked to
    // 0xA0, gains the padding bit 0x08 and closes the message as 0xA8, with 4 more bits counted.
    shablock::bits<sha256Ctx, sha256Compress>(digest, &ctx, msg, n);
    return 32;
}
