// Text and octet conversions of digit arrays: fixed cases for the layout of
// the text buffer, the skipped characters, the cut-offs and the counts the
// loaders return; random values checked against the library-independent
// text helpers and against the plain byte-wise radix routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "digits/digits.h"
#include "digits/tuning.h"
#include "support/ref_text.h"
#include "support/testutil.h"
#include "support/tuning_scope.h"

using namespace std::string_literals;

namespace {

constexpr char kGuard = 'x';
constexpr std::size_t kGuardLen = 8;
constexpr digit kGarbage = 0xA5A5A5A5u;

using TextFn = std::uint64_t (*)(const digit*, std::uint64_t, char*, std::uint64_t, std::uint32_t);
using LoadFn = std::uint64_t (*)(digit*, std::uint64_t, const char*);

// Result of one text conversion into a buffer of `size` bytes (null when
// `size` is negative) followed by guard bytes, all pre-set to `fill`.
struct TextRun {
    std::uint64_t ret;
    std::string bytes;  // the size bytes, terminators included
    bool guardIntact;
};

TextRun runText(TextFn f, const Digits& d, std::uint32_t radix, long long size,
                char fill = kGuard) {
    std::size_t len = size < 0 ? 0 : static_cast<std::size_t>(size);
    std::string buf(len + kGuardLen, fill);
    char* out = size < 0 ? nullptr : buf.data();
    TextRun r;
    r.ret = f(d.data(), d.size(), out, len, radix);
    r.bytes = buf.substr(0, len);
    r.guardIntact = buf.substr(len) == std::string(kGuardLen, fill);
    return r;
}

// Result of one load into n digits pre-set to garbage.
struct LoadRun {
    std::uint64_t ret;
    Digits d;
};

LoadRun runLoad(LoadFn f, const std::string& text, std::uint64_t n) {
    LoadRun r;
    r.d.assign(n, kGarbage);
    r.ret = f(r.d.data(), n, text.c_str());
    return r;
}

// Text of d in the given radix by the fast routine, sized by the two-call
// convention.
std::string textOf(const Digits& d, std::uint32_t radix) {
    std::uint64_t len = mpToText(d.data(), d.size(), nullptr, 0, radix);
    std::string s(len + 1, kGuard);
    mpToText(d.data(), d.size(), s.data(), len + 1, radix);
    EXPECT_EQ(s[len], '\0');
    s.resize(len);
    return s;
}

std::uint64_t bitLenOf(const Digits& d) {
    std::string h = hexOf(d);
    if (h == "0") return 0;
    int top = 0;
    for (int v = h[0] <= '9' ? h[0] - '0' : h[0] - 'a' + 10; v; v >>= 1) ++top;
    return 4 * (h.size() - 1) + static_cast<std::uint64_t>(top);
}

std::string binaryOf(const Digits& d) {
    std::string h = hexOf(d), b;
    for (char c : h) {
        int v = c <= '9' ? c - '0' : c - 'a' + 10;
        for (int s = 3; s >= 0; --s) b += ((v >> s) & 1) ? '1' : '0';
    }
    std::size_t k = b.find('1');
    return k == std::string::npos ? "0" : b.substr(k);
}

// Random value of `sig` digits (in any of the carry-breaking patterns) with
// `extra` high zero digits above it.
Digits randomPadded(TestRng& rng, std::uint64_t sig, std::uint64_t extra) {
    return padTo(randomOperand(rng, sig), sig + extra);
}

// Text with separators and other skipped characters sprinkled in, and
// sometimes leading zeros.
std::string decorate(TestRng& rng, const std::string& text, const std::string& junk) {
    std::string s(rng.below(2) ? rng.below(12) : 0, '0');
    for (char c : text) {
        if (rng.below(6) == 0) s += junk[rng.below(junk.size())];
        s += c;
    }
    return s;
}

const std::uint64_t kSizes[] = {0, 1, 2, 3, 4, 5, 7, 8, 13, 16, 31, 33, 64, 100, 157, 300};

}  // namespace

