// The evaluator on trees built by hand: operand order, the failing
// operations and their reports, conditions on the whole number, assignment
// and in-place steps, the loops (direction, the clamp, breakif, per-iteration
// release, the stop request), user calls (binding by object, dynamic scoping,
// restored bindings), and evaluation that runs out of machine stack, on the
// main thread and on threads with other stack sizes.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "interp/interp.h"
#include "support/ref_core.h"
#include "support/testutil.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// The shared numbers exist for the whole run, as in the program. The last
// token is a newline, so reports carry no " at symbol" part.
class EvalEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        evalInit();
        settings.tokenText = "\n";
    }
    void TearDown() override {
        nrstackRelease(0);
        evalEnd();
    }
};
[[maybe_unused]] testing::Environment* const evalEnvironment =
    testing::AddGlobalTestEnvironment(new EvalEnvironment);

// ---- Tree builders ---------------------------------------------------------------

node* K(std::uint32_t v) {
    return newNumNode(v);
}
node* big(const char* hex) {
    NUMR* x = nrNew();
    nrLoadHex(x, hex);
    return newNumNodeFrom(x);
}
node* N(const char* name) {
    return newRefNode(symLookup(name));
}
node* op(int kind, node* l, node* r) {
    return newNode(kind, l, r);
}
node* assign(const char* name, node* v) {
    return newSetNode(symLookup(name), v);
}
// A right-nested list: the last element stands alone.
node* list(const std::vector<node*>& items) {
    node* t = items.back();
    for (std::size_t i = items.size() - 1; i-- > 0;) t = newNode('L', items[i], t);
    return t;
}
node* call(const char* name, const std::vector<node*>& args) {
    return newCallNode(args.empty() ? nullptr : list(args), symLookup(name));
}
node* ifNode(node* c, node* then, node* otherwise) {
    return newFlowNode('I', c, then, otherwise);
}
node* whileNode(node* c, node* body) {
    return newFlowNode('W', c, body, nullptr);
}
node* repeatNode(node* body, node* until) {
    return newFlowNode('R', until, body, nullptr);
}
node* range(const char* var, node* from, node* to, node* body, node* breakif) {
    return newLoopNode('G', symLookup(var), from, to, body, breakif);
}
node* overList(const char* var, node* values, node* body) {
    return newLoopNode('Q', symLookup(var), values, nullptr, body, nullptr);
}
// name = name * 10 + d: a trail of decimal digits that shows the order in
// which things ran.
node* trail(const char* name, node* d) {
    return assign(name, op('+', op('*', N(name), K(10)), d));
}
// name = name + 1
node* bump(const char* name) {
    return assign(name, op('+', N(name), K(1)));
}

std::string dec(const NUMR* x) {
    return decOf(x->dig, x->ndig);
}
std::string var(const char* name) {
    return dec(symLookup(name)->value);
}
void setVar(const char* name, std::uint32_t v) {
    nrSetSmall(symLookup(name)->value, v);
}

// Runs fn on a new thread with a stack of the given size and waits for it.
void onThread(std::size_t stackSize, const std::function<void()>& fn) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, stackSize), 0);
    pthread_t t;
    auto body = [](void* p) -> void* {
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&t, &attr, body, const_cast<std::function<void()>*>(&fn)), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
}

constexpr std::size_t MiB = 1024 * 1024;

// Each test evaluates its trees as the statement loop does (evalStatementStart
// first) and frees them, its function definitions and all temporaries after.
class Eval : public testing::Test {
  protected:
    void TearDown() override {
        for (node* t : trees_) freeTree(t);
        for (symbol* f : defined_) {
            if (f->body) freeTree(f->body);
            freeParams(f->params);
            f->body = nullptr;
            f->params = nullptr;
        }
        nrstackRelease(0);
        evalStatementStart();
        settings.stopRequest = 0;
    }

    node* keep(node* tree) {
        trees_.push_back(tree);
        return tree;
    }
    NUMR* run(node* tree) {
        keep(tree);
        evalStatementStart();
        return evalNode(tree);
    }
    // run, with standard error captured.
    NUMR* runQuiet(node* tree, std::string* err) {
        std::fflush(stderr);
        CaptureStderr();
        NUMR* v = run(tree);
        std::fflush(stderr);
        *err = GetCapturedStderr();
        return v;
    }
    void define(const char* name, const std::vector<const char*>& params, node* body) {
        symbol* f = symLookup(name);
        paramcell* p = nullptr;
        for (std::size_t i = params.size(); i-- > 0;) p = newParamCell(symLookup(params[i]), p);
        f->params = p;
        f->body = body;
        defined_.push_back(f);
    }

    std::vector<node*> trees_;
    std::vector<symbol*> defined_;
};

// ---- Expressions -------------------------------------------------------------------

