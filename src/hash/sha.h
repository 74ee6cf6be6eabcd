// SHA-1 and SHA-256 (FIPS 180-4) of bit strings of any length. A leaf: it
// uses nothing of the calculator's (the interpreter's shabits.cpp hashes
// numbers with it).
#pragma once

#include <cstddef>
#include <cstdint>

enum { shaKind1 = 1, shaKind256 = 256 };

// ---- The hash functions (sha1.cpp, sha256.cpp) ------------------------------
// A context holds the chaining words, the message length so far in bits
// (low word first) and the bytes not yet compressed, (count[0] >> 3) mod 64
// of them. Messages are bytes, the most significant bit of the first byte
// first; a bit string of n bits fills ⌈n/8⌉ bytes, its last n mod 8 bits in
// the high bits of the last byte.

struct sha1Ctx {
    std::uint32_t h[5];
    std::uint32_t count[2];
    unsigned char buf[64];
};

struct sha256Ctx {
    std::uint32_t h[8];
    std::uint32_t count[2];
    unsigned char buf[64];
};

// Initial chaining words, count 0.
void sha1Init(sha1Ctx* ctx);
// One 64-byte block into the chaining words (block words read big-endian).
void sha1Compress(sha1Ctx* ctx, const unsigned char* block);
void sha1Update(sha1Ctx* ctx, const unsigned char* bytes, std::size_t len);
// Pads the whole-byte message, writes the 20-byte digest; ctx is spent.
void sha1Final(unsigned char* digest, sha1Ctx* ctx);
// digest (20 bytes) = SHA-1 of the first n bits of msg; returns 20, at once
// when digest is null.
std::uint32_t sha1Bits(unsigned char* digest, const unsigned char* msg, std::uint64_t n);

void sha256Init(sha256Ctx* ctx);
void sha256Compress(sha256Ctx* ctx, const unsigned char* block);
void sha256Update(sha256Ctx* ctx, const unsigned char* bytes, std::size_t len);
void sha256Final(unsigned char* digest, sha256Ctx* ctx);
// digest (32 bytes) = SHA-256 of the first n bits of msg; returns 32, at once
// when digest is null.
std::uint32_t sha256Bits(unsigned char* digest, const unsigned char* msg, std::uint64_t n);
