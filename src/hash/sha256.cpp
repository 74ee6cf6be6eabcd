// SHA-256 (FIPS 180-4, §6.2) over messages of any length in bits.
//
// Whole bytes go through the block buffer as usual. A message whose length
// is not a multiple of 8 ends in a partial byte whose message bits are its
// high bits: that byte, with the padding's 1 bit placed right after them,
// takes the place of the usual 0x80 byte, and the length field counts the
// extra bits.
#include <cstring>

#include "hash/sha.h"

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

std::uint32_t rotr(std::uint32_t x, int s) {
    return (x >> s) | (x << (32 - s));
}

std::uint32_t loadBigEndian(const unsigned char* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

void storeBigEndian(unsigned char* p, std::uint32_t x) {
    p[0] = static_cast<unsigned char>(x >> 24);
    p[1] = static_cast<unsigned char>(x >> 16);
    p[2] = static_cast<unsigned char>(x >> 8);
    p[3] = static_cast<unsigned char>(x);
}

// Adds bits to the 64-bit count, carrying into the high word.
void addToCount(sha256Ctx* ctx, std::uint32_t bits) {
    ctx->count[0] += bits;
    if (ctx->count[0] < bits) ++ctx->count[1];
}

// Closes the message: the byte `last` (0x80, or the final partial byte with
// its padding bit) at the buffer position, zeros, the count grown by
// extraBits, big-endian in the last 8 bytes of a block (one more block when
// fewer than 8 bytes are left), then the digest.
void finish(unsigned char* digest, sha256Ctx* ctx, unsigned char last, std::uint32_t extraBits) {
    std::size_t p = (ctx->count[0] >> 3) % 64;
    ctx->buf[p++] = last;
    if (p == 64) {
        sha256Compress(ctx, ctx->buf);
        p = 0;
    }
    std::memset(ctx->buf + p, 0, 64 - p);
    if (64 - p < 8) {
        sha256Compress(ctx, ctx->buf);
        std::memset(ctx->buf, 0, 64);
    }
    addToCount(ctx, extraBits);
    storeBigEndian(ctx->buf + 56, ctx->count[1]);
    storeBigEndian(ctx->buf + 60, ctx->count[0]);
    sha256Compress(ctx, ctx->buf);
    for (int i = 0; i < 8; ++i) storeBigEndian(digest + 4 * i, ctx->h[i]);
    mpWipe(ctx, sizeof *ctx);
}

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
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    ctx->h[0] += a;
    ctx->h[1] += b;
    ctx->h[2] += c;
    ctx->h[3] += d;
    ctx->h[4] += e;
    ctx->h[5] += f;
    ctx->h[6] += g;
    ctx->h[7] += h;
}

// The plan:
// 1. Count 8·len bits (the high word also takes len >> 29).
// 2. Top up a partly filled buffer; compress it when full, else stop.
// 3. Compress the remaining whole blocks, each copied through the buffer.
// 4. Keep the last len mod 64 bytes.
void sha256Update(sha256Ctx* ctx, const unsigned char* bytes, std::size_t len) {
    // 1.
    std::size_t p = (ctx->count[0] >> 3) % 64;
    addToCount(ctx, static_cast<std::uint32_t>(len << 3));
    ctx->count[1] += static_cast<std::uint32_t>(len >> 29);

    // 2.
    if (p != 0) {
        std::size_t room = 64 - p;
        if (len < room) {
            std::memcpy(ctx->buf + p, bytes, len);
            return;
        }
        std::memcpy(ctx->buf + p, bytes, room);
        sha256Compress(ctx, ctx->buf);
        bytes += room;
        len -= room;
    }

    // 3.
    for (; len >= 64; bytes += 64, len -= 64) {
        std::memcpy(ctx->buf, bytes, 64);
        sha256Compress(ctx, ctx->buf);
    }

    // 4.
    if (len != 0) std::memcpy(ctx->buf, bytes, len);
}

void sha256Final(unsigned char* digest, sha256Ctx* ctx) {
    finish(digest, ctx, 0x80, 0);
}

// The ⌊n/8⌋ whole bytes, then the close; a partial last byte has its bits
// below the message cleared before the padding bit goes in after them.
// The close wipes the context.
std::uint32_t sha256Bits(unsigned char* digest, const unsigned char* msg, std::uint64_t n) {
    if (digest == nullptr) return 32;
    sha256Ctx ctx;
    sha256Init(&ctx);
    sha256Update(&ctx, msg, static_cast<std::size_t>(n / 8));
    auto r = static_cast<unsigned>(n % 8);
    if (r == 0) {
        finish(digest, &ctx, 0x80, 0);
    } else {
        auto last = static_cast<unsigned char>((msg[n / 8] & (0xFF00u >> r)) | (0x80u >> r));
        finish(digest, &ctx, last, r);
    }
    return 32;
}
