// The block machinery that SHA-1 and SHA-256 share (FIPS 180-4, §5.1.1 and
// §5.2.1): 64-byte blocks, a 64-bit bit count, big-endian words, and the
// close that pads the message. Each file instantiates it with its own
// context and compression function. Internal to src/hash.
//
// A message whose length is not a multiple of 8 ends in a partial byte
// whose message bits are its high bits: that byte, with the padding's 1 bit
// placed right after them, takes the place of the usual 0x80 byte, and the
// length field counts the extra bits.
#pragma once

#include <cstring>

#include "hash/sha.h"

namespace shablock {

// Zeros that the optimiser must keep: the empty asm statement takes the
// address and clobbers memory, so the stores before it count as read. The
// number library has the same wipe; the hash core, a leaf, keeps its own.
inline void wipe(void* p, std::size_t len) {
    std::memset(p, 0, len);
    __asm__ __volatile__("" : : "r"(p) : "memory");
}

inline std::uint32_t loadBigEndian(const unsigned char* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

inline void storeBigEndian(unsigned char* p, std::uint32_t x) {
    p[0] = static_cast<unsigned char>(x >> 24);
    p[1] = static_cast<unsigned char>(x >> 16);
    p[2] = static_cast<unsigned char>(x >> 8);
    p[3] = static_cast<unsigned char>(x);
}

// Adds bits to the 64-bit count, carrying into the high word.
template <class Ctx>
void addToCount(Ctx* ctx, std::uint32_t bits) {
    ctx->count[0] += bits;
    if (ctx->count[0] < bits) ++ctx->count[1];
}

// Closes the message: the byte `last` (0x80, or the final partial byte with
// its padding bit) at the buffer position, zeros, the count grown by
// extraBits, big-endian in the last 8 bytes of a block (one more block when
// fewer than 8 bytes are left), then the digest of all chaining words. The
// context is wiped.
template <class Ctx, void (*Compress)(Ctx*, const unsigned char*)>
void finish(unsigned char* digest, Ctx* ctx, unsigned char last, std::uint32_t extraBits) {
    std::size_t p = (ctx->count[0] >> 3) % 64;
    ctx->buf[p++] = last;
    if (p == 64) {
        Compress(ctx, ctx->buf);
        p = 0;
    }
    std::memset(ctx->buf + p, 0, 64 - p);
    if (64 - p < 8) {
        Compress(ctx, ctx->buf);
        std::memset(ctx->buf, 0, 64);
    }
    addToCount(ctx, extraBits);
    storeBigEndian(ctx->buf + 56, ctx->count[1]);
    storeBigEndian(ctx->buf + 60, ctx->count[0]);
    Compress(ctx, ctx->buf);
    constexpr std::size_t words = sizeof ctx->h / sizeof ctx->h[0];
    for (std::size_t i = 0; i < words; ++i) storeBigEndian(digest + 4 * i, ctx->h[i]);
    wipe(ctx, sizeof *ctx);
}

// The plan:
// 1. Count 8·len bits (the high word also takes len >> 29).
// 2. Top up a partly filled buffer; compress it when full, else stop.
// 3. Compress the remaining whole blocks, each copied through the buffer.
// 4. Keep the last len mod 64 bytes.
template <class Ctx, void (*Compress)(Ctx*, const unsigned char*)>
void update(Ctx* ctx, const unsigned char* bytes, std::size_t len) {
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
        Compress(ctx, ctx->buf);
        bytes += room;
        len -= room;
    }

    // 3.
    for (; len >= 64; bytes += 64, len -= 64) {
        std::memcpy(ctx->buf, bytes, 64);
        Compress(ctx, ctx->buf);
    }

    // 4.
    if (len != 0) std::memcpy(ctx->buf, bytes, len);
}

// The digest of the first n bits of msg into an initialised context: the
// ⌊n/8⌋ whole bytes, then the close; a partial last byte has its bits below
// the message cleared before the padding bit goes in after them. The close
// wipes the context.
template <class Ctx, void (*Compress)(Ctx*, const unsigned char*)>
void bits(unsigned char* digest, Ctx* ctx, const unsigned char* msg, std::uint64_t n) {
    update<Ctx, Compress>(ctx, msg, static_cast<std::size_t>(n / 8));
    auto r = static_cast<unsigned>(n % 8);
    if (r == 0) {
        finish<Ctx, Compress>(digest, ctx, 0x80, 0);
    } else {
        auto last = static_cast<unsigned char>((msg[n / 8] & (0xFF00u >> r)) | (0x80u >> r));
        finish<Ctx, Compress>(digest, ctx, last, r);
    }
}

}  // namespace shablock