TEST(ToText, FixedValues) {
    struct Row {
        const char* name;
        Digits d;
        std::uint32_t radix;
        long long size;  // -1: null buffer
        std::string bytes;
        std::uint64_t ret;
    } rows[] = {
        // The empty array is zero.
        {"n=0 decimal", {}, 10, 2, "0\0"s, 1},
        // High zero digits do not count as text.
        {"zero digits hex", {0, 0}, 16, 2, "0\0"s, 1},
        // Zero in a roomy buffer: the bytes after the terminator keep the '0' fill.
        {"zero roomy", {0}, 10, 5, "0\0"s + "00\0"s, 1},
        // Zero into one byte: only the terminator fits, the length is still 1.
        {"zero size 1", {0}, 16, 1, "\0"s, 1},
        {"255 hex", {255}, 16, 3, "ff\0"s, 2},
        {"255 decimal", {255}, 10, 4, "255\0"s, 3},
        // 2^32: a whole zero digit below the top one.
        {"2^32 hex", {0, 1}, 16, 10, "100000000\0"s, 9},
        {"2^32 decimal", {0, 1}, 10, 11, "4294967296\0"s, 10},
        {"2^64-1 decimal", {0xFFFFFFFFu, 0xFFFFFFFFu}, 10, 21, "18446744073709551615\0"s, 20},
        // Around 10^19 and 10^38: remainders at the edge of a 19-character
        // chunk, and whole zero chunks below the top one.
        {"10^19-1", {0x89E7FFFFu, 0x8AC72304u}, 10, 20, std::string(19, '9') + "\0"s, 19},
        {"10^19", {0x89E80000u, 0x8AC72304u}, 10, 21, "1" + std::string(19, '0') + "\0"s, 20},
        {"10^38",
         {0, 0x098A2240u, 0x5A86C47Au, 0x4B3B4CA8u},
         10,
         40,
         "1" + std::string(38, '0') + "\0"s,
         39},
        {"10^9", {1000000000u}, 10, 11, "1000000000\0"s, 10},
        // A too-small buffer gets the most significant characters, the full length is returned.
        {"1234567 in 4 bytes", {1234567}, 10, 4, "123\0"s, 7},
        {"hex in 4 bytes", {0xDEADBEEFu, 1}, 16, 4, "1de\0"s, 9},
        // Past the terminator: '0' fill up to size-2, terminator at size-1.
        {"1234567 roomy", {1234567}, 10, 10, "1234567\0"s + "0\0"s, 7},
        {"1234567 size 1", {1234567}, 10, 1, "\0"s, 7},
        // Size 0 and a null buffer only measure.
        {"1234567 size 0", {1234567}, 10, 0, ""s, 7},
        {"null buffer", {0, 1}, 10, -1, ""s, 10},
        {"null buffer zero", {}, 16, -1, ""s, 1},
        // Unknown radixes write nothing, not even the '0' fill.
        {"radix 8", {5}, 8, 4, "xxxx"s, 0},
        {"radix 2", {5}, 2, 4, "xxxx"s, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TextRun r = runText(mpToText, row.d, row.radix, row.size);
        EXPECT_EQ(r.ret, row.ret);
        EXPECT_EQ(r.bytes, row.bytes);
        EXPECT_TRUE(r.guardIntact);
    }
}

TEST(ToText, AgreesWithBytewiseRadix) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t sig : kSizes) {
        for (int rep = 0; rep < 3; ++rep) {
            Digits d = randomPadded(rng, sig, rng.below(3));
            SCOPED_TRACE("digits " + hexOf(d) + " n " + std::to_string(d.size()));
            std::string dec = textOf(d, 10), hex = textOf(d, 16);
            EXPECT_EQ(dec, decOf(d));
            EXPECT_EQ(hex, hexOf(d));
            // The byte-wise routine is slow: compare its whole buffer for the
            // exact size, one short, a few bytes, one byte and none.
            for (std::uint32_t radix : {10u, 16u}) {
                std::uint64_t len = radix == 10 ? dec.size() : hex.size();
                const long long sizes[] = {static_cast<long long>(len) + 1,
                                           static_cast<long long>(len),
                                           static_cast<long long>(rng.below(len + 4)), 1, 0};
                for (long long size : sizes) {
                    SCOPED_TRACE("radix " + std::to_string(radix) + " size " +
                                 std::to_string(size));
                    char fill = static_cast<char>('A' + rng.below(26));
                    TextRun fast = runText(mpToText, d, radix, size, fill);
                    TextRun ref = runText(refToText, d, radix, size, fill);
                    EXPECT_EQ(fast.ret, len);
                    EXPECT_EQ(fast.ret, ref.ret);
                    EXPECT_EQ(fast.bytes, ref.bytes);
                    EXPECT_TRUE(fast.guardIntact);
                }
            }
        }
    }
}

