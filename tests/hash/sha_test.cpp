// SHA-1 and SHA-256: every NIST CAVP bit- and byte-oriented message through
// the bit-string functions and the contexts, and shaBits on numbers whose
// rightmost n bits are the message, with bits above it that must not count.
#include "hash/sha.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "interp/interp.h"
#include "support/num.h"
#include "support/testutil.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytesFromHex(const std::string& hex) {
    Bytes b(hex.size() / 2);
    for (std::size_t i = 0; i < b.size(); ++i) {
        b[i] = static_cast<unsigned char>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    }
    return b;
}

std::string hexOfBytes(const unsigned char* b, std::size_t n) {
    static const char* kHex = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += kHex[b[i] >> 4];
        s += kHex[b[i] & 15];
    }
    return s;
}

// One hash, reached three ways.
struct Hash {
    const char* name;
    int kind;
    std::size_t size;
    std::uint32_t (*bits)(unsigned char*, const unsigned char*, std::uint64_t);
    // Init, the message in pieces of the given sizes, Final.
    void (*pieces)(unsigned char*, const Bytes&, const std::vector<std::size_t>&);
};

template <typename Ctx, void (*Init)(Ctx*), void (*Update)(Ctx*, const unsigned char*, std::size_t),
          void (*Final)(unsigned char*, Ctx*)>
void inPieces(unsigned char* digest, const Bytes& msg, const std::vector<std::size_t>& sizes) {
    Ctx ctx;
    Init(&ctx);
    std::size_t at = 0;
    for (std::size_t s : sizes) {
        Update(&ctx, msg.data() + at, s);
        at += s;
    }
    Final(digest, &ctx);
}

const Hash kSha1 = {"SHA-1", shaKind1, 20, sha1Bits,
                    inPieces<sha1Ctx, sha1Init, sha1Update, sha1Final>};
const Hash kSha256 = {"SHA-256", shaKind256, 32, sha256Bits,
                      inPieces<sha256Ctx, sha256Init, sha256Update, sha256Final>};

struct VectorFile {
    const char* file;
    const Hash* hash;
};

const VectorFile kBitFiles[] = {
    {"sha/bit_SHA1ShortMsg.tsv", &kSha1},
    {"sha/bit_SHA1LongMsg.tsv", &kSha1},
    {"sha/bit_SHA256ShortMsg.tsv", &kSha256},
    {"sha/bit_SHA256LongMsg.tsv", &kSha256},
};
const VectorFile kByteFiles[] = {
    {"sha/byte_SHA1ShortMsg.tsv", &kSha1},
    {"sha/byte_SHA1LongMsg.tsv", &kSha1},
    {"sha/byte_SHA256ShortMsg.tsv", &kSha256},
    {"sha/byte_SHA256LongMsg.tsv", &kSha256},
};

// A vector row: Len (bits), Msg (⌈Len/8⌉ bytes, message in the leftmost Len
// bits), MD.
struct Vector {
    std::uint64_t bits;
    Bytes msg;
    std::string md;
};

std::vector<Vector> loadVectors(const char* file) {
    std::vector<Vector> out;
    for (const auto& r : readTsv(file))
        out.push_back({std::stoull(r[0]), bytesFromHex(r[1]), r[2]});
    return out;
}

std::string rowName(const char* file, std::size_t i, const Vector& v) {
    return std::string(file) + " row " + std::to_string(i + 1) + " Len " + std::to_string(v.bits);
}

std::string digestOfBits(const Hash& h, const Bytes& msg, std::uint64_t bits) {
    unsigned char d[32];
    EXPECT_EQ(h.bits(d, msg.data(), bits), h.size);
    return hexOfBytes(d, h.size);
}

// The number whose rightmost `bits` bits are the message: the bytes read
// big-endian, shifted right past the unused low bits of the last byte.
Digits messageAsDigits(const Vector& v) {
    std::string hex = hexOfBytes(v.msg.data(), v.msg.size());
    Digits d = digitsFromHex(hex.empty() ? "0" : hex);
    unsigned unused = static_cast<unsigned>((8 - v.bits % 8) % 8);
    if (unused != 0) {
        for (std::size_t i = 0; i < d.size(); ++i) {
            d[i] >>= unused;
            if (i + 1 < d.size()) d[i] |= d[i + 1] << (32 - unused);
        }
    }
    return d;
}

// The digest as shaBits returns it: a normalised number.
std::string digestAsNumber(const std::string& md) {
    return hexOf(digitsFromHex(md));
}