TEST_F(Eval, OperandsRunOnceInTheirOrder) {
    // The left operand leaves 1 on the trail o and is worth `left`, the right
    // one leaves 2 and is worth `right`; o then reads the order.
    struct Row {
        int kind;
        std::uint32_t left, right;
        const char* order;
        const char* value;
    } rows[] = {
        {'+', 100, 3, "21", "103"},  // right first
        {'*', 100, 3, "21", "300"}, {'&', 100, 3, "21", "0"},
        {'^', 100, 3, "21", "103"}, {'|', 100, 3, "21", "103"},
        {'<', 100, 3, "21", "800"},                             // shifts too: count first
        {'>', 100, 3, "21", "12"},  {'-', 100, 3, "12", "97"},  // left first
        {'/', 100, 3, "12", "33"},  {'%', 100, 3, "12", "1"},
        {'1', 100, 3, "21", "1"},  // comparisons: right first
        {'2', 100, 3, "21", "0"},   {'3', 100, 3, "21", "1"},
        {'4', 100, 3, "21", "0"},   {'5', 100, 3, "21", "1"},
        {'6', 100, 3, "21", "0"},   {'x', 100, 3, "12", "0"},  // xor: both, left first
        {'a', 100, 3, "12", "1"},   {'a', 0, 3, "1", "0"},     // and: a false left skips the right
        {'o', 0, 3, "12", "1"},     {'o', 100, 3, "1", "1"},   // or: a true left skips the right
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(1, static_cast<char>(r.kind)) + " " + std::to_string(r.left));
        setVar("o", 0);
        node* l = list({trail("o", K(1)), K(r.left)});
        node* rt = list({trail("o", K(2)), K(r.right)});
        NUMR* v = run(op(r.kind, l, rt));
        EXPECT_EQ(var("o"), r.order);
        EXPECT_EQ(dec(v), r.value);
        EXPECT_EQ(settings.errorFlag, 0);
    }
}

