// The machine-stack probe: how much of the calling thread's stack is left,
// so that the evaluator's recursion and the nesting of scripts end with a
// report instead of overflowing (stackNearlyFull, stackRoom).
//
// The bounds of the calling thread's stack are asked once per thread. The
// margin has to hold the deepest chain of frames between two checks (an
// evalNode, a built-in and the library routine it calls, a report) with room
// to spare, also under AddressSanitizer's larger frames.
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "interp/interp.h"

namespace {

constexpr std::size_t stackMargin = 256 * 1024;
// Stacks below this size keep 1/8 of themselves as the margin instead.
constexpr std::size_t smallStack = 8 * stackMargin;
// Assumed usable depth below the first check when the system cannot tell.
constexpr std::size_t unknownStack = 1024 * 1024;
// With an unlimited stack the main thread reports terabytes; deep recursion
// would then end only when memory does. No more than this much is used.
constexpr std::size_t largestStack = std::size_t{512} * 1024 * 1024;
// The main thread's stack is mapped as it grows, and may not be able to grow
// as far as its limit says: under a limit on the address space (ulimit -v)
// the growth fails with a crash once other mappings have used the space up.
// Only the usual default is trusted there; the program proper runs on a
// thread whose stack is mapped whole when it starts.
constexpr std::size_t mainThreadStack = std::size_t{8} * 1024 * 1024;

struct stackBounds {
    bool known = false;
    std::uintptr_t limit = 0;  // below this address the stack is nearly full
};

thread_local stackBounds threadStack;

std::uintptr_t frameAddress() {
    // The frame itself, not a local: under AddressSanitizer a local may live
    // on a heap-allocated fake stack.
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

bool isMainThread() {
    return static_cast<long>(getpid()) == syscall(SYS_gettid);
}

void findStackBounds(stackBounds* b) {
    b->known = true;
    pthread_attr_t attr;
    void* low = nullptr;
    std::size_t size = 0;
    bool found = false;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        found = pthread_attr_getstack(&attr, &low, &size) == 0 && size != 0;
        pthread_attr_destroy(&attr);
    }
    if (found) {
        // The stack grows down from its top, low + size, towards low.
        std::uintptr_t top = reinterpret_cast<std::uintptr_t>(low) + size;
        std::size_t most = isMainThread() ? mainThreadStack : largestStack;
        if (size > most) size = most;
        std::size_t margin = size >= smallStack ? stackMargin : size / 8;
        b->limit = top - size + margin;
    } else {
        std::uintptr_t here = frameAddress();
        b->limit = here > unknownStack ? here - unknownStack : 0;
    }
}

}  // namespace

bool stackNearlyFull() {
    stackBounds* b = &threadStack;
    if (!b->known) findStackBounds(b);
    return frameAddress() < b->limit;
}

std::size_t stackRoom() {
    stackBounds* b = &threadStack;
    if (!b->known) findStackBounds(b);
    std::uintptr_t here = frameAddress();
    return here > b->limit ? here - b->limit : 0;
}