// Every bit length from 0 to 512 (the short files) and long messages up to
// 51200 bits, most of them not whole bytes: the partial byte's padding bit,
// the length field moving to a new block (447 / 448 / 449 bits and so on).
TEST(Sha, NistBitVectors) {
    for (const VectorFile& f : kBitFiles) {
        auto vectors = loadVectors(f.file);
        ASSERT_GE(vectors.size(), 512u) << f.file;
        for (std::size_t i = 0; i < vectors.size(); ++i) {
            SCOPED_TRACE(rowName(f.file, i, vectors[i]));
            EXPECT_EQ(digestOfBits(*f.hash, vectors[i].msg, vectors[i].bits), vectors[i].md);
        }
    }
}

// Whole-byte messages through the bit-string function and through the
// context fed in random pieces, so that the buffer is topped up, filled
// exactly and bypassed in every combination.
TEST(Sha, NistByteVectorsInPieces) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (const VectorFile& f : kByteFiles) {
        auto vectors = loadVectors(f.file);
        ASSERT_GE(vectors.size(), 64u) << f.file;
        for (std::size_t i = 0; i < vectors.size(); ++i) {
            const Vector& v = vectors[i];
            SCOPED_TRACE(rowName(f.file, i, v));
            EXPECT_EQ(digestOfBits(*f.hash, v.msg, v.bits), v.md);

            std::vector<std::size_t> sizes;
            for (std::size_t left = v.msg.size(); left > 0;) {
                // Pieces around the block size: empty, short, exactly 64, long.
                const std::size_t choices[] = {0, 1, 63, 64, 65, 1 + rng.below(200)};
                std::size_t s = std::min(left, choices[rng.below(6)]);
                sizes.push_back(s);
                left -= s;
            }
            unsigned char d[32];
            f.hash->pieces(d, v.msg, sizes);
            EXPECT_EQ(hexOfBytes(d, f.hash->size), v.md);
        }
    }
}

// The same vectors as numbers: the message is the rightmost Len bits. Every
// other row carries random bits above the message, which must not count;
// the others have the message's own leading zero bits missing from the
// number, which zero-extension must restore.
TEST(ShaBits, NistVectorsAsNumbers) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (const auto* files : {&kBitFiles, &kByteFiles}) {
        for (const VectorFile& f : *files) {
            auto vectors = loadVectors(f.file);
            for (std::size_t i = 0; i < vectors.size(); ++i) {
                const Vector& v = vectors[i];
                SCOPED_TRACE(rowName(f.file, i, v));
                Digits d = messageAsDigits(v);
                if (i % 2 == 1) {
                    // Random bits from bit Len up to a few digits beyond.
                    std::uint64_t top = v.bits + 1 + rng.below(100);
                    d.resize((top + 31) / 32, 0);
                    for (std::uint64_t b = v.bits; b < top; ++b) {
                        if (rng.below(2)) d[b / 32] |= digit{1} << (b % 32);
                    }
                }
                Num x(d), w;
                EXPECT_EQ(shaBits(w, x, v.bits, f.hash->kind), w.p);
                EXPECT_EQ(hexOf(w->dig, w->ndig), digestAsNumber(v.md));
                EXPECT_EQ(w->ndig, mpSigDigits(w->dig, w->ndig));  // normalised
            }
        }
    }
}

std::string shaOfNumber(const Digits& x, std::uint64_t n, int kind) {
    Num xn(x), w;
    shaBits(w, xn, n, kind);
    return hexOf(w->dig, w->ndig);
}

std::string shaOfBits(const Hash& h, const Bytes& msg, std::uint64_t n) {
    return digestAsNumber(digestOfBits(h, msg, n));
}

