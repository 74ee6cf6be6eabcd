// Temporary numbers: fresh values, release down to a mark, reuse of released
// objects looking exactly like new ones, and the debug dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "interp/interp.h"

namespace {

std::string stdoutOf(void (*f)()) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

std::string refOf(const NUMR* x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "ref=%p", static_cast<const void*>(x));
    return buf;
}

// True when every allocated digit is zero and ndig is 0, as nrNew leaves it.
bool isFreshZero(const NUMR* x) {
    if (x->ndig != 0 || x->maxdig < 1) return false;
    for (std::uint64_t i = 0; i < x->maxdig; ++i)
        if (x->dig[i] != 0) return false;
    return true;
}

// Every test starts and ends with an empty stack.
class NrStack : public testing::Test {
  protected:
    void SetUp() override { nrstackRelease(0); }
    void TearDown() override { nrstackRelease(0); }
};

TEST_F(NrStack, NewTemporariesHoldTheirValues) {
    const struct {
        std::uint32_t v;
        std::uint64_t ndig;
    } rows[] = {
        {0, 0},            // zero is ndig 0, not one zero digit
        {1, 1},            // the truth value
        {0xFFFFFFFFu, 1},  // the whole digit, no sign trouble
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.v);
        NUMR* x = nrTempSmall(row.v);
        EXPECT_EQ(x->ndig, row.ndig);
        EXPECT_EQ(x->dig[0], row.v);
    }
    NUMR* z = nrTemp();
    EXPECT_TRUE(isFreshZero(z));
    EXPECT_EQ(nrstackDepth(), 4);
}

TEST_F(NrStack, ReleaseToAMarkKeepsOlderTemporaries) {
    NUMR* a = nrTempSmall(11);
    NUMR* b = nrTempSmall(22);
    int mark = nrstackDepth();
    ASSERT_EQ(mark, 2);
    for (std::uint32_t i = 0; i < 5; ++i) nrTempSmall(100 + i);
    EXPECT_EQ(nrstackDepth(), 7);
    nrstackRelease(mark);
    EXPECT_EQ(nrstackDepth(), mark);
    // The temporaries made before the mark are untouched and still first.
    EXPECT_EQ(a->dig[0], 11u);
    EXPECT_EQ(b->dig[0], 22u);
    // Releasing to the current depth is a no-op.
    nrstackRelease(mark);
    EXPECT_EQ(nrstackDepth(), mark);
    nrstackRelease(0);
    EXPECT_EQ(nrstackDepth(), 0);
}

TEST_F(NrStack, ReusedObjectsLookNew) {
    // Temporaries that held multi-digit values, some with leading zero digits
    // counted in ndig, are released; whatever comes back must be a clean zero
    // (or exactly v for nrTempSmall), never a leftover digit.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (std::uint64_t n = 1; n <= 12; ++n) {
            NUMR* x = nrTemp();
            nr_resize(x, n);
            for (std::uint64_t i = 0; i < n; ++i) x->dig[i] = 0xFFFFFFFFu;
            x->ndig = n;
        }
        nrstackRelease(0);
        for (int i = 0; i < 12; ++i) {
            NUMR* z = nrTemp();
            EXPECT_TRUE(isFreshZero(z));
            NUMR* s = nrTempSmall(7);
            EXPECT_EQ(s->ndig, 1u);
            EXPECT_EQ(nrSigDigits(s), 1u);
            EXPECT_EQ(s->dig[0], 7u);
        }
        nrstackRelease(0);
    }
}

TEST_F(NrStack, ManyTemporariesSurviveGrowth) {
    // Far more handles than any first allocation holds.
    const std::uint32_t count = 100000;
    std::vector<NUMR*> made;
    for (std::uint32_t i = 0; i < count; ++i) made.push_back(nrTempSmall(i));
    EXPECT_EQ(nrstackDepth(), static_cast<int>(count));
    for (std::uint32_t i = 0; i < count; i += 997) EXPECT_EQ(made[i]->dig[0], i);
    nrstackRelease(static_cast<int>(count / 2));
    for (std::uint32_t i = 0; i < count / 2; i += 997) EXPECT_EQ(made[i]->dig[0], i);
    nrstackRelease(0);
    EXPECT_EQ(nrstackDepth(), 0);
}

TEST_F(NrStack, DumpOfEmptyStack) {
    EXPECT_EQ(stdoutOf(nrstackDump), "NRSTACK DUMP:\n0 NUMRs in nrstack\n");
}

TEST_F(NrStack, DumpListsNewestFirst) {
    NUMR* a = nrTempSmall(5);
    NUMR* b = nrTemp();  // ndig 0 prints as 0
    NUMR* c = nrTemp();
    nrLoadHex(c, "10000000000000000");  // 2^64, three digits
    std::string expected = "NRSTACK DUMP:\n";
    expected += "[1] 18446744073709551616 " + refOf(c) + "\n";
    expected += "[2] 0 " + refOf(b) + "\n";
    expected += "[3] 5 " + refOf(a) + "\n";
    expected += "3 NUMRs in nrstack\n";
    EXPECT_EQ(stdoutOf(nrstackDump), expected);
}