TEST_F(Eval, FailingOperationsReportAndYieldZero) {
    struct Row {
        const char* name;
        std::function<node*()> tree;
        const char* value;
        const char* report;  // "" for none
    } rows[] = {
        {"3-5", [] { return op('-', K(3), K(5)); }, "0", "result cannot be negative"},
        {"5-5", [] { return op('-', K(5), K(5)); }, "0", ""},  // equal is not negative
        {"2^32-1", [] { return op('-', big("100000000"), K(1)); }, "4294967295", ""},
        {"7/0", [] { return op('/', K(7), K(0)); }, "0", "divide by zero"},
        {"7%0", [] { return op('%', K(7), K(0)); }, "0", "divide by zero"},
        {"7/2", [] { return op('/', K(7), K(2)); }, "3", ""},
        {"7%2", [] { return op('%', K(7), K(2)); }, "1", ""},
        {"2^64/2^32", [] { return op('/', big("10000000000000000"), big("100000000")); },
         "4294967296", ""},
        // A left-shift count of 2^32 or more is out of range, not reduced.
        {"1<<2^32", [] { return op('<', K(1), big("100000000")); }, "0",
         "shift count out of range"},
        {"1<<64", [] { return op('<', K(1), K(64)); }, "18446744073709551616", ""},
        // Zero shifted by the largest count needs no half-gigabyte result.
        {"0<<2^32-1", [] { return op('<', K(0), K(0xFFFFFFFF)); }, "0", ""},
        {"2^64>>64", [] { return op('>', big("10000000000000000"), K(64)); }, "1", ""},
        {"2^64>>65", [] { return op('>', big("10000000000000000"), K(65)); }, "0", ""},
        // Right shifts past the bit length are exact zeros, for any count.
        {"5>>2^32-1", [] { return op('>', K(5), K(0xFFFFFFFF)); }, "0", ""},
        {"5>>2^32", [] { return op('>', K(5), big("100000000")); }, "0", ""},
        {"5>>2^64", [] { return op('>', K(5), big("10000000000000000")); }, "0", ""},
        // not tests the whole number, also where the low digit is 0.
        {"not 2^32", [] { return op('n', big("100000000"), nullptr); }, "0", ""},
        {"not 0", [] { return op('n', K(0), nullptr); }, "1", ""},
        {"2^32 and 1", [] { return op('a', big("100000000"), K(1)); }, "1", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string err;
        NUMR* v = runQuiet(r.tree(), &err);
        EXPECT_EQ(dec(v), r.value);
        std::string report = *r.report ? std::string("ZOLT ERROR: ") + r.report + "\n" : "";
        EXPECT_EQ(err, report);
        EXPECT_EQ(settings.errorFlag, *r.report ? 1 : 0);
    }
}

TEST_F(Eval, ConditionsTestTheWholeNumber) {
    struct Row {
        const char* name;
        std::function<node*()> cond;
        const char* branch;
    } rows[] = {
        {"4294967295", [] { return K(0xFFFFFFFF); }, "then"},
        {"2^32", [] { return big("100000000"); }, "then"},  // low digit 0
        {"0", [] { return K(0); }, "else"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        NUMR* v = run(ifNode(r.cond(), K(1), K(2)));
        EXPECT_EQ(dec(v), std::string(r.branch) == "then" ? "1" : "2");
    }
    // An absent branch yields the empty value.
    EXPECT_EQ(run(ifNode(K(0), K(1), nullptr)), emptyValue);

    // while, repeat and breakif by the same rule: 2^32 is true.
    setVar("c", 0);
    symbol* w = symLookup("w");
    NUMR* two32 = nrTemp();
    nrLoadHex(two32, "100000000");
    nrCopy(w->value, two32);
    run(whileNode(N("w"), list({assign("w", K(0)), bump("c")})));
    EXPECT_EQ(var("c"), "1");
    run(repeatNode(bump("c"), big("100000000")));
    EXPECT_EQ(var("c"), "2");
    run(range("i", K(1), K(5), nullptr, big("100000000")));
    EXPECT_EQ(var("i"), "1");
}

// ---- Assignment and steps ----------------------------------------------------------

TEST_F(Eval, AssignmentYieldsTheAssignedObject) {
    setVar("x", 5);
    node* seven = K(7);
    NUMR* v = run(assign("y", assign("x", seven)));
    EXPECT_EQ(var("x"), "7");
    EXPECT_EQ(var("y"), "7");
    EXPECT_EQ(v, static_cast<numnode*>(seven)->number);  // V itself, not y

    // (x = y)++ steps y's object: the assignment's value is y.
    setVar("x", 0);
    setVar("y", 3);
    v = run(op('i', assign("x", N("y")), nullptr));
    EXPECT_EQ(v, symLookup("y")->value);
    EXPECT_EQ(var("y"), "4");
    EXPECT_EQ(var("x"), "3");
}

TEST_F(Eval, StepsChangeTheOperandInPlace) {
    setVar("x", 5);
    NUMR* v = run(op('i', N("x"), nullptr));
    EXPECT_EQ(v, symLookup("x")->value);
    EXPECT_EQ(var("x"), "6");

    setVar("x", 0);
    std::string err;
    v = runQuiet(op('d', N("x"), nullptr), &err);
    EXPECT_EQ(err, "ZOLT ERROR: result cannot be negative\n");
    EXPECT_EQ(settings.errorFlag, 1);
    EXPECT_EQ(v, symLookup("x")->value);
    EXPECT_EQ(var("x"), "0");

    // 2^32 - 1 steps to 2^32 and back (the carry and borrow cross a digit).
    nrLoadHex(symLookup("x")->value, "ffffffff");
    run(op('i', N("x"), nullptr));
    EXPECT_EQ(var("x"), "4294967296");
    run(op('d', N("x"), nullptr));
    EXPECT_EQ(var("x"), "4294967295");

    // A constant stepped in a loop body changes in the tree: 6, 7, 8.
    node* five = K(5);
    setVar("s", 0);
    run(range("i", K(1), K(3), trail("s", op('i', five, nullptr)), nullptr));
    EXPECT_EQ(var("s"), "678");
    EXPECT_EQ(dec(static_cast<numnode*>(five)->number), "8");

    // The empty value is shared: stepping it must not make it 1 for others.
    v = run(op('i', whileNode(K(0), K(1)), nullptr));
    EXPECT_EQ(dec(v), "1");
    EXPECT_EQ(nrIsZero(emptyValue), 1);
}

// ---- Statements --------------------------------------------------------------------

TEST_F(Eval, StatementListYieldsItsLastValue) {
    node* last = K(3);
    EXPECT_EQ(run(list({K(1), K(2), last})), static_cast<numnode*>(last)->number);

    // A line of 200000 statements runs without deep recursion.
    std::vector<node*> items;
    setVar("c", 0);
    for (int i = 0; i < 200000; ++i) items.push_back(bump("c"));
    NUMR* v = run(list(items));
    EXPECT_EQ(settings.errorFlag, 0);
    EXPECT_EQ(var("c"), "200000");
    EXPECT_EQ(dec(v), "200000");
}

TEST_F(Eval, LoopsWithoutBodyEvaluateNothing) {
    setVar("o", 0);
    EXPECT_EQ(run(whileNode(assign("o", K(1)), nullptr)), emptyValue);
    EXPECT_EQ(run(repeatNode(nullptr, assign("o", K(1)))), emptyValue);
    EXPECT_EQ(run(overList("x", assign("o", K(1)), nullptr)), emptyValue);
    EXPECT_EQ(var("o"), "0");
    // A false condition: no iteration, the empty value.
    EXPECT_EQ(run(whileNode(K(0), assign("o", K(1)))), emptyValue);
    EXPECT_EQ(var("o"), "0");
}

TEST_F(Eval, WhileAndRepeatReleaseTheirTemporaries) {
    setVar("i", 0);
    setVar("t", 0);
    int before = nrstackDepth();
    NUMR* v = run(whileNode(op('2', N("i"), K(1000)),
                            list({op('i', N("i"), nullptr), assign("t", op('*', N("i"), K(2)))})));
    EXPECT_EQ(v, emptyValue);
    EXPECT_EQ(var("i"), "1000");
    EXPECT_EQ(var("t"), "2000");
    EXPECT_EQ(nrstackDepth(), before);

    // repeat runs its body before the first test.
    v = run(repeatNode(bump("i"), op('4', N("i"), N("i"))));
    EXPECT_EQ(v, emptyValue);
    EXPECT_EQ(var("i"), "1001");
    EXPECT_EQ(nrstackDepth(), before);
}

TEST_F(Eval, LoopKeepsTemporariesMadeBeforeIt) {
    // '-' makes L (q + 1) before the loop in R runs; the loop's releases must
    // leave it alone.
    setVar("q", 41);
    setVar("c", 0);
    node* loop = list({whileNode(op('2', N("c"), K(50)), bump("c")), K(2)});
    NUMR* v = run(op('-', op('+', N("q"), K(1)), loop));
    EXPECT_EQ(dec(v), "40");
}

TEST_F(Eval, RangeLoopSteps) {
    // The body leaves each value of i on the trail o, then optionally sets
    // i; breakif, when given, is i == stop.
    struct Row {
        const char* name;
        std::uint32_t from, to;
        int setTo;   // -1: the body leaves i alone
        int stopAt;  // -1: no breakif; 99: a breakif that never holds
        const char* order;
        const char* after;
    } rows[] = {
        {"ascending", 1, 5, -1, -1, "12345", "5"},
        {"descending", 5, 1, -1, -1, "54321", "1"},
        {"down to 0", 3, 0, -1, -1, "3210", "0"},  // no step below zero
        {"equal bounds", 7, 7, -1, -1, "7", "7"},  // exactly once
        // The counter is private; the variable is clamped to the bound.
        {"body raises i", 1, 3, 10, -1, "123", "3"},
        // With breakif there is no clamp.
        {"body raises i, breakif", 1, 3, 10, 99, "123", "10"},
        {"breakif i == 4", 1, 10, -1, 4, "1234", "4"},
        // A variable left below the bound keeps its value.
        {"body lowers i", 3, 5, 0, -1, "345", "0"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        setVar("o", 0);
        std::vector<node*> body = {trail("o", N("i"))};
        if (r.setTo >= 0) body.push_back(assign("i", K(static_cast<std::uint32_t>(r.setTo))));
        node* brk =
            r.stopAt < 0 ? nullptr : op('4', N("i"), K(static_cast<std::uint32_t>(r.stopAt)));
        run(range("i", K(r.from), K(r.to), list(body), brk));
        EXPECT_EQ(var("o"), r.order);
        EXPECT_EQ(var("i"), r.after);
    }
}

TEST_F(Eval, RangeBoundsAreEvaluatedOnce) {
    setVar("n", 3);
    setVar("c", 0);
    run(range("i", K(1), N("n"), list({assign("n", K(1)), bump("c")}), nullptr));
    EXPECT_EQ(var("c"), "3");
    EXPECT_EQ(var("i"), "3");
}

TEST_F(Eval, RangeLoopValueOutlivesItsReleases) {
    // The last body value is a temporary of the last iteration.
    NUMR* v = run(range("i", K(1), K(3), op('*', N("i"), K(10)), nullptr));
    EXPECT_EQ(dec(v), "30");
    for (int k = 0; k < 8; ++k) nrTempSmall(7);  // reuse of freed storage would show
    EXPECT_EQ(dec(v), "30");

    // No body: the empty value; the variable still ends at the bound.
    EXPECT_EQ(run(range("i", K(1), K(3), nullptr, nullptr)), emptyValue);
    EXPECT_EQ(var("i"), "3");

    // Only the value stays on the stack.
    int before = nrstackDepth();
    run(range("i", op('+', K(1), K(0)), K(100), op('+', N("i"), K(1)), nullptr));
    EXPECT_LE(nrstackDepth(), before + 1);
}

TEST_F(Eval, ListLoop) {
    // Each element is evaluated just before its iteration: the second sees
    // s after the first iteration.
    setVar("s", 10);
    NUMR* v = run(overList("x", list({K(1), N("s"), K(3)}), assign("s", op('+', N("s"), N("x")))));
    EXPECT_EQ(var("s"), "25");
    EXPECT_EQ(var("x"), "3");
    EXPECT_EQ(dec(v), "25");
    // A single value is its own node.
    v = run(overList("x", K(4), op('*', N("x"), K(2))));
    EXPECT_EQ(dec(v), "8");
}

TEST_F(Eval, StopRequestEndsLoopsButNotTheStatement) {
    // Loops stop after the iteration during which the stop was raised.
    struct Row {
        const char* name;
        std::function<node*()> loop;
    } rows[] = {
        {"while", [] { return whileNode(K(1), bump("c")); }},
        {"repeat", [] { return repeatNode(bump("c"), K(0)); }},
        {"range", [] { return range("i", K(1), K(10), bump("c"), nullptr); }},
        {"list",
         [] {
             return overList("x", list({K(1), K(2), K(3)}), bump("c"));
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        setVar("c", 0);
        setVar("p", 0);
        settings.stopRequest = 1;
        run(list({r.loop(), assign("p", K(5))}));
        EXPECT_EQ(var("c"), "1");
        EXPECT_EQ(var("p"), "5");  // the rest of the statement ran
    }
    // User function bodies still run.
    define("incr", {"X"}, assign("X", op('+', N("X"), K(1))));
    setVar("a", 1);
    run(call("incr", {N("a")}));
    EXPECT_EQ(var("a"), "2");
}

// ---- User functions ----------------------------------------------------------------

TEST_F(Eval, ArgumentsAreBoundByObject) {
    define("inc", {"X"}, assign("X", op('+', N("X"), K(1))));
    setVar("a", 1);
    run(call("inc", {N("a")}));
    EXPECT_EQ(var("a"), "2");

    // A constant argument is the constant in the caller's tree.
    node* c = keep(call("inc", {K(5)}));
    settings.errorFlag = 0;
    EXPECT_EQ(dec(evalNode(c)), "6");
    EXPECT_EQ(dec(evalNode(c)), "7");

    // An argument that yields the empty value gets a zero of its own.
    run(call("inc", {whileNode(K(0), K(1))}));
    EXPECT_EQ(nrIsZero(emptyValue), 1);
}

TEST_F(Eval, CallsUseDynamicScopeAndRestoreBindings) {
    define("f", {"X"}, op('*', N("X"), call("g", {K(2)})));
    define("g", {"Y"}, N("X"));
    setVar("X", 100);
    NUMR* globalX = symLookup("X")->value;
    NUMR* globalY = symLookup("Y")->value;
    EXPECT_EQ(dec(run(call("f", {K(3)}))), "9");  // g sees f's X
    EXPECT_EQ(symLookup("X")->value, globalX);
    EXPECT_EQ(symLookup("Y")->value, globalY);
    EXPECT_EQ(var("X"), "100");

    // A name given twice: the later binding is seen, the first handle comes back.
    define("dup", {"X", "X"}, N("X"));
    EXPECT_EQ(dec(run(call("dup", {K(1), K(2)}))), "2");
    EXPECT_EQ(symLookup("X")->value, globalX);

    // Recursion: fact(N) = if N then N * fact(N - 1) else 1.
    define("fact", {"N"},
           ifNode(N("N"), op('*', N("N"), call("fact", {op('-', N("N"), K(1))})), K(1)));
    EXPECT_EQ(dec(run(call("fact", {K(20)}))), "2432902008176640000");
}

TEST_F(Eval, FailedCallsYieldTheEmptyValue) {
    std::string err;
    NUMR* v = runQuiet(call("nosuchfn", {K(1)}), &err);
    EXPECT_EQ(err, "ZOLT ERROR: call to undefined function\n");
    EXPECT_EQ(v, emptyValue);
    EXPECT_EQ(settings.errorFlag, 0);

    // Too few: the arguments given have run, nothing is bound.
    define("two", {"X", "Y"}, K(1));
    NUMR* globalX = symLookup("X")->value;
    setVar("o", 0);
    v = runQuiet(call("two", {assign("o", K(5))}), &err);
    EXPECT_EQ(err, "ZOLT ERROR: too few args in call to two\n");
    EXPECT_EQ(v, emptyValue);
    EXPECT_EQ(settings.errorFlag, 0);
    EXPECT_EQ(var("o"), "5");
    EXPECT_EQ(symLookup("X")->value, globalX);

    // Too many: the extra ones are not evaluated.
    define("one", {"X"}, N("X"));
    setVar("o", 0);
    EXPECT_EQ(dec(run(call("one", {K(4), assign("o", K(7))}))), "4");
    EXPECT_EQ(var("o"), "0");
}

TEST_F(Eval, RangeLoopGivesTheFunctionItsValue) {
    // sum(N): s = 0; for i in (1..N) do s = s + i done
    define("sum", {"N"},
           list({assign("s", K(0)),
                 range("i", K(1), N("N"), assign("s", op('+', N("s"), N("i"))), nullptr)}));
    EXPECT_EQ(dec(run(call("sum", {K(10)}))), "55");
}

TEST_F(Eval, InternalErrors) {
    std::string err;
    std::fflush(stderr);
    CaptureStderr();
    settings.errorFlag = 0;
    NUMR* v = evalNode(nullptr);
    std::fflush(stderr);
    err = GetCapturedStderr();
    EXPECT_EQ(err, "ZOLT ERROR: internal error, null eval\n");
    EXPECT_EQ(v, emptyValue);
    EXPECT_EQ(settings.errorFlag, 0);

    node bad{};
    bad.nodetype = 'e';  // never built
    std::fflush(stdout);
    CaptureStdout();
    v = evalNode(&bad);
    std::fflush(stdout);
    EXPECT_EQ(GetCapturedStdout(), "internal error: bad node 101\n");
    EXPECT_EQ(v, emptyValue);
}

// ---- Conversions -------------------------------------------------------------------

TEST(EvalConversion, FitsAndToUint) {
    struct Row {
        Digits digits;  // ndig = size, leading zeros included
        int fits;
        std::uint32_t value;
    } rows[] = {
        {{}, 1, 0},                     // zero without digits
        {{0, 0, 0}, 1, 0},              // zero with stored digits
        {{7, 0, 0}, 1, 7},              // leading zero digits do not count
        {{0xFFFFFFFF}, 1, 0xFFFFFFFF},  // exact up to 2^32 - 1
        {{0, 1}, 0, 0},                 // 2^32: out of range, low bits 0
        {{5, 1}, 0, 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(hexOf(r.digits.data(), r.digits.size()) + " in " +
                     std::to_string(r.digits.size()) + " digits");
        NUMR* x = nrNew();
        nr_resize(x, r.digits.size());
        for (std::size_t i = 0; i < r.digits.size(); ++i) x->dig[i] = r.digits[i];
        x->ndig = r.digits.size();
        EXPECT_EQ(nrFitsUint(x), r.fits);
        EXPECT_EQ(nrToUint(x), r.value);
        nrRelease(&x);
    }
}

// ---- Machine stack -----------------------------------------------------------------

// Recurses until the stack check fires; the padding makes frames big enough
// to reach it quickly. Returns the depth, or -1 if it never fired.
int depthUntilFull(int depth) {
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    if (stackNearlyFull()) return depth;
    if (depth > (1 << 24)) return -1;
    int d = depthUntilFull(depth + 1);
    return d + pad[0] * 0;
}

TEST(StackCheck, FiresBeforeTheEndOfAnyStack) {
    EXPECT_FALSE(stackNearlyFull());
    EXPECT_GT(depthUntilFull(0), 100);  // 8 MiB main stack
    for (std::size_t size : {std::size_t{256 * 1024}, 2 * MiB, 64 * MiB}) {
        SCOPED_TRACE(size);
        bool shallow = true;
        int depth = 0;
        onThread(size, [&] {
            shallow = stackNearlyFull();
            depth = depthUntilFull(0);
        });
        EXPECT_FALSE(shallow);
        EXPECT_GT(depth, 10);
    }
}

class EvalDeep : public Eval {
  protected:
    // Evaluates tree (with stderr captured) on the main thread or on a thread
    // with a 64 MiB stack.
    NUMR* runOn(bool mainThread, node* tree, std::string* err) {
        keep(tree);
        NUMR* v = nullptr;
        auto work = [&] {
            evalStatementStart();
            v = evalNode(tree);
        };
        std::fflush(stderr);
        CaptureStderr();
        if (mainThread) {
            work();
        } else {
            onThread(64 * MiB, work);
        }
        std::fflush(stderr);
        *err = GetCapturedStderr();
        return v;
    }
};

TEST_F(EvalDeep, RunawayRecursionReportsOnceAndReturns) {
    define("runaway", {"X"}, call("runaway", {op('+', N("X"), K(1))}));
    NUMR* globalX = symLookup("X")->value;
    for (bool mainThread : {true, false}) {
        SCOPED_TRACE(mainThread ? "main thread" : "64 MiB thread");
        std::string err;
        NUMR* v = runOn(mainThread, call("runaway", {K(0)}), &err);
        EXPECT_EQ(err, "ZOLT ERROR: recursion too deep\n");
        EXPECT_EQ(settings.errorFlag, 1);
        EXPECT_EQ(dec(v), "0");
        EXPECT_EQ(symLookup("X")->value, globalX);  // every binding undone
        // The next statement starts clean.
        EXPECT_EQ(dec(run(op('+', K(1), K(1)))), "2");
        EXPECT_EQ(settings.errorFlag, 0);
        nrstackRelease(0);
    }
}

TEST_F(EvalDeep, NothingOfAnOverflowReachesTheNextStatement) {
    // runaway(0) runs out of stack; the next statement fails a division
    // before its first call and loop, and must still run both in full and
    // report its own overflow.
    define("runaway", {"X"}, call("runaway", {op('+', N("X"), K(1))}));
    define("id", {"X"}, N("X"));
    std::string err;
    runOn(false, call("runaway", {K(0)}), &err);
    ASSERT_EQ(err, "ZOLT ERROR: recursion too deep\n");
    setVar("t", 0);
    node* next =
        list({op('/', K(1), K(0)), trail("t", call("id", {K(5)})),
              range("i", K(1), K(3), trail("t", N("i")), nullptr), call("runaway", {K(0)})});
    runOn(false, next, &err);
    EXPECT_EQ(err, "ZOLT ERROR: divide by zero\nZOLT ERROR: recursion too deep\n");
    EXPECT_EQ(var("t"), "5123");
}

TEST_F(EvalDeep, BranchingRecursionStillEnds) {
    // twice(X): twice(X); twice(X). Without giving up on user calls once the
    // stack ran out, every unwinding frame would descend again: 2^depth calls.
    define("twice", {"X"}, list({call("twice", {N("X")}), call("twice", {N("X")})}));
    std::string err;
    runOn(true, call("twice", {K(1)}), &err);
    EXPECT_EQ(err, "ZOLT ERROR: recursion too deep\n");
    EXPECT_EQ(settings.errorFlag, 1);
}

TEST_F(EvalDeep, DeepExpressionTreeDoesNotCrash) {
    // 1 + 1 + ... + 1, left-deep, 200000 additions' worth of nodes.
    constexpr int count = 200000;
    for (bool mainThread : {true, false}) {
        SCOPED_TRACE(mainThread ? "main thread" : "64 MiB thread");
        node* t = K(1);
        for (int i = 1; i < count; ++i) t = op('+', t, K(1));
        std::string err;
        NUMR* v = runOn(mainThread, t, &err);
        if (settings.errorFlag) {
            EXPECT_EQ(err, "ZOLT ERROR: recursion too deep\n");
        } else {
            EXPECT_EQ(err, "");
            EXPECT_EQ(dec(v), std::to_string(count));
        }
        nrstackRelease(0);
    }
}

// ---- Temporaries of calls and loops --------------------------------------------------

TEST_F(Eval, CallsLeaveOnlyTheirValueOnTheStack) {
    // sq(X) = X * X + (X - 1): several temporaries inside the call.
    define("sq", {"X"}, op('+', op('*', N("X"), N("X")), op('-', N("X"), K(1))));
    define("id", {"X"}, N("X"));
    int before = nrstackDepth();

    // The value is a temporary of the call: it stays, alone, and is not
    // handed out again by later pushes.
    NUMR* v = run(call("sq", {op('+', K(2), K(1))}));
    EXPECT_EQ(dec(v), "11");
    EXPECT_EQ(nrstackDepth(), before + 1);
    for (int k = 0; k < 8; ++k) nrTempSmall(7);
    EXPECT_EQ(dec(v), "11");
    nrstackRelease(before);

    // The value is the argument's temporary (the parameter itself).
    v = run(call("id", {op('+', K(2), K(3))}));
    EXPECT_EQ(dec(v), "5");
    EXPECT_EQ(nrstackDepth(), before + 1);
    nrstackRelease(before);

    // The value is a variable's own object: it comes back as that object
    // (so ++ on the call still reaches the variable) and nothing stays.
    setVar("a", 5);
    v = run(call("id", {N("a")}));
    EXPECT_EQ(v, symLookup("a")->value);
    EXPECT_EQ(nrstackDepth(), before);
    run(op('i', call("id", {N("a")}), nullptr));
    EXPECT_EQ(var("a"), "6");

    // The right operand's call value survives the left operand's call:
    // sq(2) + sq(3) runs sq(3) first.
    EXPECT_EQ(dec(run(op('+', call("sq", {K(2)}), call("sq", {K(3)})))), "16");
}

TEST_F(Eval, RecursionHoldsNoTemporariesOfFinishedCalls) {
    // fib(N) = if (N < 2) then N else fib(N - 1) + fib(N - 2) fi
    define("fib", {"N"},
           ifNode(op('2', N("N"), K(2)), N("N"),
                  op('+', call("fib", {op('-', N("N"), K(1))}),
                     call("fib", {op('-', N("N"), K(2))}))));
    int before = nrstackDepth();
    EXPECT_EQ(dec(run(call("fib", {K(18)}))), "2584");
    EXPECT_LE(nrstackDepth(), before + 1);

    // A recursion deeper than the stack keeps objects for reuse: the
    // temporaries of the deep calls are freed, not kept, and still right.
    // depth(N) = if N then depth(N - 1) + 1 else 0 fi
    define("depth", {"N"},
           ifNode(N("N"), op('+', call("depth", {op('-', N("N"), K(1))}), K(1)), K(0)));
    EXPECT_EQ(dec(run(call("depth", {K(3000)}))), "3000");
    EXPECT_EQ(settings.errorFlag, 0);
    EXPECT_LE(nrstackDepth(), before + 2);
}

// Assignments of a sum, a product or a square of leaf operands, as
// statements (in a list, a loop body), against the reference routines:
// every stored form of the operands, the variable as its own operand, a
// constant operand, a parameter that reaches the caller's variable, and an
// interrupted product, which leaves the variable as it was.
TEST_F(Eval, StatementAssignmentsOfLeafOperations) {
    auto square = [](node* x) { return newBuiltinNode(x, builtinSquare); };
    auto hexVar = [](const char* name) {
        const NUMR* x = symLookup(name)->value;
        return hexOf(x->dig, x->ndig);
    };
    auto setDigits = [](const char* name, const Digits& d) {
        NUMR* x = symLookup(name)->value;
        nr_resize(x, d.size());
        for (std::size_t i = 0; i < d.size(); ++i) x->dig[i] = d[i];
        x->ndig = d.size();
    };
    auto product = [](const Digits& u, const Digits& v) {
        Digits w(u.size() + v.size() + 1, 0);
        if (!u.empty() && !v.empty()) refMul(w.data(), u.data(), u.size(), v.data(), v.size());
        return hexOf(w);
    };
    auto sum = [](Digits u, Digits v) {
        std::size_t n = std::max(u.size(), v.size());
        u = padTo(u, n);
        v = padTo(v, n);
        Digits w(n + 1, 0);
        w[n] = refAdd(w.data(), u.data(), v.data(), n);
        return hexOf(w);
    };

    TestRng rng;
    SCOPED_TRACE(rng.trace());
    const std::uint64_t sizes[] = {0, 1, 2, 3, 8, 41, 300};
    for (std::uint64_t un : sizes) {
        for (std::uint64_t vn : sizes) {
            SCOPED_TRACE(std::to_string(un) + " by " + std::to_string(vn) + " digits");
            Digits u = randomOperand(rng, un), v = randomOperand(rng, vn);
            setDigits("a", u);
            setDigits("b", v);
            NUMR* x = symLookup("x")->value;
            run(list({assign("x", op('*', N("a"), N("b"))), assign("y", op('+', N("a"), N("b"))),
                      assign("z", square(N("a"))), assign("s", op('*', N("b"), N("b"))), K(0)}));
            EXPECT_EQ(hexVar("x"), product(u, v));
            EXPECT_EQ(hexVar("y"), sum(u, v));
            EXPECT_EQ(hexVar("z"), product(u, u));
            EXPECT_EQ(hexVar("s"), product(v, v));
            EXPECT_EQ(symLookup("x")->value, x);  // the variable keeps its object
            EXPECT_EQ(hexVar("a"), hexOf(u));     // and the operands their values
            EXPECT_EQ(hexVar("b"), hexOf(v));

            // The variable as its own operand, and a constant operand.
            run(range("i", K(1), K(2), list({assign("a", square(N("a"))), K(0)}), nullptr));
            std::string a2 = product(u, u);
            EXPECT_EQ(hexVar("a"), product(digitsFromHex(a2), digitsFromHex(a2)));
            setDigits("a", u);
            run(list(
                {assign("a", op('+', N("a"), N("a"))), assign("b", op('*', K(7), N("b"))), K(0)}));
            EXPECT_EQ(hexVar("a"), sum(u, u));
            EXPECT_EQ(hexVar("b"), product(Digits{7}, v));

            // Quotient, remainder and difference: q·v + r = u with r < v, and
            // d + v = u. A zero divisor or a negative difference goes by the
            // general path, which reports it and assigns 0.
            setDigits("a", u);
            setDigits("b", v);
            setVar("q", 5);
            setVar("r", 5);
            setVar("d", 5);
            run(list({assign("q", op('/', N("a"), N("b"))), assign("r", op('%', N("a"), N("b"))),
                      assign("d", op('-', N("a"), N("b"))), K(0)}));
            // Normalised hexadecimal texts order as their values by length first.
            auto less = [](const std::string& lhs, const std::string& rhs) {
                return lhs.size() < rhs.size() || (lhs.size() == rhs.size() && lhs < rhs);
            };
            const std::string uh = hexOf(u), vh = hexOf(v), zero = hexOf(Digits{});
            if (vh == zero) {
                EXPECT_EQ(var("q"), "0");
                EXPECT_EQ(var("r"), "0");
            } else {
                const Digits q = digitsFromHex(hexVar("q")), r = digitsFromHex(hexVar("r"));
                EXPECT_EQ(sum(digitsFromHex(product(q, v)), r), uh);
                EXPECT_TRUE(less(hexOf(r), vh));
            }
            if (less(uh, vh)) {
                EXPECT_EQ(var("d"), "0");
            } else {
                EXPECT_EQ(sum(digitsFromHex(hexVar("d")), v), uh);
            }
        }
    }

    // A parameter holds the caller's object: the caller's variable changes.
    define("sqin", {"X"}, list({assign("X", square(N("X"))), K(0)}));
    setVar("p", 12);
    run(call("sqin", {N("p")}));
    EXPECT_EQ(var("p"), "144");

    // Interrupted at each check in turn until a run completes: the variable
    // holds its old value or the product, never a part of one.
    struct countdownOff {
        ~countdownOff() { mpInterruptAfter(0); }
    } off;
    // Operands long enough for the product to check; its oracle is the
    // library's own product, the evaluator being what is tested here.
    Digits u = randomFull(rng, 3000), v = randomFull(rng, 2500);
    setDigits("a", u);
    setDigits("b", v);
    NUMR* w = nrNew();
    nrMul(w, symLookup("a")->value, symLookup("b")->value);
    const std::string want = hexOf(w->dig, w->ndig);
    nrRelease(&w);
    int stopped = 0;
    for (std::uint64_t n = 1;; n *= 2) {
        setVar("x", 5);
        mpInterruptAfter(n);
        try {
            run(list({assign("x", op('*', N("a"), N("b"))), K(0)}));
            mpInterruptAfter(0);
            EXPECT_EQ(hexVar("x"), want);
            break;
        } catch (const mpInterrupted&) {
            ++stopped;
            EXPECT_EQ(var("x"), "5");
        }
    }
    EXPECT_GE(stopped, 1);
}

TEST_F(Eval, RangeLoopValueIsTakenBeforeTheClamp) {
    // The body's value is the variable itself, set above the bound: the loop
    // yields what the body left, the variable ends clamped.
    NUMR* v = run(range("i", K(1), K(3), list({assign("i", K(10)), N("i")}), nullptr));
    EXPECT_EQ(dec(v), "10");
    EXPECT_EQ(var("i"), "3");
    EXPECT_NE(v, symLookup("i")->value);
}

TEST_F(Eval, ComparisonsOverEveryStoredForm) {
    // Operands of at most one digit take a shortcut; the rest, and zero or
    // leading zero digits in any form, must order exactly as their values.
    struct Form {
        const char* name;
        std::vector<digit> digits;  // stored, leading zero digits included
        std::uint64_t value;
    } forms[] = {
        {"zero without digits", {}, 0},
        {"zero as one digit", {0}, 0},
        {"zero as two digits", {0, 0}, 0},
        {"5", {5}, 5},
        {"5 with a leading zero digit", {5, 0}, 5},
        {"2^32 - 1", {0xFFFFFFFF}, 0xFFFFFFFFull},
        {"2^32", {0, 1}, 0x100000000ull},
        {"2^32 + 5", {5, 1}, 0x100000005ull},
    };
    auto constant = [](const std::vector<digit>& d) {
        NUMR* x = nrNew();
        nr_resize(x, d.size());
        for (std::size_t i = 0; i < d.size(); ++i) x->dig[i] = d[i];
        x->ndig = d.size();
        return newNumNodeFrom(x);
    };
    for (const Form& a : forms) {
        for (const Form& b : forms) {
            SCOPED_TRACE(std::string(a.name) + " vs " + b.name);
            const bool want[6] = {a.value > b.value,  a.value < b.value,  a.value != b.value,
                                  a.value == b.value, a.value >= b.value, a.value <= b.value};
            for (int k = 0; k < 6; ++k) {
                SCOPED_TRACE(k + 1);
                int kind = '1' + k;
                // As a value, and as the condition of an if.
                EXPECT_EQ(dec(run(op(kind, constant(a.digits), constant(b.digits)))),
                          want[k] ? "1" : "0");
                EXPECT_EQ(
                    dec(run(ifNode(op(kind, constant(a.digits), constant(b.digits)), K(7), K(8)))),
                    want[k] ? "7" : "8");
            }
        }
    }
}

TEST_F(Eval, LogicalConditionsKeepTheirOrderAndShortCuts) {
    struct Row {
        const char* name;
        int kind;
        std::uint32_t left;
        bool takesThen;
        const char* trail;  // what the right operand's side effect left
    } rows[] = {
        {"and stops at a false left", 'a', 0, false, "0"},
        {"and runs the right after a true left", 'a', 1, true, "1"},
        {"or stops at a true left", 'o', 1, true, "0"},
        {"or runs the right after a false left", 'o', 0, true, "1"},
        {"xor runs both", 'x', 1, false, "1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        setVar("o", 0);
        // The right operand is o = 1 < 2, true, and leaves a trace in o.
        node* right = assign("o", op('2', K(1), K(2)));
        NUMR* v = run(ifNode(op(r.kind, op('4', K(r.left), K(1)), right), K(7), K(8)));
        EXPECT_EQ(dec(v), r.takesThen ? "7" : "8");
        EXPECT_EQ(var("o"), r.trail);
    }
    // not, nested in a condition.
    EXPECT_EQ(dec(run(ifNode(op('n', op('1', K(1), K(2)), nullptr), K(7), K(8)))), "7");
}

}  // namespace
