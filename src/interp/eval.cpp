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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "digits/fuzzhooks.h"
#include "interp/interp.h"

NUMR* divScratch = nullptr;
NUMR* emptyValue = nullptr;

namespace {

// The result object of the direct assignments (evalStatement): never handed
// out, so nothing but the evaluator ever sees it.
NUMR* spare = nullptr;

}  // namespace

void evalInit() {
    divScratch = nrNew();
    emptyValue = nrNew();
    spare = nrNew();
}

void evalEnd() {
    nrRelease(&divScratch);
    nrRelease(&emptyValue);
    nrRelease(&spare);
    forgetCalls();
}

// ---- Evaluation state ------------------------------------------------------------

namespace {

// Set when the current top-level statement has run out of stack; cleared by
// evalStatementStart before every top-level statement, so nothing of one
// statement's overflow reaches the next.
bool tooDeep = false;

// One report per statement; every later overflow only sets the flag.
NUMR* recursionTooDeep() {
    const char* message = tooDeep ? nullptr : messages.recursionTooDeep;
    tooDeep = true;
    return evalError(message);
}

// Loops stop after the current iteration once exit or a failed assert has
// asked the program to end, or once the statement has run out of stack.
bool loopsMustStop() {
    if (FUZZ_STEPS_SPENT())
        settings.stopRequest = 1;  // fuzz build: the harness's steps, spent as by exit
    return settings.stopRequest != 0 || tooDeep;
}

// evalNode, for a caller that reads the value at once or not at all (a
// statement of a list, a loop body): an assignment of a fresh temporary then
// moves the digits into the variable instead of copying them, and yields the
// variable, which holds the same value.
NUMR* evalStatement(node* n);

// Truth of a whole number; one digit (a counter, a flag, a divisor) is read
// directly.
bool isTrue(const NUMR* x) {
    if (x->ndig <= 1) return x->ndig != 0 && x->dig[0] != 0;
    return nrIsNonZero(x) != 0;
}

// '+', '*', '&', '^', '|', '<', '>': T, then R, then L.
NUMR* evalRightFirst(node* n) {
    NUMR* t = nrTemp();
    NUMR* r = evalNode(n->right);
    NUMR* l = evalNode(n->left);
    switch (n->nodetype) {
        case kindAdd:
            nrAdd(t, l, r);
            break;
        case kindMul:
            nrMul(t, l, r);
            break;
        case kindBand:
            nrAnd(t, l, r);
            break;
        case kindBxor:
            nrXor(t, l, r);
            break;
        case kindBor:
            nrOr(t, l, r);
            break;
        case kindShl:
            if (!nrFitsUint(r)) {
                flagError(messages.shiftOutOfRange);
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
    if (n->nodetype == kindSub) {
        if (nrCmp(l, r) < 0) {
            flagError(messages.negativeResult);
        } else {
            nrSub(t, l, r);
        }
    } else if (!isTrue(r)) {
        flagError(messages.divideByZero);
    } else if (n->nodetype == kindDiv) {
        nrDiv(t, l, r);
    } else {
        nrMod(t, divScratch, l, r);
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
        case kindGreater:
            return c > 0;
        case kindLess:
            return c < 0;
        case kindUnequal:
            return c != 0;
        case kindEqual:
            return c == 0;
        case kindGreaterEq:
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
            case kindGreater:
            case kindLess:
            case kindUnequal:
            case kindEqual:
            case kindGreaterEq:
            case kindLessEq:
                if (stackNearlyFull()) return isTrue(recursionTooDeep());
                return compareHolds(n);
            case kindAnd:
            case kindOr:
            case kindXor:
            case kindNot:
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
        case kindAnd:
            return truth(n->left) && truth(n->right);
        case kindOr:
            return truth(n->left) || truth(n->right);
        case kindXor: {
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
    if (n->nodetype == kindIncr) {
        // The shared empty value must stay zero for every later user.
        if (x == emptyValue) x = nrTemp();
        nrAddSmall(x, x, 1);
    } else if (!isTrue(x)) {
        flagError(messages.negativeResult);  // x, zero, stays the value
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
        evalStatement(w->body);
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
        evalStatement(r->body);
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

// The binding records of the active user calls, innermost last, outside
// the machine stack: an interrupt unwinds to the statement loop through no
// handler in callUser, and the loop restores from here what the unfinished
// calls bound (one handler for a whole recursion instead of a catch and
// rethrow per level). They cannot live in callUser's frames, which are
// dead, and reused by the handler's own calls, once the exception is
// caught. A record's sym is null while the call's arguments are evaluated;
// binding sets it, so unwinding restores exactly the bound ones.
binding* calls = nullptr;
std::size_t callCount = 0;
std::size_t callCapacity = 0;

// Makes room for n more records, doubling; false when no memory is left.
bool reserveCalls(std::size_t n) {
    if (callCapacity - callCount >= n) return true;
    std::size_t capacity = callCapacity ? callCapacity : 1024;
    while (capacity - callCount < n) capacity *= 2;
    void* grown = std::realloc(calls, capacity * sizeof(binding));
    if (!grown) return false;
    calls = static_cast<binding*>(grown);
    callCapacity = capacity;
    return true;
}

}  // namespace

std::size_t activeCalls() {
    return callCount;
}

// Restores in reverse order, so a name given twice gets its first handle back.
void unwindCalls(std::size_t depth) {
    while (callCount > depth) {
        const binding& r = calls[--callCount];
        if (r.sym) r.sym->value = r.saved;
    }
}

void forgetCalls() {
    std::free(calls);
    calls = nullptr;
    callCount = 0;
    callCapacity = 0;
}

void evalStatementStart() {
    settings.errorFlag = 0;
    tooDeep = false;
}

// ---- evalNode ----------------------------------------------------------------------

NUMR* evalNode(node* n) {
    // Leaves need no stack of their own: they are answered before the check.
    if (n) {
        switch (n->nodetype) {
            case kindNumber:
                return static_cast<numnode*>(n)->number;
            case kindRef:
                return static_cast<refnode*>(n)->sym->value;
            case kindString:
                return emptyValue;
            default:
                break;
        }
    }
    if (stackNearlyFull()) return recursionTooDeep();
    if (FUZZ_STEPS_SPENT())
        settings.stopRequest = 1;  // fuzz build: the harness's steps, spent as by exit
    // Statement lists and the chosen branch of an 'if' are in tail position:
    // they continue the loop instead of recursing, so a long list of
    // statements costs no stack.
    for (;;) {
        if (!n) {
            reportError("%s", messages.nullEval);
            return emptyValue;
        }
        switch (n->nodetype) {
            case kindAdd:
            case kindMul:
            case kindBand:
            case kindBxor:
            case kindBor:
            case kindShl:
            case kindShr:
                return evalRightFirst(n);
            case kindSub:
            case kindDiv:
            case kindMod:
                return evalLeftFirst(n);
            case kindGreater:
            case kindLess:
            case kindUnequal:
            case kindEqual:
            case kindGreaterEq:
            case kindLessEq:
                return evalCompare(n);
            case kindAnd:
            case kindOr:
            case kindXor:
            case kindNot:
                return evalLogical(n);
            case kindIncr:
            case kindDecr:
                return evalStep(n);
            case kindNumber:
                return static_cast<numnode*>(n)->number;
            case kindString:
                return emptyValue;
            case kindRef:
                return static_cast<refnode*>(n)->sym->value;
            case kindSet: {
                setnode* s = static_cast<setnode*>(n);
                NUMR* v = evalNode(s->value);
                nrCopy(s->sym->value, v);
                return v;
            }
            case kindList:
                evalStatement(n->left);
                n = n->right;
                continue;
            case kindIf: {
                flownode* f = static_cast<flownode*>(n);
                node* branch = truth(f->cond) ? f->body : f->elsebody;
                if (!branch) return emptyValue;
                n = branch;
                continue;
            }
            case kindWhile:
                return evalWhile(static_cast<flownode*>(n));
            case kindRepeat:
                return evalRepeat(static_cast<flownode*>(n));
            case kindRange:
                return forRange(n);
            case kindForList:
                return forList(n);
            case kindCall:
                return callUser(n);
            case kindBuiltin:
            case kindOutput:
            case kindWrapper:
                return callBuiltin(n);
            default:
                internalError(messages.badNode, n->nodetype);
                return emptyValue;
        }
    }
}

namespace {

// The value of a leaf operand ('N' or 'K'), whose evaluation has no effect
// and cannot fail; null for any other node (or none).
NUMR* leafValue(const node* n) {
    if (!n) return nullptr;
    if (n->nodetype == kindRef) return static_cast<const refnode*>(n)->sym->value;
    if (n->nodetype == kindNumber) return static_cast<const numnode*>(n)->number;
    return nullptr;
}

// Size above which the spare goes back to the allocator after a direct
// assignment instead of keeping the variable's old array: as for the
// stack's kept objects, a loop on numbers of up to 256 KiB reuses storage,
// and no larger array is held past its statement.
constexpr std::uint64_t kSpareKeepDigits = std::uint64_t{1} << 16;

// Swaps the contents of two objects field by field. The operation that has
// just written b stored its counts one at a time, and a copy of the whole
// record (two fields to a vector load) could not take them from the store
// buffer but would wait for them to reach the cache. (The empty asm keeps
// the compiler from pairing the counts into such a load.)
inline void trade(NUMR* a, NUMR* b) {
    digit* dig = b->dig;
    std::uint64_t ndig = b->ndig;
    __asm__("" : "+r"(ndig));
    std::uint64_t maxdig = b->maxdig;
    b->dig = a->dig;
    b->ndig = a->ndig;
    b->maxdig = a->maxdig;
    a->dig = dig;
    a->ndig = ndig;
    a->maxdig = maxdig;
}

// x = l + r, l - r, l * r, l / r, l % r and x = square(u) on leaf operands,
// as a statement (evalStatement): the result is formed in the spare and then
// trades contents with the variable's object, which so keeps its identity, as the
// move of a temporary does. The operands' evaluation has no effect, so
// taking them before the result's object changes nothing, and the spare is
// none of them, so every aliasing rule holds, x = x * x included. No
// temporary is made, moved or released: the statement and loop paths of the
// commonest arithmetic shed the stack's push, its search and its wipe of
// the temporary. An interrupted operation leaves the variable as it was;
// the spare's partial digits carry no meaning. Null for any other
// statement, which the general path then evaluates.
NUMR* assignDirect(symbol* sym, node* value) {
    if (spare == nullptr) return nullptr;
    switch (value->nodetype) {
        case kindAdd:
        case kindMul: {
            NUMR* r = leafValue(value->right);
            NUMR* l = leafValue(value->left);
            if (!l || !r) return nullptr;
            if (value->nodetype == kindAdd)
                nrAdd(spare, l, r);
            else
                nrMul(spare, l, r);
            break;
        }
        case kindSub:
        case kindDiv:
        case kindMod: {
            NUMR* l = leafValue(value->left);
            NUMR* r = leafValue(value->right);
            if (!l || !r) return nullptr;
            // A negative difference or a zero divisor: the general path
            // reports it.
            if (value->nodetype == kindSub) {
                if (nrCmp(l, r) < 0) return nullptr;
                nrSub(spare, l, r);
            } else if (!isTrue(r)) {
                return nullptr;
            } else if (value->nodetype == kindDiv) {
                nrDiv(spare, l, r);
            } else {
                nrMod(spare, divScratch, l, r);
            }
            break;
        }
        case kindBuiltin: {
            auto* call = static_cast<builtinnode*>(value);
            if (call->fnid != builtinSquare) return nullptr;
            NUMR* u = leafValue(call->args);
            if (!u) return nullptr;
            nrSqr(spare, u);
            break;
        }
        default:
            return nullptr;
    }
    NUMR* x = sym->value;
    trade(x, spare);
    if (spare->maxdig > kSpareKeepDigits) {
        nrRelease(&spare);
        spare = nrNew();
    }
    return x;
}

// An assignment moves when its value is the newest temporary and was made
// by the value's own evaluation, so that nothing else holds it: a leaf's
// value is never one. The variable's object keeps its identity (a
// parameter's assignment reaches the caller's variable), so the move trades
// the contents of the two objects: the variable takes the temporary's
// digits, the temporary the variable's old ones, to be wiped with it. Any
// other node is evalNode's: the depth of a recursion through it is as it
// was.
NUMR* evalStatement(node* n) {
    node* value = n && n->nodetype == kindSet ? static_cast<setnode*>(n)->value : nullptr;
    if (!value || value->nodetype == kindRef || value->nodetype == kindNumber) return evalNode(n);
    // evalNode's entry checks, for the node evaluated here.
    if (stackNearlyFull()) return recursionTooDeep();
    if (FUZZ_STEPS_SPENT())
        settings.stopRequest = 1;  // fuzz build: the harness's steps, spent as by exit
    if (NUMR* x = assignDirect(static_cast<setnode*>(n)->sym, value)) return x;
    int mark = nrstackDepth();
    NUMR* v = evalNode(value);
    NUMR* x = static_cast<setnode*>(n)->sym->value;
    if (x != v && nrstackIsNewest(mark, v)) {
        std::swap(*x, *v);
        return x;
    }
    nrCopy(x, v);
    return v;
}

}  // namespace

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
//
// An interrupt may unwind through the arguments or the body; callUser has no
// handler for it. Its record on the call stack lets the statement loop do
// step 6 for every unfinished call (unwindCalls), the temporaries going with
// the statement's.

NUMR* callUser(node* n) {
    mpCheckInterrupt();
    if (stackNearlyFull()) return recursionTooDeep();
    if (tooDeep) return nrTemp();
    // Fuzz build: once the harness's steps are spent, as by exit, calls yield
    // zero at once, so that a recursion of many branches ends too.
    if (FUZZ_STEPS_SPENT()) {
        settings.stopRequest = 1;
        return nrTemp();
    }
    callnode* c = static_cast<callnode*>(n);
    symbol* f = c->sym;

    // 1.
    if (!f->body) {
        reportError("%s", messages.undefinedFunction);
        return emptyValue;
    }

    // 2.
    std::size_t count = 0;
    for (paramcell* p = f->params; p; p = p->next) ++count;
    if (!reserveCalls(count)) {
        reportError(messages.noSpaceForCall, f->name);
        return emptyValue;
    }
    std::size_t base = callCount;
    callCount += count;
    for (std::size_t i = base; i < callCount; ++i) calls[i].sym = nullptr;
    int mark = nrstackDepth();

    // 3. Nested calls may move the records: they are reached by index.
    node* rest = c->args;
    std::size_t i = base;
    for (paramcell* p = f->params; p; p = p->next, ++i) {
        if (!rest) {
            reportError(messages.tooFewArgs, f->name);
            callCount = base;
            nrstackRelease(mark);
            return emptyValue;
        }
        NUMR* v = evalNode(takeListItem(&rest));
        // A parameter may be assigned to: it must not share the empty value.
        if (v == emptyValue) v = nrTemp();
        calls[i].arg = v;
    }

    // 4.
    i = base;
    for (paramcell* p = f->params; p; p = p->next, ++i) {
        binding& r = calls[i];
        r.sym = p->sym;
        r.saved = r.sym->value;
        r.sym->value = r.arg;
    }

    // 5.
    NUMR* value = evalNode(f->body);

    // 6.
    unwindCalls(base);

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
        // The value is read (copied) at once unless breakif runs before.
        NUMR* value = nullptr;
        if (g->body) value = g->breakif ? evalNode(g->body) : evalStatement(g->body);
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
        mpCheckInterrupt();
        NUMR* v = evalNode(takeListItem(&rest));
        nrCopy(q->var->value, v);
        value = evalNode(q->body);
        if (loopsMustStop()) break;
    }
    return value;
}
