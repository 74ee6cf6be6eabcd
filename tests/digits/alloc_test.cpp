// Allocation, wiping and the fatal error.
#include <gtest/gtest.h>

#include <cstdlib>

#include "digits/digits.h"

TEST(Alloc, ZeroFilledAndAtLeastOneDigit) {
    digit* a = mpAlloc(0);  // a zero length still yields one usable digit
    EXPECT_EQ(a[0], 0u);
    a[0] = 7;
    mpRelease(a, 1);
    digit* b = mpAlloc(1000);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(b[i], 0u);
    mpRelease(b, 1000);
}

TEST(Alloc, ScratchIsReleasedAtScopeEnd) {
    mpScratch s(16);
    EXPECT_EQ(s.n, 16u);
    s.p[15] = 1;
    mpScratch z(0);
    EXPECT_EQ(z.n, 1u);  // released with the length it was allocated with
}

TEST(Alloc, WipeClearsBytes) {
    unsigned char buf[37];
    for (auto& c : buf) c = 0xAB;
    mpWipe(buf, sizeof buf);
    for (auto c : buf) EXPECT_EQ(c, 0);
}

TEST(Alloc, SimpleMoves) {
    digit w[4] = {9, 9, 9, 9};
    mpSetSmall(w, 1, 4);
    EXPECT_EQ(w[0], 1u);
    EXPECT_EQ(w[3], 0u);
    digit u[4] = {1, 2, 3, 4};
    mpCopy(w, u, 4);
    EXPECT_EQ(w[3], 4u);
    mpCopy(u, u + 1, 3);  // ascending copy within one array
    EXPECT_EQ(u[0], 2u);
    EXPECT_EQ(u[2], 4u);
    mpClear(w, 4);
    EXPECT_EQ(mpAllZero(w, 4), 1);
    mpClear(nullptr, 0);  // zero length touches nothing
}

using AllocDeathTest = ::testing::Test;

TEST_F(AllocDeathTest, ExhaustionIsFatalWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(mpAlloc(std::uint64_t{1} << 62), ::testing::ExitedWithCode(1),
                "^Numerion Error: mpAlloc: Unable to allocate memory.\n$");
    // A sanitizer build may warn about the size before the report.
    EXPECT_EXIT(mpAllocBytes(~std::size_t{0} >> 1), ::testing::ExitedWithCode(1),
                "Numerion Error: ALLOC_BYTES: Unable to allocate memory.\n$");
}
