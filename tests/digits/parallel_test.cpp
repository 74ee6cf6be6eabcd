// Worker threads: a task runs exactly once, on a thread when the budget has
// room and in the caller otherwise, and hands its exception to join; the
// routines that fork (the product trees of factorials and binomials) give
// the same digits with one thread and with several, at fork thresholds low
// enough that nearly every node forks. The interrupt countdown, which worker
// threads decrement too, still stops such a run and leaves the next intact.
#include "digits/parallel.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "digits/digits.h"
#include "support/ref_core.h"
#include "support/testutil.h"
#include "support/tuning_scope.h"

namespace {

struct threadLimitScope {
    unsigned before;
    explicit threadLimitScope(unsigned n) : before(mpSetThreadLimit(n)) {}
    ~threadLimitScope() { mpSetThreadLimit(before); }
};

Digits factorialOf(std::uint32_t n) {
    Digits w(mpFactorialDigits(n));
    mpFactorial(w.data(), n, w.size());
    return w;
}

Digits binomialOf(std::uint32_t n, std::uint32_t k) {
    Digits w(mpBinomialDigits(n, k));
    mpBinomial(w.data(), n, k, w.size());
    return w;
}

TEST(ParallelTest, TaskRunsOnceWhereverItRuns) {
    for (unsigned limit : {1u, 2u, 8u}) {
        threadLimitScope scope(limit);
        for (bool worth : {false, true}) {
            std::atomic<int> runs{0};
            pthread_t where{};
            mpTask t(worth, [&] {
                ++runs;
                where = pthread_self();
            });
            t.join();
            t.join();  // a second join does nothing
            EXPECT_EQ(runs.load(), 1);
            const bool here = pthread_equal(where, pthread_self()) != 0;
            EXPECT_EQ(here, !(worth && limit > 1)) << "limit " << limit;
        }
    }
}

TEST(ParallelTest, JoinRethrowsAndTheDestructorWaits) {
    threadLimitScope scope(4);
    mpTask failing(true, [] { throw mpInterrupted{}; });
    EXPECT_THROW(failing.join(), mpInterrupted);

    std::atomic<bool> finished{false};
    try {
        mpTask slow(true, [&] {
            volatile std::uint64_t x = 0;
            for (int i = 0; i < 20000000; ++i) x = x + 1;
            finished = true;
        });
        throw 1;  // the caller unwinds before it joins
    } catch (int) {
    }
    EXPECT_TRUE(finished.load()) << "destructor returned before the worker ended";
}

TEST(ParallelTest, BudgetIsNeverExceeded) {
    threadLimitScope scope(3);
    std::atomic<int> running{0}, most{0};
    auto work = [&] {
        const int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        volatile std::uint64_t x = 0;
        for (int i = 0; i < 2000000; ++i) x = x + 1;
        --running;
    };
    std::vector<mpTask*> tasks;
    for (int i = 0; i < 6; ++i) tasks.push_back(new mpTask(true, work));
    for (mpTask* t : tasks) t->join();
    for (mpTask* t : tasks) delete t;
    EXPECT_LE(most.load(), 2) << "more workers than the budget's room beside the caller";
}

TEST(ParallelTest, ProductTreesAgreeWithOneThread) {
    TuningScope tuning;
    setParallelTuning({1});
    combinTuning c = currentCombinTuning();
    c.leafLimbs = 2;
    c.swingFactorialN = 20;
    setCombinTuning(c);
    const std::uint32_t factorials[] = {300, 4099, 20000};
    const std::uint32_t binomials[][2] = {{5000, 2500}, {30000, 40}, {100000, 300}, {2000, 1999}};
    std::vector<Digits> want;
    {
        threadLimitScope one(1);
        for (std::uint32_t n : factorials) want.push_back(factorialOf(n));
        for (const auto& b : binomials) want.push_back(binomialOf(b[0], b[1]));
    }
    for (unsigned limit : {2u, 4u, 15u}) {
        threadLimitScope many(limit);
        std::size_t i = 0;
        for (std::uint32_t n : factorials)
            EXPECT_EQ(factorialOf(n), want[i++]) << n << "! limit " << limit;
        for (const auto& b : binomials)
            EXPECT_EQ(binomialOf(b[0], b[1]), want[i++]) << "C(" << b[0] << ", " << b[1] << ")";
    }
}

// The transform's primes on threads of their own: products and squares at
// transform sizes (the threshold lowered) against the schoolbook reference,
// with every fork taken, with none, and with a budget too small for all.
TEST(ParallelTest, TransformPrimesOnThreads) {
    TuningScope tuning;
    setParallelTuning({1});
    mulTuning t = currentMulTuning();
    t.nttDigits = t.sqrNttDigits = 64;
    setMulTuning(t);
    TestRng rng(41);
    for (std::uint64_t n : {70u, 333u, 1500u}) {
        const Digits u = randomFull(rng, n), v = randomOperand(rng, n + 17);
        Digits want(u.size() + v.size()), want2(2 * u.size());
        refMul(want.data(), u.data(), u.size(), v.data(), v.size());
        refMul(want2.data(), u.data(), u.size(), u.data(), u.size());
        for (unsigned limit : {1u, 2u, 4u}) {
            threadLimitScope scope(limit);
            Digits w(want.size()), w2(want2.size());
            mpMulUnbalanced(w.data(), u.data(), u.size(), v.data(), v.size());
            mpSqr(w2.data(), u.data(), u.size());
            EXPECT_EQ(w, want) << n << " digits, limit " << limit;
            EXPECT_EQ(w2, want2) << n << " digits squared, limit " << limit;
        }
    }
}

TEST(ParallelTest, CountdownStopsAThreadedRun) {
    TuningScope tuning;
    setParallelTuning({1});
    combinTuning c = currentCombinTuning();
    c.leafLimbs = 2;
    setCombinTuning(c);
    threadLimitScope many(4);
    const Digits want = factorialOf(20000);
    int stopped = 0;
    for (std::uint64_t n = 1; n < (1u << 20); n *= 2) {
        mpInterruptAfter(n);
        try {
            Digits got = factorialOf(20000);
            mpInterruptAfter(0);
            EXPECT_EQ(got, want);
            break;
        } catch (const mpInterrupted&) {
            ++stopped;
        }
    }
    mpInterruptAfter(0);
    EXPECT_GT(stopped, 0);
    EXPECT_EQ(factorialOf(20000), want) << "a run after the interrupts";
}

}  // namespace
