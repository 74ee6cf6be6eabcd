// The evaluator: a recursive walk over a syntax tree that yields a number for
// every node, statements included. Values are borrowed, never owned by the
// caller: a temporary on the nrstack, a variable's current object, a
// constant's own number in the tree, or the shared empty value. Only '++' and
// '--' change the object they are given.
//
// Depth. Recursion runs on the machine stack, so every evalNode (and every
// user call) first asks stackNearlyFull(); near the end of the stack the node
// yields zero with "recursion too deep" instead of overflowing. One report per
// top-level statement is enough, and a statement that has run out of stack
// stops calling user functions and stops iterating loops for its remaining
// part: otherwise a runaway recursion with two calls per level (fib without a
// base case) would return to the limit again from every unwinding frame, 2^depth
// times, and never finish. Nothing of it outlasts the statement: the next
// top-level statement runs in full and reports its own overflow
// (evalStatementStart).
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "digits/fuzzhooks.h"
#include "interp/interp.h"

NUMR* divScratch = nullptr;
NUMR* emptyValue = nullptr;

void evalInit() {
    divScratch = nrNew();
    emptyValue = nrNew();
}

void evalEnd() {
    nrRelease(&divScratch);
    nrRelease(&emptyValue);
}

int nrFitsUint(const NUMR* x) {
    return nrSigDigits(x) <= 1 ? 1 : 0;
}

std::uint32_t nrToUint(const NUMR* x) {
    return x->ndig != 0 ? x->dig[0] : 0;
}

// ---- Machine stack -------------------------------------------------------------
// The bounds of the calling thread's stack are asked once per thread. The
// margin has to hold the deepest chain of frames between two checks (an
// evalNode, a built-in and the library routine it calls, a report) with room
// to spare, also under AddressSanitizer's larger frames.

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

// ---- Evaluation state ------------------------------------------------------------