TEST(LoadDecimal, FixedTexts) {
    struct Row {
        const char* text;
        Digits d;  // expected, n digits
        std::uint64_t ret;
    } rows[] = {
        // Separators and signs are skipped.
        {"1,000,000", {1000000, 0}, 1},
        {"-42", {42}, 1},
        {"1 000 000 000 000", {0xD4A51000u, 0xE8}, 2},
        // Empty text: the array is still cleared.
        {"", {0, 0, 0}, 0},
        // Exactly one base-10^9 chunk.
        {"999999999", {999999999u}, 1},
        // 2^32 needs five octets: cut to one digit, or filling two.
        {"4294967296", {0}, 1},
        {"4294967296", {0, 1, 0}, 2},
        // 2^64 (twenty characters, nine octets).
        {"18446744073709551616", {0, 0}, 2},
        {"18446744073709551616", {0, 0, 1, 0}, 3},
        // The count follows the text length, high zero digits included.
        {"0000000000000000000000000007", {7, 0, 0, 0, 0, 0, 0, 0}, 3},
        {"abc", {0, 0}, 1},
        // n = 0: nothing to fill.
        {"123", {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("\""s + row.text + "\" into " + std::to_string(row.d.size()));
        LoadRun r = runLoad(mpLoadDecimal, row.text, row.d.size());
        EXPECT_EQ(r.ret, row.ret);
        EXPECT_EQ(r.d, row.d);
    }
}

// L nines give 10^L - 1 exactly, and exactly fill the ⌈L·log₂₅₆10⌉ octets
// reserved for them (L = 1811 lands just above a whole number of octets and
// needs all 189 digits).
TEST(LoadDecimal, NinesAreExact) {
    Digits expect;  // 10^L - 1, grown as 10·x + 9
    std::string nines;
    for (std::uint64_t len = 1; len <= 2000; ++len) {
        std::uint64_t carry = 9;
        for (digit& x : expect) {
            std::uint64_t t = std::uint64_t{x} * 10 + carry;
            x = static_cast<digit>(t);
            carry = t >> 32;
        }
        if (carry) expect.push_back(static_cast<digit>(carry));
        nines += '9';
        std::uint64_t sig = expect.size();
        SCOPED_TRACE("L " + std::to_string(len));
        LoadRun exact = runLoad(mpLoadDecimal, nines, sig);
        EXPECT_EQ(exact.ret, sig);
        EXPECT_EQ(exact.d, padTo(expect, sig));
        LoadRun roomy = runLoad(mpLoadDecimal, nines, sig + 2);
        EXPECT_EQ(roomy.ret, sig);
        EXPECT_EQ(roomy.d, padTo(expect, sig + 2));
        if (len == 1811) {
            EXPECT_EQ(sig, 189u);
        }
        if (len == 1 || len == 9 || len == 10 || len == 19 || len == 1811) {
            LoadRun ref = runLoad(refLoadDecimal, nines, sig + 2);
            EXPECT_EQ(ref.ret, roomy.ret);
            EXPECT_EQ(ref.d, roomy.d);
        }
    }
}

TEST(LoadHex, FixedTexts) {
    struct Row {
        const char* text;
        Digits d;  // expected, n digits
        std::uint64_t ret;
    } rows[] = {
        // The 'x' of a prefix is skipped, the leading '0' adds nothing; both cases accepted.
        {"0xFF", {255}, 1},
        {"ff", {255}, 1},
        {"FF", {255}, 1},
        // Non-hexadecimal letters are skipped, not taken as the end.
        {"g1", {1}, 1},
        {"DEAD_beef", {0xDEADBEEFu, 0}, 2},
        {"", {0, 0}, 0},
        // Nine characters: cut to the low digit, or filling two.
        {"123456789", {0x23456789u}, 1},
        {"123456789", {0x23456789u, 1, 0, 0}, 2},
        // Leading zeros count towards the filled digits.
        {"0x00000000000000001", {1, 0, 0, 0, 0}, 3},
        {"ff", {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("\""s + row.text + "\" into " + std::to_string(row.d.size()));
        LoadRun r = runLoad(mpLoadHex, row.text, row.d.size());
        EXPECT_EQ(r.ret, row.ret);
        EXPECT_EQ(r.d, row.d);
    }
}

// Decimal and hexadecimal texts of random values, decorated with skipped
// characters and leading zeros, loaded into arrays that cut the value, fit it
// exactly or are generous: same digits and counts as the byte-wise loaders,
// and the original value whenever it fits.
TEST(LoadText, AgreesWithBytewiseRadix) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    struct Kind {
        const char* name;
        LoadFn fast, ref;
        std::string (*text)(const digit*, std::uint64_t);
        const char* junk;
    } kinds[] = {
        {"decimal", mpLoadDecimal, refLoadDecimal, decOf, ", _-+abcxyzABC."},
        {"hex", mpLoadHex, refLoadHex, hexOf, ", _-+xyzgG.:"},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        for (std::uint64_t sig : kSizes) {
            if (sig > 157) continue;  // the byte-wise loader is quadratic
            Digits v = randomOperand(rng, sig);
            std::uint64_t s = sigLen(v);
            std::string text = decorate(rng, kind.text(v.data(), v.size()), kind.junk);
            SCOPED_TRACE("text " + text);
            for (std::uint64_t n : {std::uint64_t{0}, s / 2, s, s + 1, s + 7}) {
                SCOPED_TRACE("n " + std::to_string(n));
                LoadRun fast = runLoad(kind.fast, text, n);
                LoadRun ref = runLoad(kind.ref, text, n);
                EXPECT_EQ(fast.ret, ref.ret);
                EXPECT_EQ(fast.d, ref.d);
                if (n >= s) {
                    EXPECT_EQ(fast.d, padTo(v, n));
                }
            }
        }
    }
}

// Text out and back in, both radixes, through the two-call convention.
TEST(LoadText, RoundTrips) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t sig : kSizes) {
        for (int rep = 0; rep < 4; ++rep) {
            Digits d = randomPadded(rng, sig, rng.below(3));
            SCOPED_TRACE("digits " + hexOf(d));
            for (std::uint32_t radix : {10u, 16u}) {
                std::string text = textOf(d, radix);
                Digits back(d.size(), kGarbage);
                LoadFn load = radix == 10 ? mpLoadDecimal : mpLoadHex;
                std::uint64_t ret = load(back.data(), back.size(), text.c_str());
                EXPECT_EQ(back, d) << "radix " << radix;
                EXPECT_GE(ret, sigLen(d));
                EXPECT_LE(ret, d.size());
            }
        }
    }
}

TEST(Octets, LoadFixed) {
    const std::vector<unsigned char> five = {0x01, 0x02, 0x03, 0x04, 0x05};
    struct Row {
        const char* name;
        std::int32_t len;
        Digits d;  // expected, n digits
        std::uint64_t ret;
    } rows[] = {
        // The last octet is the least significant; a partial group fills the low bytes.
        {"n=2", 5, {0x02030405u, 1}, 2},
        {"n=3", 5, {0x02030405u, 1, 0}, 2},
        // Cut to the low digit.
        {"n=1", 5, {0x02030405u}, 1},
        // Four octets: exactly one group.
        {"len 4", 4, {0x01020304u, 0}, 1},
        // No octets: the array is still cleared.
        {"len 0", 0, {0, 0}, 0},
        {"len negative", -3, {0, 0}, 0},
        {"n=0", 5, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Digits d(row.d.size(), kGarbage);
        std::uint64_t ret = mpLoadOctets(d.data(), d.size(), five.data(), row.len);
        EXPECT_EQ(ret, row.ret);
        EXPECT_EQ(d, row.d);
    }
}

TEST(Octets, StoreFixed) {
    using Bytes = std::vector<unsigned char>;
    struct Row {
        const char* name;
        Digits d;
        bool null;
        Bytes out;  // expected, len bytes
        std::uint64_t ret;
    } rows[] = {
        // Zero-padded on the left.
        {"into 8", {0x02030405u, 1}, false, {0, 0, 0, 1, 2, 3, 4, 5}, 5},
        // Too short: the low octets are kept, the count still tells the full size.
        {"into 3", {0x02030405u, 1}, false, {3, 4, 5}, 5},
        {"into 0", {0x02030405u, 1}, false, {}, 5},
        // High zero digits are not significant.
        {"high zeros", {5, 0, 0}, false, {0, 5}, 1},
        // A top digit with its bit 31 set fills all four of its octets.
        {"top bit", {0x80000000u}, false, {0x80, 0, 0, 0}, 4},
        {"zero", {0}, false, {0, 0, 0, 0}, 0},
        {"n=0", {}, false, {0, 0, 0}, 0},
        {"null array", {7, 7}, true, {0, 0, 0, 0}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes buf(row.out.size() + kGuardLen, 0xEE);
        std::uint64_t ret =
            mpStoreOctets(row.null ? nullptr : row.d.data(), row.null ? 0 : row.d.size(),
                          buf.data(), static_cast<std::int32_t>(row.out.size()));
        EXPECT_EQ(ret, row.ret);
        EXPECT_EQ(Bytes(buf.begin(), buf.begin() + static_cast<long>(row.out.size())), row.out);
        EXPECT_EQ(Bytes(buf.begin() + static_cast<long>(row.out.size()), buf.end()),
                  Bytes(kGuardLen, 0xEE));
    }
}

// Octets out and back in: the significant count is ⌈bit length / 8⌉, a
// short buffer keeps the low octets, a short array the low digits.
TEST(Octets, RoundTrips) {
    using Bytes = std::vector<unsigned char>;
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t sig : kSizes) {
        for (int rep = 0; rep < 4; ++rep) {
            Digits d = randomPadded(rng, sig, rng.below(3));
            SCOPED_TRACE("digits " + hexOf(d));
            std::uint64_t n = d.size();
            std::uint64_t octets = (bitLenOf(d) + 7) / 8;
            std::int32_t len = static_cast<std::int32_t>(4 * n + rng.below(6));
            Bytes full(static_cast<std::size_t>(len), 0xEE);
            EXPECT_EQ(mpStoreOctets(d.data(), n, full.data(), len), octets);
            for (std::size_t i = 0; i + octets < full.size(); ++i) ASSERT_EQ(full[i], 0) << i;

            Digits back(n + 1, kGarbage);
            std::uint64_t groups = (static_cast<std::uint64_t>(len) + 3) / 4;
            EXPECT_EQ(mpLoadOctets(back.data(), n + 1, full.data(), len),
                      std::min<std::uint64_t>(n + 1, groups));
            EXPECT_EQ(back, padTo(d, n + 1));

            std::int32_t cut =
                static_cast<std::int32_t>(rng.below(static_cast<std::uint64_t>(len)));
            Bytes low(static_cast<std::size_t>(cut));
            EXPECT_EQ(mpStoreOctets(d.data(), n, low.data(), cut), octets);
            EXPECT_TRUE(std::equal(low.begin(), low.end(), full.end() - cut));

            std::uint64_t few = rng.below(n + 1);
            Digits part(few, kGarbage);
            EXPECT_EQ(mpLoadOctets(part.data(), few, full.data(), len),
                      std::min<std::uint64_t>(few, groups));
            EXPECT_EQ(part, Digits(d.begin(), d.begin() + static_cast<long>(few)));
        }
    }
}

namespace {

template <typename F>
std::string captured(F f) {
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(Show, FixedOutput) {
    const Digits zero2 = {0, 0}, p32 = {0, 1}, small = {0x1234ABCDu, 0x5u, 0};
    const Digits five = {5};
    struct Row {
        const char* name;
        std::string out, expect;
    } rows[] = {
        // Zero in every form, whatever the length.
        {"hex n=0", captured([] { mpShowHex(nullptr, 0, nullptr); }), "0x0"},
        {"hex zeros", captured([&] { mpShowHex(zero2.data(), 2, "\n"); }), "0x0\n"},
        {"bits null", captured([] { mpShowBits(nullptr, 3, nullptr); }), "0b0"},
        {"bits zeros", captured([&] { mpShowBits(zero2.data(), 2, nullptr); }), "0b0"},
        {"decimal zeros", captured([&] { mpShowDecimal(nullptr, zero2.data(), 2, nullptr); }), "0"},
        {"decimal n=0", captured([] { mpShowDecimal("v=", nullptr, 0, ";"); }), "v=0;"},
        // The top digit unpadded, every lower digit as eight characters.
        {"hex 2^32", captured([&] { mpShowHex(p32.data(), 2, nullptr); }), "0x100000000"},
        {"hex high zero digit", captured([&] { mpShowHex(small.data(), 3, "!"); }), "0x51234abcd!"},
        // Bits from the top set bit, across a digit boundary.
        {"bits 5", captured([&] { mpShowBits(five.data(), 1, "\n"); }), "0b101\n"},
        {"bits 2^32", captured([&] { mpShowBits(p32.data(), 2, nullptr); }),
         "0b1" + std::string(32, '0')},
        // Prefix and suffix are printed as text, never as formats.
        {"decimal %", captured([&] { mpShowDecimal("%s%d ", p32.data(), 2, " %n%x"); }),
         "%s%d 4294967296 %n%x"},
        {"hex %", captured([&] { mpShowHex(five.data(), 1, "%s"); }), "0x5%s"},
        {"bits %", captured([&] { mpShowBits(five.data(), 1, "%n"); }), "0b101%n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.out, row.expect);
    }
}

TEST(Show, RandomValues) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (std::uint64_t sig : kSizes) {
        Digits d = randomPadded(rng, sig, rng.below(3));
        SCOPED_TRACE("digits " + hexOf(d));
        EXPECT_EQ(captured([&] { mpShowHex(d.data(), d.size(), "\n"); }), "0x" + hexOf(d) + "\n");
        EXPECT_EQ(captured([&] { mpShowBits(d.data(), d.size(), "\n"); }),
                  "0b" + binaryOf(d) + "\n");
        EXPECT_EQ(captured([&] { mpShowDecimal("= ", d.data(), d.size(), "\n"); }),
                  "= " + decOf(d) + "\n");
    }
}

// ---- Divide-and-conquer decimal conversions ---------------------------------

namespace {

// Thresholds low enough that a few digits reach the recursion; 3 digits is
// the least that a split by 10^19 (two digits) can take.
const textTuning kLowTunings[] = {{3, 20}, {8, 57}, {40, 400}};

std::string tuningName(const textTuning& t) {
    return "thresholds " + std::to_string(t.toDecimalDigits) + " digits, " +
           std::to_string(t.loadDecimalChars) + " chars";
}

// Decimal texts of 10^k - 1, 10^k and 10^k + 1.
std::vector<std::string> powerNeighbours(std::uint64_t k) {
    std::string zeros(k - 1, '0');
    return {std::string(k, '9'), "1" + zeros + "0", "1" + zeros + "1"};
}

}  // namespace

// Random values across the lowered thresholds: the text is the one the
// independent helper writes, and every buffer size (exact, one short, random,
// one byte, none, null) gets the same bytes and length as the byte-wise
// routine.
TEST(DecimalRecursive, ToTextAgreesWithReferences) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (const textTuning& tuning : kLowTunings) {
        SCOPED_TRACE(tuningName(tuning));
        TuningScope scope(tuning);
        for (std::uint64_t sig :
             {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 39, 40, 41, 64, 80, 157}) {
            Digits d = randomPadded(rng, sig, rng.below(3));
            SCOPED_TRACE("digits " + hexOf(d) + " n " + std::to_string(d.size()));
            std::string dec = textOf(d, 10);
            ASSERT_EQ(dec, decOf(d));
            const long long len = static_cast<long long>(dec.size());
            for (long long size : {len + 1, len, static_cast<long long>(rng.below(dec.size() + 4)),
                                   len + 5, 2LL, 1LL, 0LL, -1LL}) {
                SCOPED_TRACE("size " + std::to_string(size));
                char fill = static_cast<char>('A' + rng.below(26));
                TextRun fast = runText(mpToText, d, 10, size, fill);
                TextRun ref = runText(refToText, d, 10, size, fill);
                EXPECT_EQ(fast.ret, dec.size());
                EXPECT_EQ(fast.bytes, ref.bytes);
                EXPECT_TRUE(fast.guardIntact);
            }
        }
    }
}

// Powers of ten and their neighbours with k at and around the split widths
// 19·2^j and the input chunk of nine: 10^k + 1 puts whole zero chunks between
// two ones, the classic fault of a recursive output that drops the padding of
// a low half; 10^k - 1 is the longest text of its bit length and 10^k the
// shortest, so the length estimate from the bit length is tested both ways.
TEST(DecimalRecursive, PowersOfTenAndNeighbours) {
    std::vector<std::uint64_t> ks = {1, 8, 9, 10, 18, 27, 36, 45, 81, 90, 171, 180};
    for (std::uint64_t w = 19; w <= 19 * 64; w *= 2)
        for (std::uint64_t k : {w - 1, w, w + 1, 2 * w - 1, 2 * w + 1}) ks.push_back(k);
    for (const textTuning& tuning : kLowTunings) {
        SCOPED_TRACE(tuningName(tuning));
        TuningScope scope(tuning);
        for (std::uint64_t k : ks) {
            for (const std::string& text : powerNeighbours(k)) {
                SCOPED_TRACE("k " + std::to_string(k) + " text " + text.substr(0, 24));
                Digits d = digitsFromDec(text);
                EXPECT_EQ(textOf(d, 10), text);
                EXPECT_EQ(mpToText(d.data(), d.size(), nullptr, 0, 10), text.size());
                LoadRun load = runLoad(mpLoadDecimal, text, d.size() + 1);
                EXPECT_EQ(load.d, padTo(d, d.size() + 1));
                // Zero chunks in the text itself, split at every width.
                std::string spaced = text + std::string(k % 23, '0');
                LoadRun wide = runLoad(mpLoadDecimal, spaced, sigLen(d) + 3);
                EXPECT_EQ(wide.d, padTo(digitsFromDec(spaced), sigLen(d) + 3));
            }
        }
    }
}

// mpTextBound is the length or one more (decimal), the length (hexadecimal),
// at both ends of each bit length (10^k - 1 and 10^k) and for random values
// with leading zero digits; zero is one character, other radices 0.
TEST(TextBound, BracketsTheLength) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    std::vector<Digits> values = {{}, {0, 0}, {1}, {9}, {10}, {0xFFFFFFFFu, 0}};
    for (std::uint64_t k : {1, 2, 9, 10, 19, 20, 38, 100, 1000, 5000})
        for (const std::string& text : powerNeighbours(k)) values.push_back(digitsFromDec(text));
    for (std::uint64_t sig : {1, 2, 3, 17, 64, 300}) values.push_back(randomPadded(rng, sig, 2));
    for (const Digits& d : values) {
        SCOPED_TRACE("digits " + hexOf(d));
        std::uint64_t dec = mpToText(d.data(), d.size(), nullptr, 0, 10);
        std::uint64_t bound = mpTextBound(d.data(), d.size(), 10);
        EXPECT_TRUE(bound == dec || bound == dec + 1) << bound << " for " << dec;
        EXPECT_EQ(mpTextBound(d.data(), d.size(), 16),
                  mpToText(d.data(), d.size(), nullptr, 0, 16));
        EXPECT_EQ(mpTextBound(d.data(), d.size(), 8), 0u);
    }
}

// Decorated texts of random values loaded through the recursion into arrays
// that cut the value (every partial product then works modulo the array),
// fit it or are generous: same digits and count as the byte-wise loader.
TEST(DecimalRecursive, LoadAgreesWithBytewise) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (const textTuning& tuning : kLowTunings) {
        SCOPED_TRACE(tuningName(tuning));
        TuningScope scope(tuning);
        for (std::uint64_t sig : {1, 2, 3, 7, 8, 13, 16, 31, 33, 64, 100, 140}) {
            Digits v = randomOperand(rng, sig);
            std::uint64_t s = sigLen(v);
            std::string text = decorate(rng, decOf(v), ", _-+abc.");
            SCOPED_TRACE("text " + text);
            for (std::uint64_t n : {std::uint64_t{0}, std::uint64_t{1}, s / 3, s / 2,
                                    s > 0 ? s - 1 : 0, s, s + 1, s + 7}) {
                SCOPED_TRACE("n " + std::to_string(n));
                LoadRun fast = runLoad(mpLoadDecimal, text, n);
                LoadRun ref = runLoad(refLoadDecimal, text, n);
                EXPECT_EQ(fast.ret, ref.ret);
                EXPECT_EQ(fast.d, ref.d);
                if (n >= s) {
                    EXPECT_EQ(fast.d, padTo(v, n));
                }
            }
        }
    }
}

// Texts of every shape at the lengths where the recursion splits (19·b·2^j
// characters and one either side, b the chunks of the leaves) and where the
// leaves' 76-character passes begin and end, through the recursion with the
// thresholds lowered and at the default: random digits with and without
// leading zeros, all nines, 10^k and 10^k ± 1, loaded into arrays that fit
// the value and into arrays that cut it (a third, two digits), against the
// byte-wise loader.
TEST(DecimalRecursive, LoadAtTheSplitsAgreesWithBytewise) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    std::vector<textTuning> tunings(std::begin(kLowTunings), std::end(kLowTunings));
    tunings.push_back({32, 160});
    tunings.push_back(defaultTextTuning());
    std::vector<std::uint64_t> lengths;
    for (std::uint64_t b : {1, 3, 8, 66})
        for (std::uint64_t m = 19 * b; m <= 2200; m *= 2)
            for (std::uint64_t len : {m - 1, m, m + 1, 2 * m - 1, 2 * m + 1})
                lengths.push_back(len);
    for (std::uint64_t p = 76; p <= 760; p += 76)
        for (std::uint64_t len : {p - 1, p, p + 1}) lengths.push_back(len);
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    for (const textTuning& tuning : tunings) {
        SCOPED_TRACE(tuningName(tuning));
        TuningScope scope(tuning);
        for (std::uint64_t len : lengths) {
            std::string random(len, '0');
            for (char& c : random) c = static_cast<char>('0' + rng.below(10));
            random[0] = static_cast<char>('1' + rng.below(9));
            std::string zeros = std::string(1 + rng.below(len), '0') + random.substr(len / 2);
            std::vector<std::string> texts = powerNeighbours(len);
            texts.push_back(random);
            texts.push_back(zeros.substr(0, len));
            for (const std::string& text : texts) {
                SCOPED_TRACE("length " + std::to_string(len) + " text " + text.substr(0, 24));
                // The value cut to n digits is the low n digits of the whole.
                std::uint64_t full = len * 10 / 96 + 2;  // log₂10/32 < 10/96
                LoadRun ref = runLoad(refLoadDecimal, text, full);
                for (std::uint64_t n : {full, full / 3, std::uint64_t{2}}) {
                    SCOPED_TRACE("n " + std::to_string(n));
                    LoadRun fast = runLoad(mpLoadDecimal, text, n);
                    EXPECT_EQ(fast.ret, std::min(n, ref.ret));
                    EXPECT_EQ(fast.d, Digits(ref.d.begin(), ref.d.begin() + n));
                }
            }
        }
    }
}

