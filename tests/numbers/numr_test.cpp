// The NUMR object: exact-size growth and truncation, zero held with and
// without stored digits, length-aware comparisons, the octet and hexadecimal
// loaders, release, and the fatal path of a failed growth.
#include "numbers/numr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/num.h"
#include "support/testutil.h"

namespace {

// The digits in use, leading zero digits included.
Digits stored(const NUMR* b) {
    // Cutting at ndig instead of at the highest non-zero digit makes the length part of each
    // comparison: a zero held as {0, 0} and a zero without digits have the same value but compare
    // unequal here.
    return Digits(b->dig, b->dig + b->ndig);
}

using Bytes = std::vector<unsigned char>;

TEST(NumrObject, NewNumberIsZeroWithOneDigitOfStorage) {
    Num b;
    EXPECT_EQ(b->ndig, 0u);
    EXPECT_EQ(b->maxdig, 1u);
    EXPECT_EQ(b->dig[0], 0u);
    EXPECT_EQ(nrIsZero(b), 1);
    EXPECT_EQ(nrIsNonZero(b), 0);
    EXPECT_EQ(nrBitLen(b), 0u);
    EXPECT_EQ(nrSigDigits(b), 0u);
    // The nines make a stray write visible. With length 0 the call may only report the size, even
    // though the pointer is valid this time.
    unsigned char buf[4] = {9, 9, 9, 9};
    EXPECT_EQ(nrStoreOctets(b, nullptr, 0), 1u);  // a zero still needs one byte
    EXPECT_EQ(nrStoreOctets(b, buf, 0), 1u);
    EXPECT_EQ(buf[0], 9);  // a size query writes nothing
}

TEST(NumrObject, ResizeBelowNdigTruncatesAndKeepsStorage) {
    Num b(Digits{1, 2, 3, 4, 5});
    EXPECT_EQ(nr_resize(b, 2), 0);
    EXPECT_EQ(stored(b), (Digits{1, 2}));
    EXPECT_EQ(b->maxdig, 5u);
    for (int i = 2; i < 5; ++i) EXPECT_EQ(b->dig[i], 0u) << "digit " << i;  // cut digits wiped
    // Cutting to 0 turns the value into a zero without digits, while the five digits of storage
    // stay with the number.
    nr_resize(b, 0);
    EXPECT_EQ(b->ndig, 0u);
    EXPECT_EQ(b->maxdig, 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(b->dig[i], 0u) << "digit " << i;
}

TEST(NumrObject, ResizeGrowsToExactlyTheSizeAskedAndZeroFills) {
    Num b;
    nr_resize(b, 4);
    ASSERT_EQ(b->maxdig, 4u);
    b->dig[0] = 10, b->dig[1] = 11, b->dig[2] = 12;
    // ndig is set by hand because growing only provides room. As the next resize shows, it leaves
    // the length of the value alone, so whoever writes the new digits must count them in.
    b->ndig = 3;
    b->dig[3] = 0xDEADBEEF;  // stale digit beyond ndig, must not resurface
    // Growing past maxdig may carry over only the three digits in use. Digit 3 lies inside the old
    // storage but above ndig, so it must come back as 0, like digits 4 to 8.
    EXPECT_EQ(nr_resize(b, 9), 0);
    EXPECT_EQ(b->maxdig, 9u);  // no headroom
    EXPECT_EQ(b->ndig, 3u);    // value unchanged
    EXPECT_EQ(Digits(b->dig, b->dig + 9), (Digits{10, 11, 12, 0, 0, 0, 0, 0, 0}));
    // Within the storage: no reallocation, stale digits below n are cleared.
    b->dig[5] = 0xDEADBEEF;
    digit* before = b->dig;
    nr_resize(b, 6);
    EXPECT_EQ(b->dig, before);
    EXPECT_EQ(b->maxdig, 9u);
    EXPECT_EQ(Digits(b->dig, b->dig + 6), (Digits{10, 11, 12, 0, 0, 0}));
}

TEST(NumrObject, CopyKeepsStoredLengthAndGrowsTarget) {
    struct Row {
        const char* what;
        Digits from;
        Digits into;  // earlier contents of the target
    } rows[] = {
        {"leading zero digits stay counted", {5, 0, 0}, {}},
        {"longer target is cut to the source length", {7}, {1, 2, 3, 4}},
        {"empty source empties the target", {}, {1, 2}},
        {"zero held as two digits", {0, 0}, {9}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // The target starts with digits of its own, so leftovers would show: copying {7} over {1,
        // 2, 3, 4} must leave one digit in use, not four.
        Num u(r.from), w(r.into);
        EXPECT_EQ(nrCopy(w, u), 0);
        EXPECT_EQ(stored(w), r.from);
        EXPECT_EQ(stored(u), r.from);
    }
    Num self(Digits{1, 0, 2});
    nrCopy(self, self);  // copying onto itself changes nothing
    EXPECT_EQ(stored(self), (Digits{1, 0, 2}));
}

TEST(NumrObject, SetSmallHoldsZeroWithoutDigits) {
    Num b(Digits{1, 2, 3, 4});
    // A non-zero value leaves exactly one digit in use, whatever the earlier length was. Zero
    // leaves none, so it takes the empty form and not {0}.
    nrSetSmall(b, 7);
    EXPECT_EQ(stored(b), Digits{7});
    nrSetSmall(b, 0);
    EXPECT_EQ(b->ndig, 0u);
    EXPECT_EQ(b->maxdig, 4u);  // storage only grows
}

TEST(NumrObject, PredicatesSkipLeadingZeroDigits) {
    struct Row {
        const char* what;
        Digits d;
        int zero;
        // For a non-zero number this is 32 for every significant digit below the top one, plus the
        // bit length of the top one. {0, 0, 1, 0} has three significant digits, so it has 32 * 2 +
        // 1 = 65 bits.
        std::uint64_t bits;
        std::uint64_t sig;
    } rows[] = {
        {"zero without digits", {}, 1, 0, 0},
        {"zero held as three digits", {0, 0, 0}, 1, 0, 0},
        {"one", {1}, 0, 1, 1},
        {"one with leading zero digits", {1, 0, 0}, 0, 1, 1},
        {"2^32 - 1 fills one digit", {0xFFFFFFFF}, 0, 32, 1},
        {"2^32 needs a second digit", {0, 1}, 0, 33, 2},
        {"top bit of a digit", {0, 0x80000000, 0}, 0, 64, 2},
        {"non-zero digit below zero digits", {0, 0, 1, 0}, 0, 65, 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Num b(r.d);
        EXPECT_EQ(nrIsZero(b), r.zero);
        EXPECT_EQ(nrIsNonZero(b), 1 - r.zero);
        EXPECT_EQ(nrBitLen(b), r.bits);
        EXPECT_EQ(nrSigDigits(b), r.sig);
        EXPECT_EQ(b->ndig, r.d.size());  // readers do not normalise
    }
}

TEST(NumrObject, EqualAndCmpIgnoreLeadingZeroDigits) {
    struct Row {
        const char* what;
        Digits a, b;
        int cmp;  // nrCmp(a, b); nrEqual follows from it
    } rows[] = {
        {"zero without digits and zero as three digits", {}, {0, 0, 0}, 0},
        {"5 as one digit and as three", {5}, {5, 0, 0}, 0},
        {"longer significant length wins", {0, 1}, {0xFFFFFFFF}, 1},
        {"stored length alone does not decide", {0xFFFFFFFF, 0, 0, 0}, {0, 1}, -1},
        {"top digits decide at equal significant length", {1, 2, 0}, {2, 1}, 1},
        {"same stored length, lowest digit differs", {3, 7, 7}, {4, 7, 7}, -1},
        {"same stored length, leading zeros on one side", {0, 1}, {5, 0}, 1},
        {"equal multi-digit values", {9, 8, 7}, {9, 8, 7}, 0},
        {"zero against a non-zero digit", {0}, {1}, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Num a(r.a), b(r.b);
        EXPECT_EQ(nrCmp(a, b), r.cmp);
        // Swapping the operands must negate the result exactly, which holds nrCmp to the three
        // values -1, 0 and 1 and not merely to a sign.
        EXPECT_EQ(nrCmp(b, a), -r.cmp);
        EXPECT_EQ(nrEqual(a, b), r.cmp == 0 ? 1 : 0);
        EXPECT_EQ(nrEqual(b, a), r.cmp == 0 ? 1 : 0);
    }
}

// Bytes come most significant first and digits least significant first, so groups of four are
// taken from the end. In {1, 2, 3, 4, 5} the last four bytes form digit 0, 0x02030405, and the
// remaining byte becomes digit 1.
TEST(NumrObject, LoadOctetsNormalises) {
    struct Row {
        const char* what;
        Bytes bytes;
        Digits want;  // exactly the digits in use
    } rows[] = {
        {"no bytes", {}, {}},
        {"four zero bytes give a zero without digits", {0, 0, 0, 0}, {}},
        {"a fifth byte starts the second digit", {1, 0, 0, 0, 0}, {0, 1}},
        {"big-endian within and across digits", {1, 2, 3, 4, 5}, {0x02030405, 1}},
        {"leading zero bytes are trimmed", {0, 0, 0, 0, 0, 0, 0, 7}, {7}},
        {"partial top group", {0xAB, 0xCD, 0x01, 0x02, 0x03, 0x04}, {0x01020304, 0xABCD}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Num b(Digits{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});  // earlier value must not leak
        nrLoadOctets(b, r.bytes.data(), r.bytes.size());
        EXPECT_EQ(stored(b), r.want);
        Num fresh;
        nrLoadOctets(fresh, r.bytes.data(), r.bytes.size());
        EXPECT_EQ(stored(fresh), r.want);
        // Storage follows the byte count before leading zeros are trimmed, rounded up to whole
        // digits. Eight bytes holding 7 take (8 + 3) / 4 = 2 digits of storage with one in use,
        // and no bytes leave the single digit of a new number.
        EXPECT_EQ(fresh->maxdig, std::max<std::uint64_t>((r.bytes.size() + 3) / 4, 1));
    }
}

TEST(NumrObject, StoreOctetsSizesAndPads) {
    struct Row {
        const char* what;
        Digits d;
        std::uint64_t need;  // size query
    } rows[] = {
        {"zero held as two digits still needs one byte", {0, 0}, 1},
        {"255 fits one byte", {255}, 1},
        {"256 needs two", {256}, 2},
        {"2^32 needs five", {0, 1}, 5},
        {"leading zero digits add no bytes", {0x01000000, 0, 0}, 4},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Num b(r.d);
        EXPECT_EQ(nrStoreOctets(b, nullptr, 0), r.need);
        // A null buffer makes this a size query whatever length is passed, so the 100 must not
        // lead to a write.
        EXPECT_EQ(nrStoreOctets(b, nullptr, 100), r.need);
    }
    Num v(Digits{0x02030405, 1, 0});
    Bytes wide(8, 0xEE), narrow(3, 0xEE);
    // The result is the number of bytes the value needs, not the number written. It is 5 for the
    // eight-byte buffer, which gets three zero bytes in front, and also for the three-byte one,
    // where a result above the buffer length tells that the value was cut.
    EXPECT_EQ(nrStoreOctets(v, wide.data(), wide.size()), 5u);
    EXPECT_EQ(wide, (Bytes{0, 0, 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(nrStoreOctets(v, narrow.data(), narrow.size()), 5u);  // cut: low bytes kept
    EXPECT_EQ(narrow, (Bytes{3, 4, 5}));
}

TEST(NumrObject, OctetsRoundTripOverRandomLengths) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    for (int iter = 0; iter < 200; ++iter) {
        Bytes bytes(rng.below(70));
        // About one byte in three is forced to zero, so inputs that begin with zero bytes come up
        // often.
        for (auto& x : bytes) x = static_cast<unsigned char>(rng.below(3) ? rng.next() : 0);
        Num b;
        nrLoadOctets(b, bytes.data(), bytes.size());
        EXPECT_EQ(b->ndig, nrSigDigits(b));
        Bytes out(bytes.size() + 4, 0xEE);
        std::uint64_t sig = nrStoreOctets(b, out.data(), out.size());
        std::size_t lead = 0;
        while (lead < bytes.size() && bytes[lead] == 0) ++lead;
        ASSERT_EQ(sig, bytes.size() - lead);
        EXPECT_EQ(Bytes(out.begin() + 4, out.end()), bytes);
    }
}

// Eight characters make a digit, counted from the end of the text: "123456789" gives 0x23456789
// and then a second digit 1.
TEST(NumrObject, LoadHexSizesOneDigitPerEightCharacters) {
    struct Row {
        const char* what;
        const char* text;
        std::uint64_t maxdig;  // storage of a fresh number afterwards
        std::uint64_t filled;  // the reader's count
        Digits want;
    } rows[] = {
        {"two characters, one digit", "ff", 1, 1, {255}},
        {"nine characters need two digits", "123456789", 2, 2, {0x23456789, 1}},
        {"empty text", "", 1, 0, {}},
        {"leading zeros are filled but not kept", "0000000000000001", 2, 2, {1}},
        {"odd length rounds up to a whole byte",
         "1FFFFFFFFFFFFFFFF",
         3,
         3,
         {0xFFFFFFFF, 0xFFFFFFFF, 1}},
        {"upper and lower case", "aBcDeF", 1, 1, {0xABCDEF}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Num b;
        // The returned count is taken before normalising. Sixteen characters fill two digits, so
        // "0000000000000001" returns 2 although only one digit stays in use.
        EXPECT_EQ(nrLoadHex(b, r.text), r.filled);
        EXPECT_EQ(b->maxdig, r.maxdig);
        EXPECT_EQ(stored(b), r.want);
        Num old(Digits{1, 2, 3, 4, 5});  // a longer earlier value is replaced
        nrLoadHex(old, r.text);
        EXPECT_EQ(stored(old), r.want);
    }
}

TEST(NumrObject, ReleaseNullsTheHandle) {
    NUMR* b = nrNew();
    nr_resize(b, 50);
    b->ndig = 50;
    // nrRelease takes the address of the pointer so that it can null it, and the freed number can
    // no longer be reached through this variable.
    nrRelease(&b);
    EXPECT_EQ(b, nullptr);
}

TEST(NumrObjectDeathTest, FailedGrowthIsFatal) {
    // In this style the child process runs the test binary afresh instead of continuing from a
    // plain fork, so it does not depend on threads that exist in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 2^61 digits of four bytes are 2^63 bytes, more than an allocation can supply, so the growth
    // has to fail. The statement runs in a child process, which must end with status 1 and the
    // message on standard error.
    EXPECT_EXIT(
        {
            NUMR* b = nrNew();
            nr_resize(b, std::uint64_t{1} << 61);
        },
        testing::ExitedWithCode(1), "Numerion Error: nr_resize: Failed to realloc memory\\.");
}

}  // namespace