namespace {

// Set when the current top-level statement has run out of stack; cleared by
// evalStatementStart before every top-level statement, so nothing of one
// statement's overflow reaches the next.
bool tooDeep = false;

NUMR* recursionTooDeep() {
    if (!tooDeep) {
        reportError("recursion too deep");
        tooDeep = true;
    }
    errorFlag = 1;
    return nrTemp();
}

// Loops stop after the current iteration once exit or a failed assert has
// asked the program to end, or once the statement has run out of stack.
bool loopsMustStop() {
#ifdef ZOLT_FUZZ
    if (fuzzStep()) stopRequest = 1;  // fuzz build: the harness's step budget, spent as by exit
#endif
    return stopRequest != 0 || tooDeep;
}

bool isTrue(const NUMR* x) {
    return nrIsNonZero(x) != 0;
}

// '+', '*', '&', '^', '|', '<', '>': T, then R, then L.
NUMR* evalRightFirst(node* n) {
    NUMR* t = nrTemp();
    NUMR* r = evalNode(n->right);
    NUMR* l = evalNode(n->left);
    switch (n->nodetype) {
        case '+':
            nrAdd(t, l, r);
            break;
        case '*':
            nrMul(t, l, r);
            break;
        case '&':
            nrAnd(t, l, r);
            break;
        case '^':
            nrXor(t, l, r);
            break;
        case '|':
            nrOr(t, l, r);
            break;
        case '<':
            if (!nrFitsUint(r)) {
                reportError("shift count out of range");
                errorFlag = 1;
            } else if (isTrue(l)) {
                // Shift a copy in place: nrShl grows its operand's storage to
                // the result's length, and l may be a variable.
                nrCopy(t, l);
                nrShl(t, t, nrToUint(r));
            }
            break;
        default:  // '>': every bit shifted out gives 0, whatever the count
            if (nrFitsUint(r) && nrToUint(r) < nrBitLen(l)) nrShr(t, l, nrToUint(r));
            break;
    }
    return t;
}

// '-', '/', '%': T, then L, then R. A failure leaves T at zero.
NUMR* evalLeftFirst(node* n) {
    NUMR* t = nrTemp();
    NUMR* l = evalNode(n->left);
    NUMR* r = evalNode(n->right);
    if (n->nodetype == '-') {
        if (nrCmp(l, r) < 0) {
            reportError("result cannot be negative");
            errorFlag = 1;
        } else {
            nrSub(t, l, r);
        }
    } else if (nrIsZero(r)) {
        reportError("divide by zero");
        errorFlag = 1;
    } else if (n->nodetype == '/') {
        nrDivMod(t, divScratch, l, r);
    } else {
        nrDivMod(divScratch, t, l, r);
    }
    return t;
}

// Order of two numbers, 1, 0 or -1. Operands of at most one digit (loop
// counters, small arguments) are compared by value without the length
// scans of nrCmp.
int compare(const NUMR* l, const NUMR* r) {
    if (l->ndig <= 1 && r->ndig <= 1) {
        digit a = l->ndig != 0 ? l->dig[0] : 0;
        digit b = r->ndig != 0 ? r->dig[0] : 0;
        return a > b ? 1 : a < b ? -1 : 0;
    }
    return nrCmp(l, r);
}

// '1' to '6' ('0' + the scanner's comparison value): R, then L.
bool compareHolds(node* n) {
    NUMR* r = evalNode(n->right);
    NUMR* l = evalNode(n->left);
    int c = compare(l, r);
    switch (n->nodetype) {
        case '1':
            return c > 0;
        case '2':
            return c < 0;
        case '3':
            return c != 0;
        case '4':
            return c == 0;
        case '5':
            return c >= 0;
        default:  // '6'
            return c <= 0;
    }
}

NUMR* evalCompare(node* n) {
    return nrTempSmall(compareHolds(n) ? 1 : 0);
}

bool logicalHolds(node* n);

// Truth of a node where only the truth is wanted (conditions, operands of
// the logical operators): a comparison or a logical operator gives its
// answer without a 0-or-1 temporary; anything else is evaluated and tested
// as a whole number. It recurses through the logical operators, so it
// checks the machine stack as evalNode does.
bool truth(node* n) {
    if (n) {
        switch (n->nodetype) {
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
                if (stackNearlyFull()) return isTrue(recursionTooDeep());
                return compareHolds(n);
            case 'a':
            case 'o':
            case 'x':
            case 'n':
                if (stackNearlyFull()) return isTrue(recursionTooDeep());
                return logicalHolds(n);
            default:
                break;
        }
    }
    return isTrue(evalNode(n));
}

// 'a', 'o' (both short-circuit), 'x', 'n': truth of the whole number.
bool logicalHolds(node* n) {
    switch (n->nodetype) {
        case 'a':
            return truth(n->left) && truth(n->right);
        case 'o':
            return truth(n->left) || truth(n->right);
        case 'x': {
            bool l = truth(n->left);
            return l != truth(n->right);
        }
        default:  // 'n'
            return !truth(n->left);
    }
}

NUMR* evalLogical(node* n) {
    return nrTempSmall(logicalHolds(n) ? 1 : 0);
}

// 'i' and 'd' change the operand's own object: a variable, a parameter's
// argument, or a constant in the tree.
NUMR* evalStep(node* n) {
    NUMR* x = evalNode(n->left);
    if (n->nodetype == 'i') {
        // The shared empty value must stay zero for every later user.
        if (x == emptyValue) x = nrTemp();
        nrAddSmall(x, x, 1);
    } else if (!isTrue(x)) {
        reportError("result cannot be negative");
        errorFlag = 1;
    } else {
        nrSubSmall(x, x, 1);
    }
    return x;
}

// 'W': condition, body, release; nothing at all without a body.
NUMR* evalWhile(flownode* w) {
    if (!w->body) return emptyValue;
    int start = nrstackDepth();
    for (;;) {
        mpCheckInterrupt();
        bool go = truth(w->cond);
        if (!go) break;
        evalNode(w->body);
        nrstackRelease(start);
        if (loopsMustStop()) break;
    }
    nrstackRelease(start);
    return emptyValue;
}

// 'R': body, then the until-condition, release; stops once it holds.
NUMR* evalRepeat(flownode* r) {
    if (!r->body) return emptyValue;
    int start = nrstackDepth();
    for (;;) {
        mpCheckInterrupt();
        evalNode(r->body);
        bool done = truth(r->cond);
        nrstackRelease(start);
        if (done || loopsMustStop()) break;
    }
    return emptyValue;
}

struct binding {
    symbol* sym;
    NUMR* saved;  // the handle the symbol had before the call
    NUMR* arg;    // the object the argument yielded
};

}  // namespace

void evalStatementStart() {
    errorFlag = 0;
    tooDeep = false;
}

// ---- evalNode ----------------------------------------------------------------------