// L nines through the recursion, both ways: 10^L - 1 exactly, filling the
// ⌈L·log₂₅₆10⌉ octets reserved for them, and printed back as L nines.
TEST(DecimalRecursive, NinesBothWays) {
    TuningScope scope(kLowTunings[0]);
    Digits expect;  // 10^L - 1, grown as 10·x + 9
    std::string nines;
    for (std::uint64_t len = 1; len <= 1900; ++len) {
        std::uint64_t carry = 9;
        for (digit& x : expect) {
            std::uint64_t t = std::uint64_t{x} * 10 + carry;
            x = static_cast<digit>(t);
            carry = t >> 32;
        }
        if (carry) expect.push_back(static_cast<digit>(carry));
        nines += '9';
        if (len > 200 && len % 7 != 0 && len != 1811) continue;
        SCOPED_TRACE("L " + std::to_string(len));
        std::uint64_t sig = expect.size();
        LoadRun exact = runLoad(mpLoadDecimal, nines, sig);
        EXPECT_EQ(exact.ret, sig);
        EXPECT_EQ(exact.d, expect);
        EXPECT_EQ(textOf(expect, 10), nines);
    }
}

// Values of a few thousand decimal characters, out and back in with the
// measured thresholds and with low ones: both ways agree with the
// independent helpers, and the length-only call with the full text.
TEST(DecimalRecursive, RoundTripsLongValues) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    const textTuning tunings[] = {defaultTextTuning(), kLowTunings[1]};
    for (const textTuning& tuning : tunings) {
        SCOPED_TRACE(tuningName(tuning));
        TuningScope scope(tuning);
        for (std::uint64_t sig : {31, 32, 33, 150, 255, 256, 257, 700, 1300}) {
            Digits d = randomPadded(rng, sig, rng.below(2));
            SCOPED_TRACE("sig " + std::to_string(sig) + " digits " + hexOf(d).substr(0, 32));
            std::string dec = textOf(d, 10);
            ASSERT_EQ(dec, decOf(d));
            EXPECT_EQ(mpToText(d.data(), d.size(), nullptr, 0, 10), dec.size());
            Digits back(d.size(), kGarbage);
            mpLoadDecimal(back.data(), back.size(), dec.c_str());
            EXPECT_EQ(back, d);
            EXPECT_EQ(digitsFromDec(dec), padTo(d, sigLen(d)));
        }
    }
}

