// SHA-1 (FIPS 180-4, §6.1) over messages of any length in bits.
//
// Whole bytes go through the block buffer as usual. A message whose length
// is not a multiple of 8 ends in a partial byte whose message bits are its
// high bits: that byte, with the padding's 1 bit placed right after them,
// takes the place of the usual 0x80 byte, and the length field counts the
// extra bits.
#include <cstring>

#include "hash/sha.h"

namespace {

constexpr std::uint32_t kInit[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                    0xC3D2E1F0u};

std::uint32_t rotl(std::uint32_t x, int s) {
    return (x << s) | (x >> (32 - s));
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
void addToCount(sha1Ctx* ctx, std::uint32_t bits) {
    ctx->count[0] += bits;
    if (ctx->count[0] < bits) ++ctx->count[1];
}

// Closes the message: the byte `last` (0x80, or the final partial byte with
// its padding bit) at the buffer position, zeros, the count grown by
// extraBits, big-endian in the last 8 bytes of a block (one more block when
// fewer than 8 bytes are left), then the digest.
void finish(unsigned char* digest, sha1Ctx* ctx, unsigned char last, std::uint32_t extraBits) {
    std::size_t p = (ctx->count[0] >> 3) % 64;
    ctx->buf[p++] = last;
    if (p == 64) {
        sha1Compress(ctx, ctx->buf);
        p = 0;
    }
    std::memset(ctx->buf + p, 0, 64 - p);
    if (64 - p < 8) {
        sha1Compress(ctx, ctx->buf);
        std::memset(ctx->buf, 0, 64);
    }
    addToCount(ctx, extraBits);
    storeBigEndian(ctx->buf + 56, ctx->count[1]);
    storeBigEndian(ctx->buf + 60, ctx->count[0]);
    sha1Compress(ctx, ctx->buf);
    for (int i = 0; i < 5; ++i) storeBigEndian(digest + 4 * i, ctx->h[i]);
    mpWipe(ctx, sizeof *ctx);
}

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
        std::uint32_t temp = rotl(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = temp;
    }
    ctx->h[0] += a;
    ctx->h[1] += b;
    ctx->h[2] += c;
    ctx->h[3] += d;
    ctx->h[4] += e;
}

// The plan:
// 1. Count 8·len bits (the high word also takes len >> 29).
// 2. Top up a partly filled buffer; compress it when full, else stop.
// 3. Compress the remaining whole blocks, each copied through the buffer.
// 4. Keep the last len mod 64 bytes.
void sha1Update(sha1Ctx* ctx, const unsigned char* bytes, std::size_t len) {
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
        sha1Compress(ctx, ctx->buf);
        bytes += room;
        len -= room;
    }

    // 3.
    for (; len >= 64; bytes += 64, len -= 64) {
        std::memcpy(ctx->buf, bytes, 64);
        sha1Compress(ctx, ctx->buf);
    }

    // 4.
    if (len != 0) std::memcpy(ctx->buf, bytes, len);
}

void sha1Final(unsigned char* digest, sha1Ctx* ctx) {
    finish(digest, ctx, 0x80, 0);
}

// The ⌊n/8⌋ whole bytes, then the close; a partial last byte has its bits
// below the message cleared before the padding bit goes in after them.
// The close wipes the context.
std::uint32_t sha1Bits(unsigned char* digest, const unsigned char* msg, std::uint64_t n) {
    if (digest == nullptr) return 20;
    sha1Ctx ctx;
    sha1Init(&ctx);
    sha1Update(&ctx, msg, static_cast<std::size_t>(n / 8));
    auto r = static_cast<unsigned>(n % 8);
    if (r == 0) {
        finish(digest, &ctx, 0x80, 0);
    } else {
        auto last = static_cast<unsigned char>((msg[n / 8] & (0xFF00u >> r)) | (0x80u >> r));
        finish(digest, &ctx, last, r);
    }
    return 20;
}