TEST(ShaBits, RightmostBitsZeroExtended) {
    const Digits abc = {0x616263};  // the text "abc" read big-endian
    struct Row {
        const char* what;
        Digits x;
        std::uint64_t n;
        const Hash* hash;
        std::string expected;  // as a number, hexadecimal
    };
    const Row rows[] = {
        // n = 0 is the empty message whatever x holds.
        {"empty message from 0", {}, 0, &kSha1, shaOfBits(kSha1, {}, 0)},
        {"empty message from abc", abc, 0, &kSha1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"empty message, SHA-256",
         {0xFFFFFFFFu, 7},
         0,
         &kSha256,
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        // Whole bytes: the number's bytes, cut or zero-extended on the left.
        {"abc in 24 bits", abc, 24, &kSha1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abc cut to 16 bits: bc", abc, 16, &kSha1, shaOfBits(kSha1, {0x62, 0x63}, 16)},
        {"abc in 32 bits: 00 61 62 63", abc, 32, &kSha1,
         shaOfBits(kSha1, {0x00, 0x61, 0x62, 0x63}, 32)},
        {"abc in 24 bits, SHA-256", abc, 24, &kSha256,
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 12 bits 1010 1011 1100: buffer AB C0; the 1 above them does not count.
        {"0xABC in 12 bits", {0xABC}, 12, &kSha256, shaOfBits(kSha256, {0xAB, 0xC0}, 12)},
        {"0x1ABC in 12 bits", {0x1ABC}, 12, &kSha256, shaOfBits(kSha256, {0xAB, 0xC0}, 12)},
        // One bit: 1 (buffer 80) and 0 (buffer 00, the NIST 1-bit vector).
        {"the bit 1", {1}, 1, &kSha1, shaOfBits(kSha1, {0x80}, 1)},
        {"the bit 0 from 2", {2}, 1, &kSha1, "bb6b3e18f0115b57925241676f5b1ae88747b08a"},
        // Zero-extension over digits: 100 bits of a one-digit number.
        {"5 in 100 bits",
         {5},
         100,
         &kSha256,
         shaOfBits(kSha256, Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x50}, 100)},
        // A cut inside a digit of a long number.
        {"low 40 bits of three digits",
         {0x11223344, 0x55667788, 0x99AABBCC},
         40,
         &kSha1,
         shaOfBits(kSha1, {0x88, 0x11, 0x22, 0x33, 0x44}, 40)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(shaOfNumber(r.x, r.n, r.hash->kind), r.expected);
    }
}

// A digest that begins with a zero byte gives a shorter number.
TEST(ShaBits, LeadingZeroBytesOfTheDigestAreDropped) {
    unsigned char d[20];
    Bytes msg(4);
    digit i = 0;
    for (;; ++i) {
        for (int b = 0; b < 4; ++b) msg[b] = static_cast<unsigned char>(i >> (24 - 8 * b));
        sha1Bits(d, msg.data(), 32);
        if (d[0] == 0) break;
    }
    SCOPED_TRACE("message " + std::to_string(i));
    Num x(Digits{i}), w;
    shaBits(w, x, 32, shaKind1);
    EXPECT_LE(nrBitLen(w), 152u);
    EXPECT_EQ(hexOf(w->dig, w->ndig), digestAsNumber(hexOfBytes(d, 20)));
    EXPECT_LT(hexOf(w->dig, w->ndig).size(), 40u);
}

// The result may be the operand: the message is copied before w is written.
TEST(ShaBits, ResultMayBeTheOperand) {
    Num x(Digits{0x616263});
    shaBits(x, x, 24, shaKind1);
    EXPECT_EQ(hexOf(x->dig, x->ndig), "a9993e364706816aba3e25717850c26c9cd0d89d");
    Num y(Digits{0x616263});
    shaBits(y, y, 24, shaKind256);
    EXPECT_EQ(hexOf(y->dig, y->ndig),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Bits of the last byte below the message are not part of it, whatever
// they hold.
TEST(Sha, BitsBelowTheMessageDoNotCount) {
    for (std::uint64_t n : {1, 7, 9, 447, 449, 511}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        Bytes clean(n / 8 + 1, 0x5A), dirty;
        clean.back() = static_cast<unsigned char>(0xA5 & (0xFF00u >> (n % 8)));
        dirty = clean;
        dirty.back() = static_cast<unsigned char>(dirty.back() | (0xFFu >> (n % 8)));
        EXPECT_EQ(digestOfBits(kSha1, dirty, n), digestOfBits(kSha1, clean, n));
        EXPECT_EQ(digestOfBits(kSha256, dirty, n), digestOfBits(kSha256, clean, n));
    }
}

TEST(Sha, NullDigestGivesTheSize) {
    const unsigned char msg[1] = {0x61};
    EXPECT_EQ(sha256Bits(nullptr, msg, 8), 32u);
    EXPECT_EQ(sha1Bits(nullptr, msg, 8), 20u);
}

void hashUnallocatableMessage() {
    Num x(Digits{1}), w;
    shaBits(w, x, ~std::uint64_t{0}, shaKind256);
}

using ShaBitsDeathTest = ::testing::Test;

// ⌈n/8⌉ for the largest n is 2^61 bytes, which no allocator gives.
TEST_F(ShaBitsDeathTest, AnUnallocatableMessageIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A sanitizer build may warn about the size before the report.
    EXPECT_EXIT(hashUnallocatableMessage(), ::testing::ExitedWithCode(1),
                "FATAL ERROR: Out of memory\n$");
}

}  // namespace