// ---- Reads of whole runs and the halving powers -----------------------------

// The loader reads 38 or 19 characters at once where they are all decimal:
// texts of every length around those runs, with rare skipped characters
// chosen to fool a byte-parallel test (the neighbours ':' and '/' of the
// digits, '?' whose high nibble is that of a digit, bytes from 0xFA that
// carry when 6 is added, 0xC9 and 0x7F), agree with the byte-wise reference
// and with the same text without them.
TEST(LoadDecimal, RunsWithSkippedCharacters) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    const std::string junk = ":/?;@ \xfa\xff\xc9\x7f";
    std::vector<std::size_t> lengths;
    for (std::size_t len = 1; len <= 120; ++len) lengths.push_back(len);
    for (std::size_t len : {189, 380, 761, 1999, 2000, 2001, 4100}) lengths.push_back(len);
    for (std::size_t len : lengths) {
        std::string clean(len, '0');
        for (char& c : clean) c = static_cast<char>('0' + rng.below(10));
        if (rng.below(3) == 0) clean.assign(len, '9');
        std::string text;
        for (char c : clean) {
            if (rng.below(40) == 0) text += junk[rng.below(junk.size())];
            text += c;
        }
        SCOPED_TRACE("text " + text.substr(0, 60) + " length " + std::to_string(len));
        std::uint64_t n = len / 9 + 2;
        LoadRun fast = runLoad(mpLoadDecimal, text, n);
        LoadRun ref = runLoad(refLoadDecimal, text, n);
        EXPECT_EQ(fast.ret, ref.ret);
        EXPECT_EQ(fast.d, ref.d);
        EXPECT_EQ(runLoad(mpLoadDecimal, clean, n).d, ref.d);
        // Cut to fewer digits than the value needs: the low digits.
        std::uint64_t few = 1 + rng.below(n);
        EXPECT_EQ(runLoad(mpLoadDecimal, text, few).d,
                  Digits(ref.d.begin(), ref.d.begin() + static_cast<long>(few)));
    }
}

