// Interrupting the long routines: the request waits while checks are
// disarmed and throws once they are armed; with the test countdown each long
// routine is stopped at its first, second, ... check until one run completes,
// and that run (and a run after every interrupt) must give the result of an
// uninterrupted one. Under the sanitizer build the leak check at exit proves
// that every interrupted run gave its scratch storage back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "numbers/numr.h"
#include "support/testutil.h"
#include "support/tuning_scope.h"

namespace {

struct countdownOff {
    ~countdownOff() { mpInterruptAfter(0); }
};

// Runs fn with the countdown at 1, 2, 4, ...: each run must throw until one
// completes, and that one must leave what fn leaves without a countdown.
// The routine must check at least once.
void stopsAtEveryCheck(const std::function<std::string()>& fn) {
    countdownOff off;
    const std::string want = fn();
    int stopped = 0;
    for (std::uint64_t n = 1;; n *= 2) {
        mpInterruptAfter(n);
        bool threw = false;
        std::string got;
        try {
            got = fn();
        } catch (const mpInterrupted&) {
            threw = true;
            ++stopped;
        }
        mpInterruptAfter(0);
        if (!threw) {
            EXPECT_EQ(got, want) << "countdown " << n;
            break;
        }
        ASSERT_EQ(fn(), want) << "after an interrupt at check " << n;
        ASSERT_LT(n, std::uint64_t{1} << 40) << "the routine never completes";
    }
    EXPECT_GE(stopped, 1) << "the routine never checks";
}

TEST(Interrupt, RequestWaitsUntilArmedAndThrowsOnce) {
    EXPECT_FALSE(mpInterruptPending());
    mpInterruptRequest();
    EXPECT_TRUE(mpInterruptPending());
    EXPECT_NO_THROW(mpCheckInterrupt());  // disarmed: the request waits
    bool before = mpInterruptArm(true);
    EXPECT_FALSE(before);
    EXPECT_THROW(mpCheckInterrupt(), mpInterrupted);
    mpInterruptClear();
    EXPECT_FALSE(mpInterruptPending());
    EXPECT_NO_THROW(mpCheckInterrupt());  // armed, nothing requested
    EXPECT_TRUE(mpInterruptArm(false));
}

// The routines of the digit layer on operands long enough for their
// subquadratic methods.
TEST(Interrupt, EveryLongDigitRoutineUnwinds) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    const std::uint64_t n = 6000;
    const Digits u = randomFull(rng, n), v = randomFull(rng, n);
    const Digits shortV = randomFull(rng, 700);
    Digits odd = randomFull(rng, 40);
    odd[0] |= 1;
    const Digits base = randomFull(rng, 40), e = randomFull(rng, 40);

    struct Case {
        const char* name;
        std::function<std::string()> run;
    };
    const std::vector<Case> cases = {
        {"mpMul",
         [&] {
             Digits w(2 * n);
             mpMul(w.data(), u.data(), v.data(), n);
             return hexOf(w);
         }},
        {"mpMulUnbalanced (schoolbook rows)",
         [&] {
             Digits longU(200000, 0x9E3779B9u), w(200000 + 100);
             mpMulUnbalanced(w.data(), longU.data(), 200000, shortV.data(), 100);
             return hexOf(w);
         }},
        {"mpSqr",
         [&] {
             Digits w(2 * n);
             mpSqr(w.data(), u.data(), n);
             return hexOf(w);
         }},
        {"mpDivMod (recursive)",
         [&] {
             Digits uu = u;
             uu.insert(uu.end(), v.begin(), v.end());
             Digits q(2 * n), r(2 * n);
             mpDivMod(q.data(), r.data(), uu.data(), 2 * n, v.data(), n);
             return hexOf(q) + hexOf(r);
         }},
        {"mpDivMod (schoolbook)",
         [&] {
             Digits q(n), r(n);
             mpDivMod(q.data(), r.data(), u.data(), n, shortV.data(), 300);
             return hexOf(q) + hexOf(r);
         }},
        {"mpPowMod",
         [&] {
             Digits w(40);
             mpPowMod(w.data(), base.data(), e.data(), odd.data(), 40);
             return hexOf(w);
         }},
        {"mpPowModBinary",
         [&] {
             Digits w(40);
             mpPowModBinary(w.data(), base.data(), e.data(), odd.data(), 40);
             return hexOf(w);
         }},
        {"mpFloorSqrt",
         [&] {
             Digits w(n);
             mpFloorSqrt(w.data(), u.data(), n);
             return hexOf(w);
         }},
        {"mpFloorCbrt",
         [&] {
             Digits w(n);
             mpFloorCbrt(w.data(), u.data(), n);
             return hexOf(w);
         }},
        {"mpToText",
         [&] {
             std::uint64_t len = mpToText(u.data(), n, nullptr, 0, 10);
             std::string text(len + 1, '\0');
             mpToText(u.data(), n, text.data(), len + 1, 10);
             return text;
         }},
        {"mpToText (scaled remainder tree)",
         [&] {
             textTuning t = defaultTextTuning();
             t.scaledDigits = 1000;
             TuningScope scope(t);
             std::uint64_t len = mpToText(u.data(), n, nullptr, 0, 10);
             std::string text(len + 1, '\0');
             mpToText(u.data(), n, text.data(), len + 1, 10);
             return text;
         }},
        {"mpGcd",
         [&] {
             Digits w(n);
             mpGcd(w.data(), u.data(), v.data(), n);
             return hexOf(w);
         }},
        {"mpInvMod",
         [&] {
             Digits w(40);
             int none = mpInvMod(w.data(), base.data(), odd.data(), 40);
             return hexOf(w) + std::to_string(none);
         }},
        {"mpProbablePrime",
         [&] {
             // 2^127 - 1 passes every round.
             Digits m(4, 0xFFFFFFFFu);
             m[3] = 0x7FFFFFFFu;
             return std::to_string(mpProbablePrime(m.data(), 4));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stopsAtEveryCheck(c.run);
    }
}

// The number objects' loops: nrPow's squarings and the random prime search.
TEST(Interrupt, NumberLoopsUnwind) {
    auto text = [](const NUMR* x) { return hexOf(x->dig, x->ndig); };
    stopsAtEveryCheck([&] {
        nrOwned b, w;
        nrSetSmall(b, 3);
        nrPow(w, b, 200000);
        return text(w);
    });
    stopsAtEveryCheck([&] {
        platformPinTimeBlock(1);  // before seeding: the key is made from it
        randomSeed(12345);
        nrOwned w;
        int none = nrRandomPrime(w, 512);
        platformPinTimeBlock(0);
        return text(w) + std::to_string(none);
    });
}

}  // namespace