TEST_F(NrStack, IterationsReuseObjectsAndStorage) {
    // The same pushes after the same mark, as a loop iteration makes them:
    // from the second round on every temporary is the same object with the
    // same digit array (grown once, then kept), so the allocator is not
    // asked; and it still starts as a clean zero.
    NUMR* outer = nrTempSmall(9);
    int mark = nrstackDepth();
    std::vector<NUMR*> objects;
    std::vector<digit*> storage;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        for (std::uint64_t n = 1; n <= 6; ++n) {
            NUMR* x = nrTemp();
            EXPECT_TRUE(isFreshZero(x));
            nr_resize(x, n);
            for (std::uint64_t i = 0; i < n; ++i) x->dig[i] = 0xFFFFFFFFu;
            x->ndig = n;
            if (round == 0) {
                objects.push_back(x);
                storage.push_back(x->dig);
            } else {
                EXPECT_EQ(x, objects[n - 1]);
                EXPECT_EQ(x->dig, storage[n - 1]);
            }
        }
        nrstackRelease(mark);
        EXPECT_EQ(outer->dig[0], 9u);
    }
}

TEST_F(NrStack, LowSlotsReuseLargeStorageWhileItsValuesFillIt) {
    // A loop over numbers of thousands of digits: its temporaries keep their
    // arrays from round to round as the small ones do, and still start as
    // clean zeros. Storage that a small value leaves mostly unused is not
    // kept, so what comes back is then a zero of nrNew's size.
    struct Row {
        const char* what;
        std::uint64_t digits;  // the storage each round's values have
        std::uint64_t used;    // the significant digits the value fills
        bool kept;
    } rows[] = {
        {"200 digits, full", 200, 200, true},
        {"5000 digits, half", 5000, 2500, true},
        {"5000 digits, a few", 5000, 3, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        digit* storage = nullptr;
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            NUMR* x = nrTemp();
            EXPECT_TRUE(isFreshZero(x));
            if (round > 0) {
                if (r.kept) {
                    EXPECT_EQ(x->dig, storage);
                } else {
                    EXPECT_EQ(x->maxdig, 1u);
                }
            }
            nr_resize(x, r.digits);
            for (std::uint64_t i = 0; i < r.used; ++i) x->dig[i] = 0xFFFFFFFFu;
            x->ndig = r.used;
            storage = x->dig;
            nrstackRelease(0);
        }
    }
}

TEST_F(NrStack, NewestTemporaryAboveAMark) {
    NUMR* a = nrTempSmall(1);
    int mark = nrstackDepth();
    EXPECT_FALSE(nrstackIsNewest(mark, a));  // made before the mark
    NUMR* b = nrTempSmall(2);
    EXPECT_TRUE(nrstackIsNewest(mark, b));
    NUMR* c = nrTemp();
    EXPECT_FALSE(nrstackIsNewest(mark, b));  // no longer the newest
    EXPECT_TRUE(nrstackIsNewest(mark, c));
    nrstackRelease(mark);
    EXPECT_FALSE(nrstackIsNewest(mark, a));
}

TEST_F(NrStack, ReleaseKeepingOneTemporary) {
    NUMR* older = nrTempSmall(1);
    int mark = nrstackDepth();
    NUMR* a = nrTempSmall(2);
    NUMR* b = nrTempSmall(3);
    NUMR* c = nrTempSmall(4);
    (void)a;
    (void)c;
    // b survives alone above the mark, same object, same value.
    EXPECT_EQ(nrstackReleaseKeeping(mark, b), 1);
    EXPECT_EQ(nrstackDepth(), mark + 1);
    EXPECT_EQ(b->dig[0], 3u);
    EXPECT_EQ(older->dig[0], 1u);
    // It is the newest temporary now: the dump shows it first.
    std::string dump = stdoutOf(nrstackDump);
    EXPECT_EQ(dump.find("[1] 3 " + refOf(b)), std::string("NRSTACK DUMP:\n").size());
    // Not among the released (below the mark, or no temporary at all): a
    // plain release that leaves it alone.
    nrTempSmall(5);
    EXPECT_EQ(nrstackReleaseKeeping(mark, older), 0);
    EXPECT_EQ(nrstackDepth(), mark);
    EXPECT_EQ(older->dig[0], 1u);
    NUMR* own = nrNew();
    nrSetSmall(own, 6);
    nrTempSmall(7);
    EXPECT_EQ(nrstackReleaseKeeping(mark, own), 0);
    EXPECT_EQ(nrstackDepth(), mark);
    EXPECT_EQ(own->dig[0], 6u);
    nrRelease(&own);
    // Nothing above the mark: nothing to do.
    EXPECT_EQ(nrstackReleaseKeeping(mark, older), 0);
    EXPECT_EQ(nrstackDepth(), mark);
}

}  // namespace