// Output splits through the powers 10^(19·c) of the halving sequence of the
// value's chunk count, each the square of the one below or that square over
// 10^19: chunk counts with odd steps (3, 5, 7, 13, 25, 51, 101, 201) and
// even ones, as all nines (every chunk at its maximum), 10^k and 10^k + 1
// (zero chunks between ones) and random texts of random length, written
// back exactly and read back to the same value, at lowered and default
// thresholds.
TEST(DecimalRecursive, HalvingPowersRoundTrip) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    std::vector<std::string> texts;
    for (std::uint64_t c : {2, 3, 4, 5, 7, 8, 13, 16, 25, 32, 51, 64, 101, 128, 201}) {
        for (std::uint64_t k : {19 * c - 1, 19 * c, 19 * c + 1}) {
            texts.push_back(std::string(k, '9'));
            texts.push_back("1" + std::string(k - 1, '0'));
            texts.push_back("1" + std::string(k - 2, '0') + "1");
        }
    }
    for (int rep = 0; rep < 30; ++rep) {
        std::string s(1 + rng.below(4000), '0');
        for (char& c : s) c = static_cast<char>('0' + rng.below(10));
        s[0] = static_cast<char>('1' + rng.below(9));
        texts.push_back(s);
    }
    std::vector<textTuning> tunings(std::begin(kLowTunings), std::end(kLowTunings));
    tunings.push_back(defaultTextTuning());
    for (const textTuning& tuning : tunings) {
        SCOPED_TRACE(tuningName(tuning));
        TuningScope scope(tuning);
        for (const std::string& text : texts) {
            SCOPED_TRACE("text " + text.substr(0, 40) + " length " + std::to_string(text.size()));
            Digits d = digitsFromDec(text);
            EXPECT_EQ(textOf(d, 10), text);
            EXPECT_EQ(decOf(d), text);
            EXPECT_EQ(runLoad(mpLoadDecimal, text, d.size()).d, d);
        }
    }
}

