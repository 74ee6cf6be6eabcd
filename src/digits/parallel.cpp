// The thread budget and mpTask (see parallel.h): one POSIX thread per task,
// started only while the budget has room. A pool would save the start-up
// (some tens of microseconds), which the fork threshold already keeps below
// a percent of the work a task is given.
#include "digits/parallel.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "digits/digits.h"

namespace {

// Measured with `make calibrate CALIBRATE_ARGS='--filter parallel'` (wall
// clock, C(10^6, 5·10^5), whose product tree is the whole work; 15 logical
// processors, shared and loaded): forking from 4000–20000 digits of a node's
// result took 0.88–0.99 of the time at 20000 and 0.65–0.75 of the time with
// one thread; from 80000 on the tree gains little, since only its top nodes
// fork. 8000 sits in the middle of the flat stretch.
constexpr std::uint64_t kForkDigits = 8000;
constexpr parallelTuning kDefaultTuning = {kForkDigits};
parallelTuning tuning = kDefaultTuning;

// Worker stacks: the library's recursions are logarithmic in the size with
// small frames (a few kilobytes at most); 4 MiB is ample.
constexpr std::size_t kWorkerStack = 4u << 20;

[[maybe_unused]] unsigned processorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    unsigned n = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<unsigned>(CPU_COUNT(&set));
    const unsigned hw = std::thread::hardware_concurrency();
    if (n == 0 || (hw != 0 && hw < n)) n = hw;
    return n == 0 ? 1 : n;
}

// A limit on the address space or the data segment (ulimit -v, -d) says
// that memory counts more than time: workers would add their stacks and a
// transform buffer each to what a computation needs, and could make one that
// fits on one thread fail.
[[maybe_unused]] bool memoryLimited() {
    rlimit r{};
    for (int what : {RLIMIT_AS, RLIMIT_DATA})
        if (getrlimit(what, &r) == 0 && r.rlim_cur != RLIM_INFINITY) return true;
    return false;
}

// The process's default: every processor it may use, fewer by ZOLT_THREADS
// (a count from 1; anything else is ignored); one under a memory limit.
unsigned defaultLimit() {
#if defined(ZOLT_NO_THREADS) || defined(ZOLT_FUZZ)
    return 1;
#else
    if (memoryLimited()) return 1;
    unsigned n = processorCount();
    if (const char* env = std::getenv("ZOLT_THREADS")) {
        char* end = nullptr;
        errno = 0;
        const unsigned long v = std::strtoul(env, &end, 10);
        if (errno == 0 && end != env && *end == '\0' && v >= 1 && v < n)
            n = static_cast<unsigned>(v);
    }
    return n;
#endif
}

std::atomic<unsigned> limit{0};  // 0 until first asked
std::atomic<unsigned> busy{0};   // worker threads running

}  // namespace

struct mpTask::state {
    pthread_t id;
    std::function<void()>* work;
    std::exception_ptr error;
};

namespace {

void* runWorker(void* arg) {
    auto* s = static_cast<mpTask::state*>(arg);
    try {
        (*s->work)();
    } catch (...) {
        s->error = std::current_exception();
    }
    return nullptr;
}

// Starts s on a thread of its own with every signal blocked; false when
// the system refuses one (the caller then runs the work itself).
bool startWorker(mpTask::state* s) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, kWorkerStack);
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    const int rc = pthread_create(&s->id, &attr, runWorker, s);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    pthread_attr_destroy(&attr);
    return rc == 0;
}

}  // namespace

unsigned mpThreadLimit() {
    unsigned n = limit.load(std::memory_order_relaxed);
    if (n == 0) {
        n = defaultLimit();
        limit.store(n, std::memory_order_relaxed);
    }
    return n;
}

unsigned mpSetThreadLimit(unsigned n) {
    const unsigned before = mpThreadLimit();
    limit.store(n == 0 ? defaultLimit() : n, std::memory_order_relaxed);
    return before;
}

parallelTuning currentParallelTuning() {
    return tuning;
}

void setParallelTuning(const parallelTuning& t) {
    tuning = t;
    if (tuning.forkDigits < 1) tuning.forkDigits = 1;
}

parallelTuning defaultParallelTuning() {
    return kDefaultTuning;
}

bool mpWorthThread(std::uint64_t digits) {
    return digits >= tuning.forkDigits && mpThreadLimit() > 1;
}

mpTask::mpTask(bool worth, std::function<void()> work) : work_(std::move(work)) {
    if (!worth) return;
    const unsigned cap = mpThreadLimit();
    if (busy.fetch_add(1, std::memory_order_relaxed) + 1 >= cap) {
        busy.fetch_sub(1, std::memory_order_relaxed);
        return;
    }
    auto* s = new state{{}, &work_, nullptr};
    if (!startWorker(s)) {
        delete s;
        busy.fetch_sub(1, std::memory_order_relaxed);
        return;
    }
    thread_ = s;
}

namespace {

// Waits for s's thread, gives its place in the budget back and frees s;
// returns what the work threw.
std::exception_ptr finishWorker(mpTask::state* s) {
    pthread_join(s->id, nullptr);
    busy.fetch_sub(1, std::memory_order_relaxed);
    const std::exception_ptr error = s->error;
    delete s;
    return error;
}

}  // namespace

void mpTask::join() {
    if (done_) return;
    done_ = true;
    if (!thread_) {
        work_();
        return;
    }
    const std::exception_ptr error = finishWorker(thread_);
    thread_ = nullptr;
    if (error) std::rethrow_exception(error);
}

mpTask::~mpTask() {
    if (thread_) finishWorker(thread_);  // the work's exception is dropped
}