NUMR* evalNode(node* n) {
    // Leaves need no stack of their own: they are answered before the check.
    if (n) {
        switch (n->nodetype) {
            case 'K':
                return static_cast<numnode*>(n)->number;
            case 'N':
                return static_cast<refnode*>(n)->sym->value;
            case 's':
                return emptyValue;
            default:
                break;
        }
    }
    if (stackNearlyFull()) return recursionTooDeep();
#ifdef ZOLT_FUZZ
    if (fuzzStep()) stopRequest = 1;  // fuzz build: the harness's step budget, spent as by exit
#endif
    // Statement lists and the chosen branch of an 'if' are in tail position:
    // they continue the loop instead of recursing, so a long list of
    // statements costs no stack.
    for (;;) {
        if (!n) {
            reportError("internal error, null eval");
            return emptyValue;
        }
        switch (n->nodetype) {
            case '+':
            case '*':
            case '&':
            case '^':
            case '|':
            case '<':
            case '>':
                return evalRightFirst(n);
            case '-':
            case '/':
            case '%':
                return evalLeftFirst(n);
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
                return evalCompare(n);
            case 'a':
            case 'o':
            case 'x':
            case 'n':
                return evalLogical(n);
            case 'i':
            case 'd':
                return evalStep(n);
            case 'K':
                return static_cast<numnode*>(n)->number;
            case 's':
                return emptyValue;
            case 'N':
                return static_cast<refnode*>(n)->sym->value;
            case '=': {
                setnode* s = static_cast<setnode*>(n);
                NUMR* v = evalNode(s->value);
                nrCopy(s->sym->value, v);
                return v;
            }
            case 'L':
                evalNode(n->left);
                n = n->right;
                continue;
            case 'I': {
                flownode* f = static_cast<flownode*>(n);
                node* branch = truth(f->cond) ? f->body : f->elsebody;
                if (!branch) return emptyValue;
                n = branch;
                continue;
            }
            case 'W':
                return evalWhile(static_cast<flownode*>(n));
            case 'R':
                return evalRepeat(static_cast<flownode*>(n));
            case 'G':
                return forRange(n);
            case 'Q':
                return forList(n);
            case 'C':
                return callUser(n);
            case 'F':
            case 'f':
            case 'z':
                return callBuiltin(n);
            default:
                std::printf("internal error: bad node %d\n", n->nodetype);
                return emptyValue;
        }
    }
}

// ---- User functions ----------------------------------------------------------------
// Parameters are global symbols rebound for the call (dynamic scoping). A
// parameter takes the argument's own object, so '=', '++' and '--' on it
// reach the caller's variable or constant.
//
// 1. No body: report, the empty value.
// 2. One binding record per parameter.
// 3. Evaluate the first n arguments, first to last, with the caller's
//    bindings; too few: report, the empty value. Extra ones are not evaluated.
// 4. Bind in parameter order.
// 5. Evaluate the body.
// 6. Restore in reverse order, so a name given twice gets its first handle back.
// 7. Release the temporaries the call made, arguments included, except the
//    value itself when it is one of them. Once the bindings are restored
//    nothing but the value can reach them, and without this a recursion
//    would hold every temporary of every call until the end of its
//    statement (fib(25) about a million).

namespace {

// Binding records of calls with few parameters live in the caller's frame.
constexpr std::size_t kFrameBindings = 8;

}  // namespace