// ---- Scaled remainder tree ----------------------------------------------------

namespace {

// The scaled tree from a few digits on, with leaves from one character (every
// node split as far as the powers go) to a few hundred, its products full or
// cyclic from a few digits on.
const textTuning kScaledTunings[] = {{3, 20, 3, 1},           {3, 20, 4, 19, 4},
                                     {8, 57, 8, 40},          {8, 57, 8, 40, 16},
                                     {32, 2000, 40, 300, 64}, {32, 2000, 40, 300}};

std::string scaledName(const textTuning& t) {
    return tuningName(t) + ", scaled from " + std::to_string(t.scaledDigits) + " digits, leaves " +
           std::to_string(t.scaledLeafChars) + " chars, cyclic from " +
           std::to_string(t.scaledCyclicDigits) + " digits";
}

// Texts that stress the rounding of the fractions at the leaves, each of
// `len` characters: all nines, 10^(len-1) and 10^(len-1) + 1, a run of nines
// above a run of zeros and the other way round, and nines or zeros over a
// random low part (a fraction just below or above a split's boundary).
std::vector<std::string> roundingTexts(TestRng& rng, std::uint64_t len) {
    std::vector<std::string> texts = powerNeighbours(len);
    std::uint64_t cut = 1 + rng.below(len);
    texts.push_back(std::string(cut, '9') + std::string(len - cut, '0'));
    texts.push_back("1" + std::string(cut - 1, '0') + std::string(len - cut, '9'));
    std::string randomLow(len - cut, '0');
    for (char& c : randomLow) c = static_cast<char>('0' + rng.below(10));
    texts.push_back(std::string(cut, '9') + randomLow);
    texts.push_back("1" + std::string(cut - 1, '0') + randomLow);
    return texts;
}

}  // namespace

