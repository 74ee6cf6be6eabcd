// Threads for huge operands. A routine with two independent pieces of work
// of its own (the halves of a product tree, the transforms of a product)
// hands one to an mpTask and does the other itself; the task runs on a
// thread of its own when the process's budget of threads has room, and
// otherwise in the caller when it joins, so the result never depends on the
// number of threads, only the time does.
//
// The budget is mpThreadLimit(): the processors this process may run on,
// or fewer by the environment variable ZOLT_THREADS (1 runs everything on
// the caller's thread); it is 1 under a limit on the address space or the
// data segment, with the build option ZOLT_THREADS=OFF and in the fuzz
// build. Worker threads block every signal (they arrive at the
// program's own threads), and a worker's exception (mpInterrupted from a
// Ctrl-C check) is rethrown by join in the caller.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>

#include "digits/tuning.h"

// Threads an operation may keep busy at once, the caller's included (>= 1).
unsigned mpThreadLimit();
// Tests and benchmarks: sets the budget (0 restores the process's default)
// and returns the previous one. Not to be called while tasks run.
unsigned mpSetThreadLimit(unsigned n);

// True when a task producing about `digits` digits is worth a thread.
bool mpWorthThread(std::uint64_t digits);

// One piece of work that may run on another thread. The work must not touch
// what the caller changes until join; join runs it here if no thread took
// it, waits for it otherwise, and rethrows what it threw. The destructor
// joins too (dropping the work's exception), so that a caller unwinding
// through an exception never leaves a thread using its scratch.
struct mpTask {
    mpTask(bool worth, std::function<void()> work);
    ~mpTask();
    mpTask(const mpTask&) = delete;
    mpTask& operator=(const mpTask&) = delete;
    void join();

    struct state;

  private:
    std::function<void()> work_;
    state* thread_ = nullptr;  // set while a worker thread owns the work
    bool done_ = false;
};