NUMR* callUser(node* n) {
    mpCheckInterrupt();
    if (stackNearlyFull()) return recursionTooDeep();
    if (tooDeep) return nrTemp();
#ifdef ZOLT_FUZZ
    // Fuzz build: once the harness's steps are spent, as by exit, calls yield
    // zero at once, so that a recursion of many branches ends too.
    if (fuzzStep()) {
        stopRequest = 1;
        return nrTemp();
    }
#endif
    callnode* c = static_cast<callnode*>(n);
    symbol* f = c->sym;

    // 1.
    if (!f->body) {
        reportError("call to undefined function");
        return emptyValue;
    }

    // 2.
    std::size_t count = 0;
    for (paramcell* p = f->params; p; p = p->next) ++count;
    binding frame[kFrameBindings];
    binding* b = frame;
    if (count > kFrameBindings) {
        b = static_cast<binding*>(std::malloc(count * sizeof(binding)));
        if (!b) {
            reportError("Out of space in %s", f->name);
            return emptyValue;
        }
    }
    int mark = nrstackDepth();
    std::size_t i = 0;
    bool bound = false;
    NUMR* value;
    // An interrupt (mpInterrupted) may unwind through the arguments or the
    // body: the handler does what step 6 does, the temporaries left to
    // the statement loop. A handler rather than an owning object, so that
    // the frame, which a deep recursion repeats, stays as small as it was.
    try {
        // 3.
        node* rest = c->args;
        for (paramcell* p = f->params; p; p = p->next, ++i) {
            if (!rest) {
                reportError("too few args in call to %s", f->name);
                if (b != frame) std::free(b);
                nrstackRelease(mark);
                return emptyValue;
            }
            node* arg = rest;
            rest = nullptr;
            if (arg->nodetype == 'L') {
                rest = arg->right;
                arg = arg->left;
            }
            NUMR* v = evalNode(arg);
            // A parameter may be assigned to: it must not share the empty value.
            if (v == emptyValue) v = nrTemp();
            b[i].sym = p->sym;
            b[i].arg = v;
        }

        // 4.
        for (i = 0; i < count; ++i) {
            b[i].saved = b[i].sym->value;
            b[i].sym->value = b[i].arg;
        }
        bound = true;

        // 5.
        value = evalNode(f->body);
    } catch (const mpInterrupted&) {
        if (bound)
            for (i = count; i-- > 0;) b[i].sym->value = b[i].saved;
        if (b != frame) std::free(b);
        throw;
    }

    // 6.
    for (i = count; i-- > 0;) b[i].sym->value = b[i].saved;
    if (b != frame) std::free(b);

    // 7.
    nrstackReleaseKeeping(mark, value);
    return value;
}

// ---- For loops -----------------------------------------------------------------------
// forRange: the bounds are copied into private objects when the loop starts,
// so the body cannot change the sequence. It runs M, M±1, ..., N, at least
// once, and stops after N (no step past 0 when descending to 0). Each
// iteration releases its temporaries.
//
// Counter and bound are the loop's first two temporaries: no handle to them
// ever leaves the loop, every iteration releases only above them, and they
// reuse the stack's kept objects instead of asking the allocator each time a
// loop starts. When the loop ends the counter is no longer needed, so the
// last body value is copied into it (before the clamp can change the
// variable that value may be) and it becomes the one temporary the loop
// leaves behind.

NUMR* forRange(node* n) {
    loopnode* g = static_cast<loopnode*>(n);
    int start = nrstackDepth();
    NUMR* counter = nrTemp();
    NUMR* bound = nrTemp();
    nrCopy(counter, evalNode(g->from));
    nrCopy(bound, evalNode(g->to));
    bool descending = compare(counter, bound) > 0;

    bool hasValue = false;
    for (;;) {
        mpCheckInterrupt();
        int mark = nrstackDepth();
        nrCopy(g->var->value, counter);
        NUMR* value = g->body ? evalNode(g->body) : nullptr;
        bool broke = g->breakif && truth(g->breakif);
        if (broke || compare(counter, bound) == 0 || loopsMustStop()) {
            if (value) {
                nrCopy(counter, value);
                hasValue = true;
            }
            break;
        }
        nrstackRelease(mark);
        if (descending) {
            nrSubSmall(counter, counter, 1);
        } else {
            nrAddSmall(counter, counter, 1);
        }
    }

    // Without breakif, a body that raised the variable past the bound leaves
    // the bound.
    if (!g->breakif && compare(g->var->value, bound) > 0) nrCopy(g->var->value, bound);
    if (!hasValue) {
        nrstackRelease(start);
        return emptyValue;
    }
    nrstackRelease(start + 1);
    return counter;
}

// forList: each element is evaluated just before its iteration, so it sees
// what earlier iterations did. Nothing is released: the elements' values may
// be temporaries that later elements and the body still read.
NUMR* forList(node* n) {
    loopnode* q = static_cast<loopnode*>(n);
    if (!q->body || !q->from) return emptyValue;
    NUMR* value = emptyValue;
    node* rest = q->from;
    while (rest) {
        node* element = rest;
        rest = nullptr;
        if (element->nodetype == 'L') {
            rest = element->right;
            element = element->left;
        }
        mpCheckInterrupt();
        NUMR* v = evalNode(element);
        nrCopy(q->var->value, v);
        value = evalNode(q->body);
        if (loopsMustStop()) break;
    }
    return value;
}