// Random values with leading zero digits, and the rounding cases at lengths
// around the split widths 19·c of the halving sequence, through the scaled
// tree at lowered thresholds: the text of the independent helper, the
// reference conversion's bytes for a full and a short buffer, and the
// length-only call.
TEST(DecimalScaled, AgreesWithReferences) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    std::vector<std::uint64_t> lengths = {20, 38, 39, 57, 58, 76, 77, 95, 96};
    for (std::uint64_t c = 3; c <= 400; c = c * 2 - 1)
        for (std::uint64_t len : {19 * c - 1, 19 * c, 19 * c + 1, 38 * c + 1})
            lengths.push_back(len);
    for (const textTuning& tuning : kScaledTunings) {
        SCOPED_TRACE(scaledName(tuning));
        TuningScope scope(tuning);
        for (std::uint64_t sig : {3, 4, 5, 8, 9, 17, 33, 40, 41, 64, 157, 300, 1000}) {
            Digits d = randomPadded(rng, sig, rng.below(3));
            SCOPED_TRACE("digits " + hexOf(d).substr(0, 40) + " n " + std::to_string(d.size()));
            std::string dec = textOf(d, 10);
            ASSERT_EQ(dec, decOf(d));
            const long long len = static_cast<long long>(dec.size());
            for (long long size : {len + 1, static_cast<long long>(rng.below(dec.size()) + 1)}) {
                SCOPED_TRACE("size " + std::to_string(size));
                TextRun fast = runText(mpToText, d, 10, size, '#');
                TextRun ref = runText(refToText, d, 10, size, '#');
                EXPECT_EQ(fast.ret, dec.size());
                EXPECT_EQ(fast.bytes, ref.bytes);
                EXPECT_TRUE(fast.guardIntact);
            }
        }
        for (std::uint64_t len : lengths) {
            for (const std::string& text : roundingTexts(rng, len)) {
                SCOPED_TRACE("length " + std::to_string(len) + " text " + text.substr(0, 40));
                Digits d = digitsFromDec(text);
                EXPECT_EQ(textOf(d, 10), text);
                EXPECT_EQ(mpToText(d.data(), d.size(), nullptr, 0, 10), text.size());
            }
        }
    }
}

// Values around the scaled tree's default threshold, at the measured
// thresholds: random ones against the division tree (itself checked against
// the references above), and the rounding cases, loaded by mpLoadDecimal,
// against their own text.
TEST(DecimalScaled, DefaultThresholdCrossed) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    TuningScope scope(defaultTextTuning());
    textTuning division = defaultTextTuning();
    division.scaledDigits = ~std::uint64_t{0};
    std::uint64_t at = defaultTextTuning().scaledDigits;
    for (std::uint64_t sig : {at - 1, at, at + 1, at + 37}) {
        Digits d = randomPadded(rng, sig, rng.below(2));
        SCOPED_TRACE("sig " + std::to_string(sig));
        std::string scaled = textOf(d, 10);
        setTextTuning(division);
        EXPECT_EQ(scaled, textOf(d, 10));
        setTextTuning(defaultTextTuning());
    }
    // 9.63 characters a digit: lengths just below and above the threshold.
    for (std::uint64_t len : {at * 9633 / 1000 + 50, at * 10 + 1}) {
        for (const std::string& text : roundingTexts(rng, len)) {
            SCOPED_TRACE("length " + std::to_string(len) + " text " + text.substr(0, 40));
            LoadRun load = runLoad(mpLoadDecimal, text, len / 9 + 2);
            EXPECT_EQ(textOf(load.d, 10), text);
        }
    }
}
