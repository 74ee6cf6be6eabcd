// Syntax trees: the debug dump of every kind, freeing (what is released and
// what is left alone), and trees far deeper than the machine stack could
// walk recursively.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "interp/interp.h"

namespace {

std::string stdoutOf(const std::function<void()>& f) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Sends standard output to /dev/null while in scope: the dump of a very deep
// tree is quadratic in its depth (tens of gigabytes of indentation).
struct StdoutToNull {
    int saved;
    StdoutToNull() {
        std::fflush(stdout);
        saved = dup(1);
        int fd = open("/dev/null", O_WRONLY);
        dup2(fd, 1);
        close(fd);
    }
    ~StdoutToNull() {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

// Symbols of the tests' own, outside the table: trees only borrow them.
char nameA[] = "a";
char nameI[] = "i";
char nameX[] = "x";
char nameF[] = "f";
symbol symA{nameA, nullptr, nullptr, nullptr};
symbol symI{nameI, nullptr, nullptr, nullptr};
symbol symX{nameX, nullptr, nullptr, nullptr};
symbol symF{nameF, nullptr, nullptr, nullptr};

node* K(std::uint32_t v) {
    return newNumNode(v);
}
node* A() {
    return newRefNode(&symA);
}
char* copyOf(const char* s) {
    char* p = static_cast<char*>(std::malloc(std::strlen(s) + 1));
    std::strcpy(p, s);
    return p;
}

struct DumpRow {
    const char* name;
    std::function<node*()> build;
    const char* expected;
};

TEST(DumpTree, EveryKindPrintsItsLineAndChildren) {
    const DumpRow rows[] = {
        // The four lines of x = 1 + 2: indentation grows by two per level.
        {"assignment of a sum", [] { return newSetNode(&symX, newNode('+', K(1), K(2))); },
         "nodetype='=': = x\n"
         "  nodetype='+': binop +\n"
         "    nodetype='K': 1\n"
         "    nodetype='K': 2\n"},
        // 'n' has no right operand, and it still prints as NULL.
        {"not", [] { return newNode('n', A(), nullptr); },
         "nodetype='n': logicalop n\n"
         "  nodetype='N': ref a\n"
         "  NULL\n"},
        // Logical kinds are not binops; false (ndig 0) prints as 0.
        {"logical and of false and true", [] { return newNode('a', K(0), K(1)); },
         "nodetype='a': logicalop a\n"
         "  nodetype='K': 0\n"
         "  nodetype='K': 1\n"},
        // 'i' prints only its operand, no NULL for the empty right.
        {"increment", [] { return newNode('i', A(), nullptr); },
         "nodetype='i': unop i\n"
         "  nodetype='N': ref a\n"},
        {"decrement", [] { return newNode('d', A(), nullptr); },
         "nodetype='d': unop d\n"
         "  nodetype='N': ref a\n"},
        // Comparison kinds are digits and list cells nest to the right.
        {"list with a comparison",
         [] {
             return newNode('L', A(),
                            newNode('L', newNode('3', A(), K(7)), newNode('>', A(), K(4))));
         },
         "nodetype='L': binop L\n"
         "  nodetype='N': ref a\n"
         "  nodetype='L': binop L\n"
         "    nodetype='3': binop 3\n"
         "      nodetype='N': ref a\n"
         "      nodetype='K': 7\n"
         "    nodetype='>': binop >\n"
         "      nodetype='N': ref a\n"
         "      nodetype='K': 4\n"},
        // Id 127 is the last 'F'.
        {"builtin below 128", [] { return newBuiltinNode(K(5), 127); },
         "nodetype='F': builtin fn 127\n"
         "  nodetype='K': 5\n"},
        // Id 128 is the first 'f'; string literals print quoted.
        {"output statement 128", [] { return newBuiltinNode(newStrNode(copyOf("hi there")), 128); },
         "nodetype='f': builtin fn 128\n"
         "  nodetype='s': 'hi there'\n"},
        // Id 255 is the last 'f'; empty arguments print as NULL.
        {"output statement 255 without arguments", [] { return newBuiltinNode(nullptr, 255); },
         "nodetype='f': builtin fn 255\n"
         "  NULL\n"},
        // Id 256 is the first 'z'.
        {"format wrapper 256", [] { return newBuiltinNode(A(), 256); },
         "nodetype='z': builtin fn 256\n"
         "  nodetype='N': ref a\n"},
        {"user call without arguments", [] { return newCallNode(nullptr, &symF); },
         "nodetype='C': call f\n"
         "  NULL\n"},
        // An empty then-body is skipped; the else-body follows the condition.
        {"if with empty then", [] { return newFlowNode('I', A(), nullptr, K(1)); },
         "nodetype='I': flow I\n"
         "  nodetype='N': ref a\n"
         "  nodetype='K': 1\n"},
        {"while with empty body", [] { return newFlowNode('W', A(), nullptr, nullptr); },
         "nodetype='W': flow W\n"
         "  nodetype='N': ref a\n"},
        // repeat-until: the until-condition comes before the body.
        {"repeat until",
         [] {
             return newFlowNode('R', newNode('4', A(), K(3)), newNode('i', A(), nullptr), nullptr);
         },
         "nodetype='R': flow R\n"
         "  nodetype='4': binop 4\n"
         "    nodetype='N': ref a\n"
         "    nodetype='K': 3\n"
         "  nodetype='i': unop i\n"
         "    nodetype='N': ref a\n"},
        // All four parts of a range loop, in field order.
        {"for range with breakif",
         [] {
             return newLoopNode('G', &symI, K(1), K(3), newSetNode(&symA, newRefNode(&symI)),
                                newNode('5', A(), K(2)));
         },
         "nodetype='G': foreach 'i' in G\n"
         "  nodetype='K': 1\n"
         "  nodetype='K': 3\n"
         "  nodetype='=': = a\n"
         "    nodetype='N': ref i\n"
         "  nodetype='5': binop 5\n"
         "    nodetype='N': ref a\n"
         "    nodetype='K': 2\n"},
        // A list loop has no to or breakif, here no body either.
        {"for list with empty body",
         [] {
             return newLoopNode('Q', &symI, newNode('L', K(1), K(2)), nullptr, nullptr, nullptr);
         },
         "nodetype='Q': foreach 'i' in Q\n"
         "  nodetype='L': binop L\n"
         "    nodetype='K': 1\n"
         "    nodetype='K': 2\n"},
        // A literal's own number of three digits, printed in decimal.
        {"literal 2^64",
         [] {
             NUMR* v = nrNew();
             nrLoadHex(v, "10000000000000000");
             return newNumNodeFrom(v);
         },
         "nodetype='K': 18446744073709551616\n"},
    };
    for (const DumpRow& row : rows) {
        SCOPED_TRACE(row.name);
        node* n = row.build();
        EXPECT_EQ(stdoutOf([&] { dumpTree(n, 0); }), row.expected);
        EXPECT_EQ(stdoutOf([&] { freeTree(n); }), "");
    }
}

TEST(DumpTree, StartsAtTheGivenLevel) {
    node* n = newNode('-', K(9), nullptr);
    EXPECT_EQ(stdoutOf([&] { dumpTree(n, 2); }),
              "    nodetype='-': binop -\n"
              "      nodetype='K': 9\n"
              "      NULL\n");
    freeTree(n);
    EXPECT_EQ(stdoutOf([] { dumpTree(nullptr, 1); }), "  NULL\n");
    EXPECT_EQ(stdoutOf([] { dumpTree(nullptr, 0); }), "NULL\n");
}

TEST(FreeTree, UnknownKindIsReportedAndFreedAlone) {
    node* bad = newNode('?', nullptr, nullptr);
    EXPECT_EQ(stdoutOf([&] { dumpTree(bad, 0); }), "nodetype='?': bad ?\n");
    EXPECT_EQ(stdoutOf([&] { freeTree(bad); }), "internal error: free bad node ?\n");
}

TEST(FreeTree, ReportsUnknownKindsInWalkOrder) {
    // The recursive definition frees left before right and reaches a node
    // before anything to its right: p, q, then r.
    node* t =
        newNode('L', newNode('L', newNode('p', nullptr, nullptr), newNode('q', nullptr, nullptr)),
                newNode('*', newNode('r', nullptr, nullptr), K(1)));
    EXPECT_EQ(stdoutOf([&] { freeTree(t); }),
              "internal error: free bad node p\n"
              "internal error: free bad node q\n"
              "internal error: free bad node r\n");
}

TEST(FreeTree, LeavesTheSymbolsItNames) {
    // Symbols with real values: freeing a call, an assignment and a loop must
    // not touch them (the sanitizer build catches a stray free).
    char nameG[] = "g";
    char nameV[] = "v";
    symbol g{nameG, nrNew(), nullptr, nullptr};
    symbol v{nameV, nrNew(), nullptr, nullptr};
    nrSetSmall(v.value, 42);
    node* t =
        newNode('L', newCallNode(newNode('L', K(1), newRefNode(&v)), &g),
                newLoopNode('G', &v, K(1), K(3), newSetNode(&g, newRefNode(&v)), newRefNode(&g)));
    freeTree(t);
    EXPECT_STREQ(g.name, "g");
    EXPECT_STREQ(v.name, "v");
    EXPECT_EQ(v.value->ndig, 1u);
    EXPECT_EQ(v.value->dig[0], 42u);
    nrRelease(&g.value);
    nrRelease(&v.value);
}

TEST(Constructors, TrueAndFalseOwnTheirNumbers) {
    numnode* t = static_cast<numnode*>(newNumNode(1));
    numnode* f = static_cast<numnode*>(newNumNode(0));
    ASSERT_EQ(t->nodetype, 'K');
    ASSERT_EQ(f->nodetype, 'K');
    EXPECT_NE(t->number, f->number);
    EXPECT_EQ(t->number->ndig, 1u);
    EXPECT_EQ(t->number->dig[0], 1u);
    EXPECT_EQ(f->number->ndig, 0u);
    // Both numbers go with the tree; a leak shows in the sanitizer build.
    freeTree(newNode('o', t, f));
}

TEST(Constructors, BuiltinKindFollowsTheId) {
    const struct {
        int id;
        int kind;
    } rows[] = {
        {0, 'F'},   {127, 'F'},  // below 128
        {128, 'f'}, {255, 'f'},  // output statements
        {256, 'z'}, {258, 'z'},  // format wrappers
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        auto* b = static_cast<builtinnode*>(newBuiltinNode(nullptr, row.id));
        EXPECT_EQ(b->nodetype, row.kind);
        EXPECT_EQ(b->fnid, row.id);
        freeTree(b);
    }
}

TEST(Constructors, ParameterCellsKeepTheirOrder) {
    paramcell* p = newParamCell(&symA, newParamCell(&symI, newParamCell(&symX, nullptr)));
    ASSERT_NE(p->next, nullptr);
    ASSERT_NE(p->next->next, nullptr);
    EXPECT_EQ(p->sym, &symA);
    EXPECT_EQ(p->next->sym, &symI);
    EXPECT_EQ(p->next->next->sym, &symX);
    EXPECT_EQ(p->next->next->next, nullptr);
    freeParams(p);
}

// 0 + 1 + ... + d parsed left-associatively: the root's left is the next sum.
node* leftChain(int d) {
    node* t = K(0);
    for (int i = 1; i <= d; ++i) t = newNode('+', t, K(static_cast<std::uint32_t>(i)));
    return t;
}

TEST(DeepTrees, LeftChainDumpsInRecursiveOrder) {
    // Expected text in closed form: the sums descend one level at a time, then
    // the constants climb back from the deepest pair to the root's right.
    const int d = 1000;
    std::string expected;
    for (int l = 0; l < d; ++l) expected += std::string(2 * l, ' ') + "nodetype='+': binop +\n";
    expected += std::string(2 * d, ' ') + "nodetype='K': 0\n";
    for (int i = 1; i <= d; ++i)
        expected += std::string(2 * (d - i + 1), ' ') + "nodetype='K': " + std::to_string(i) + "\n";
    node* t = leftChain(d);
    EXPECT_EQ(stdoutOf([&] { dumpTree(t, 0); }), expected);
    freeTree(t);
}

TEST(DeepTrees, TwoHundredThousandLevelsDumpAndFree) {
    // Far deeper than a recursive walk could go on the machine stack.
    const int d = 200000;
    node* t = leftChain(d);
    {
        StdoutToNull quiet;
        dumpTree(t, 0);
    }
    EXPECT_EQ(stdoutOf([&] { freeTree(t); }), "");

    // A statement list of the same length nests to the right instead.
    node* list = newSetNode(&symA, K(0));
    for (int i = 0; i < d; ++i) list = newNode('L', newNode('i', A(), nullptr), list);
    {
        StdoutToNull quiet;
        dumpTree(list, 0);
    }
    EXPECT_EQ(stdoutOf([&] { freeTree(list); }), "");
}

}  // namespace
