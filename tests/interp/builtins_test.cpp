// The built-in dispatcher through callBuiltin on hand-built call trees: the
// count reports, evaluation of every argument (beyond any fixed number of
// them), which object a call yields, integer arguments of 2^32 and more,
// the cheap exact answers that stand in for them, the modulus guard, the
// prime table's range, and the wiring of each built-in to its operation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "digits/digits.h"
#include "interp/interp.h"
#include "support/testutil.h"

namespace {

// The numbers follow position, so inserting a name shifts those after it up to the next explicit
// value. The three ranges hold 33 ids (1 to 33), 8 (128 to 135) and 3 (256 to 258). The table test
// checks that the range decides the node kind: below 128, 128 to 255, and 256 upward.
enum : int {
    idSqrt = 1,
    idCbrt,
    idSquare,
    idGcd,
    idBitLen,
    idCompl,
    idGenPrime,
    idIsPrime,
    idMax,
    idMin,
    idModExp,
    idModInv,
    idModMul,
    idModPowOf2,
    idPow,
    idPrime,
    idJacobi,
    idRandBits,
    idRandom,
    idSetBit,
    idGetBit,
    idIif,
    idSha1,
    idSha256,
    idRevBytes,
    idByteLen,
    idGetByte,
    idSetByte,
    idFillBytes,
    idFactorial,
    idBinomial,
    idPermutations,
    idExit,
    idPrint = 128,
    idPrintln,
    idPrintf,
    idPuts,
    idPutHex,
    idPutBin,
    idPutBool,
    idAssert,
    idHex = 256,
    idBin,
    idBool
};

// Hexadecimal, like the other number strings passed to hexConst: 1 followed by eight zeros. It is
// the smallest value that does not fit in 32 bits, and its low 32 bits are all zero, so a
// truncating conversion would see 0.
const char* const twoTo32 = "100000000";

// Expected values are compared as lower-case hexadecimal text, so "3e8" stands for 1000 and "21"
// for 33.
std::string hexNum(const NUMR* b) {
    return hexOf(b->dig, b->ndig);
}

// A constant node holding the hexadecimal value.
node* hexConst(const std::string& hex) {
    NUMR* x = nrNew();
    nrLoadHex(x, hex.c_str());
    return newNumNodeFrom(x);
}

// The cast is unchecked, so k must be a numeric constant node. The pointer is the node's own
// number, which lets tests compare identity and not only value.
NUMR* numberOf(node* k) {
    return static_cast<numnode*>(k)->number;
}

// Right-nested list cells, the last element standing alone.
node* argList(const std::vector<node*>& args) {
    // A call without arguments carries a null list, which is how the factorial row with argc 0 is
    // built.
    if (args.empty()) return nullptr;
    node* list = args.back();
    // Starts at the second-last element and wraps towards the front: for {a, b, c} the list is c,
    // then L(b, c), then L(a, L(b, c)). With one element the loop body never runs, and that
    // element is returned without a cell.
    for (std::size_t i = args.size() - 1; i-- > 0;) list = newNode('L', args[i], list);
    return list;
}

// Writes v into the symbol's value, so a test starts from a known number whatever the name held
// before.
symbol* variable(const char* name, std::uint32_t v) {
    symbol* s = symLookup(name);
    nrSetSmall(s->value, v);
    return s;
}

// Serves as an evaluation counter: a variable that starts at 1 holds 2 after one evaluation and 3
// after two.
node* postIncrement(symbol* s) {
    return newNode('i', newRefNode(s), nullptr);
}

// Fixture for calls that are really evaluated. A test builds a tree with call() or callHex(),
// evaluates it with run(), then inspects the returned object, the captured text and the global
// settings. The trees stay alive until TearDown, so pointers to their constants can still be
// compared after the run.
class BuiltinTest : public ::testing::Test {
  protected:
    void SetUp() override {
        evalInit();
        settings.tokenText = "\n";  // no " at symbol" suffix in the reports
        settings.inputMode = inputKind::interactive;
        // The settings are global, so they are cleared here for tests that expect them to stay 0.
        // They are reset once per test, not per run: a test that loops over failing rows must
        // clear errorFlag itself.
        settings.errorFlag = 0;
        settings.stopRequest = 0;
        settings.exitStatus = 0;
    }
    // The trees are freed while the evaluator is still initialised, before evalEnd. The flags are
    // cleared again so that an error or stop raised on purpose does not reach whatever runs next
    // in the process.
    void TearDown() override {
        for (node* t : trees_) freeTree(t);
        nrstackRelease(0);
        evalEnd();
        settings.errorFlag = 0;
        settings.stopRequest = 0;
        settings.exitStatus = 0;
    }

    // A call of built-in id over the arguments; the tree is freed after the
    // test.
    node* call(int id, const std::vector<node*>& args) {
        // The nodes passed in become part of this tree and are freed with it, so a node must not
        // be put into two calls or freed by the test. Registering the tree at once means it is
        // released even if the test ends early or never runs it.
        node* n = newBuiltinNode(argList(args), id);
        trees_.push_back(n);
        return n;
    }
    // The strings are hexadecimal without a prefix: "10" means 16 and "64" means 100.
    node* callHex(int id, const std::vector<std::string>& hexArgs) {
        std::vector<node*> args;
        for (const auto& h : hexArgs) args.push_back(hexConst(h));
        return call(id, args);
    }

    // Runs the call with standard error (and output) captured.
    NUMR* run(node* n) {
        // Text still buffered from earlier output is pushed out first, so that it cannot end up in
        // this run's capture.
        std::fflush(stdout);
        std::fflush(stderr);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        NUMR* r = callBuiltin(n);
        // Moves what the call printed out of the stdio buffers and into the redirected streams
        // before the captured text is read back.
        std::fflush(stdout);
        std::fflush(stderr);
        out_ = testing::internal::GetCapturedStdout();
        err_ = testing::internal::GetCapturedStderr();
        return r;
    }

    std::vector<node*> trees_;
    // Text of the latest run only; each run() overwrites both, so they must be checked before the
    // next call.
    std::string out_, err_;
};

// ---- Argument counts --------------------------------------------------------

// Each row is found by its keyword and its id, has exactly one of its two
// functions, and a call of it is the node kind its id range gives.
TEST(BuiltinTable, RowsAreFoundByKeywordAndIdAndHaveOneFunction) {
    // 33 functions, 8 output statements and 3 wrappers make 44. A new built-in needs this count
    // changed, and an id just past a range also collides with the unused ids probed at the end of
    // this test.
    ASSERT_EQ(builtinTableSize(), 44);
    for (int i = 0; i < builtinTableSize(); ++i) {
        const builtinRow& b = builtinAt(i);
        SCOPED_TRACE(b.keyword);
        // Compares addresses, not contents. If two rows shared a keyword or an id, the lookup
        // could return only one of them and the check would fail for the other.
        EXPECT_EQ(findBuiltin(b.keyword), &b);
        EXPECT_EQ(builtinOfId(b.id), &b);
        // Both sides are booleans, so they differ only when exactly one of the two pointers is
        // null; a row with both functions or with neither fails.
        EXPECT_NE(b.onValues == nullptr, b.onList == nullptr);
        // One extra letter must prevent a match, which rules out a lookup that compares only the
        // keyword's length in characters.
        EXPECT_EQ(findBuiltin(std::string(b.keyword) + "x"), nullptr);
        // The call has no arguments, which is harmless because only its node kind is read and it
        // is never evaluated.
        node* call = newBuiltinNode(nullptr, b.id);
        EXPECT_EQ(call->nodetype, b.id < 128 ? kindBuiltin : b.id < 256 ? kindOutput : kindWrapper);
        freeTree(call);
    }
    // The ids on either side of each range: 0 and 34 around the functions, 127 and 136 around the
    // output statements, 255 and 259 around the wrappers.
    for (int id : {0, 34, 127, 136, 255, 259}) EXPECT_EQ(builtinOfId(id), nullptr) << id;
}

// A wrong count must produce exactly one message and the shared emptyValue object itself, not
// merely some number equal to it. This differs from the range and divide-by-zero errors tested
// below, which set errorFlag to 1.
TEST_F(BuiltinTest, CountReportsYieldTheEmptyValue) {
    struct Row {
        int id;
        int argc;
        const char* message;
        const char* why;
    } rows[] = {
        {idSqrt, 2, "too many arguments", "one-argument row"},
        {idExit, 2, "too many arguments", "a rejected exit does not stop"},
        {idGcd, 1, "missing argument: fn requires 2+ arguments", "gcd's own text"},
        {idCompl, 1, "missing argument: fn requires 2 arguments", "two-argument row"},
        {idModExp, 2, "missing argument: fn requires 3 arguments", "three-argument row"},
        {idIif, 2, "missing argument: fn requires 3 arguments", "iif needs both branches"},
        {idRevBytes, 3, "wrong number of arguments", "revbytes takes one or two"},
        {idBinomial, 1, "missing argument: fn requires 2 argument2", "the combinatorial text"},
        {idPermutations, 1, "missing argument: fn requires 2 argument2", "the combinatorial text"},
        {idFactorial, 0, "missing argument: fn requires 1 argument", "no argument list at all"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // Each argument is 1, so a row states only how many there are. For argc 0 the vector is
        // empty and the call gets a null list.
        std::vector<std::string> args(static_cast<std::size_t>(r.argc), "1");
        NUMR* v = run(callHex(r.id, args));
        EXPECT_EQ(v, emptyValue);
        EXPECT_EQ(err_, std::string("ZOLT ERROR: ") + r.message + "\n");
        EXPECT_EQ(settings.errorFlag, 0) << "a count report does not set the error flag";
        EXPECT_EQ(settings.stopRequest, 0);
    }
}

// sqrt accepts one argument, so this call is rejected, yet both increments must have happened: 1
// becomes 2 and 10 becomes 11, hexadecimal b. A dispatcher that checked the count and returned
// before evaluating would leave both unchanged.
TEST_F(BuiltinTest, RejectedCallStillEvaluatesEveryArgument) {
    symbol* a = variable("rejected_a", 1);
    symbol* b = variable("rejected_b", 10);
    NUMR* v = run(call(idSqrt, {postIncrement(a), postIncrement(b)}));
    EXPECT_EQ(v, emptyValue);
    EXPECT_EQ(hexNum(a->value), "2");
    EXPECT_EQ(hexNum(b->value), "b");
}

// ---- Which object a call yields ---------------------------------------------

TEST_F(BuiltinTest, MaxAndMinYieldAnArgumentsOwnObject) {
    // The field chosen is the index of the argument whose object must come back. Equal values can
    // be told apart only by address: for max of 3, 7, 7 the result must be the number at index 2,
    // not the equal one at index 1.
    struct Row {
        int id;
        std::vector<std::string> args;
        std::size_t chosen;
        const char* why;
    } rows[] = {
        {idMax, {"3", "7", "7"}, 2, "equal maxima: the later wins"},
        {idMin, {"7", "3", "3"}, 2, "equal minima: the later wins"},
        {idMax, {"7", "7"}, 1, "two equal values: the second"},
        {idMax, {"7", "3"}, 0, "the first when strictly greater"},
        {idMin, {"3", "7"}, 0, "the first when strictly less"},
        {idMax, {"4"}, 0, "one argument is the result"},
        {idMax, {"ffffffffffffffff", "100000000", "1"}, 0, "multi-digit comparison"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        node* c = callHex(r.id, r.args);
        std::vector<node*> args;
        // Undoes argList: while p is an 'L' cell, its left side is an argument and its right side
        // the rest; the first node of another kind is the last argument. This works because the
        // arguments here are constants and never list cells themselves.
        for (node* p = static_cast<builtinnode*>(c)->args; p != nullptr;) {
            if (p->nodetype == 'L') {
                args.push_back(p->left);
                p = p->right;
            } else {
                args.push_back(p);
                p = nullptr;
            }
        }
        EXPECT_EQ(run(c), numberOf(args[r.chosen]));
    }
    // The result is the variable's live number and not a copy, so code that modified a result in
    // place would change the variable too.
    symbol* v = variable("max_v", 5);
    EXPECT_EQ(run(call(idMax, {newRefNode(v), newNumNode(1)})), v->value)
        << "a variable argument yields the variable's own object";
}

TEST_F(BuiltinTest, SeventyArgumentsAreAllEvaluatedAndAllConsidered) {
    // Each argument assigns its constant to a variable of its own and yields
    // the constant's object, so the variables show that every argument ran
    // and the result shows which one was chosen. The deciding values sit
    // beyond the 64th argument and away from the last one.
    constexpr std::size_t count = 70;
    // The value function gives the ordinary arguments and specialValue replaces the one at index
    // special. For max they are 1 to 70 with 1000 (3e8) at index 66; for min they start at 100
    // with 1 at index 67; for gcd they are multiples of 6 with 4 at index 64, so the result drops
    // from 6 to 2. Missing the special argument therefore changes each answer.
    struct Row {
        int id;
        std::size_t special;
        std::uint32_t specialValue;
        std::uint32_t (*value)(std::size_t);
        const char* want;
        const char* why;
    } rows[] = {
        {idMax, 66, 1000, [](std::size_t i) { return static_cast<std::uint32_t>(i + 1); }, "3e8",
         "max at the 67th argument"},
        {idMin, 67, 1, [](std::size_t i) { return static_cast<std::uint32_t>(100 + i); }, "1",
         "min at the 68th argument"},
        {idGcd, 64, 4, [](std::size_t i) { return static_cast<std::uint32_t>(6 * (i + 1)); }, "2",
         "the 65th argument lowers the gcd"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        std::vector<node*> args;
        std::vector<node*> constants;
        std::vector<symbol*> vars;
        for (std::size_t i = 0; i < count; ++i) {
            // The id and the index together make the name unique, so no argument overwrites
            // another's variable and no row sees values left by an earlier row.
            std::string name = "seventy_" + std::to_string(r.id) + "_" + std::to_string(i);
            // Starts at 0, a value none of the constants has, so the equality check below can hold
            // only if the assignment ran.
            symbol* s = variable(name.c_str(), 0);
            node* k = newNumNode(i == r.special ? r.specialValue : r.value(i));
            vars.push_back(s);
            constants.push_back(k);
            args.push_back(newSetNode(s, k));
        }
        NUMR* v = run(call(r.id, args));
        EXPECT_EQ(hexNum(v), r.want);
        // gcd computes a new number, so only max and min can be asked to return the chosen
        // constant's own object.
        if (r.id != idGcd) {
            EXPECT_EQ(v, numberOf(constants[r.special]));
        }
        for (std::size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(nrEqual(vars[i]->value, numberOf(constants[i]))) << "not evaluated";
        }
    }
}

// The branches are told apart by address. The conditions target shortcuts that would lose
// information: ffffffff is 2^32 − 1, which a reduction modulo 2^32 − 1 turns into 0, and 2^32
// becomes 0 when cut to 32 bits.
TEST_F(BuiltinTest, IifChoosesByTheWholeNumberAfterEvaluatingBoth) {
    struct Row {
        const char* cond;
        bool first;
        const char* why;
    } rows[] = {
        {"0", false, "zero takes the second"},
        {"1", true, "one takes the first"},
        {"ffffffff", true, "non-zero though it is 0 modulo 2^32 − 1"},
        {twoTo32, true, "non-zero though its low 32 bits are 0"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        node* x = hexConst("a");
        node* y = hexConst("b");
        EXPECT_EQ(run(call(idIif, {hexConst(r.cond), x, y})), numberOf(r.first ? x : y));
    }
    symbol* a = variable("iif_a", 1);
    symbol* b = variable("iif_b", 1);
    run(call(idIif, {newNumNode(1), postIncrement(a), postIncrement(b)}));
    EXPECT_EQ(hexNum(a->value), "2");
    EXPECT_EQ(hexNum(b->value), "2") << "the branch not taken is evaluated too";
}

// The argument is 2^32 + 3, of which the status keeps the low 32 bits, 3. The call returns
// normally with its argument's object; stopping is only requested through stopRequest, which is
// why the test can go on to check it.
TEST_F(BuiltinTest, ExitStoresTheLowBitsAndStops) {
    node* x = hexConst("100000003");
    EXPECT_EQ(run(call(idExit, {x})), numberOf(x));
    EXPECT_EQ(settings.exitStatus, 3u);
    EXPECT_EQ(settings.stopRequest, 1);
    EXPECT_EQ(err_, "");
}

// ---- Integer arguments ------------------------------------------------------

TEST_F(BuiltinTest, IntegerArgumentOf2To32IsOutOfRange) {
    // Each row has one argument too large, and cutting it to its low bits would yield a usable
    // number: 2^32 would become 0, and 100000001 would become 1, a valid k for permutations. The
    // sha256 row uses 2^64, the first length that does not fit in 64 bits.
    struct Row {
        int id;
        std::vector<std::string> args;
        const char* why;
    } rows[] = {
        {idPow, {"2", twoTo32}, "exponent"},
        {idCompl, {"1", twoTo32}, "bit count"},
        {idGenPrime, {twoTo32}, "prime size"},
        {idRandBits, {twoTo32}, "random size"},
        {idSetBit, {"0", twoTo32, "1"}, "bit position"},
        {idSha1, {"0", twoTo32}, "message length"},
        {idSha256, {"0", "10000000000000000"}, "message length beyond 64 bits"},
        {idRevBytes, {"1", twoTo32}, "byte count"},
        {idSetByte, {"0", twoTo32, "1"}, "byte position"},
        {idFillBytes, {twoTo32, "1"}, "byte count"},
        {idFactorial, {twoTo32}, "factorial"},
        {idBinomial, {twoTo32, "1"}, "binomial n"},
        {idBinomial, {"5", twoTo32}, "binomial k"},
        {idPermutations, {twoTo32, "1"}, "permutations n"},
        {idPermutations, {"1", "100000001"}, "permutations k"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // The previous row left the flag at 1; without this reset a row that failed to set it
        // would still pass.
        settings.errorFlag = 0;
        NUMR* v = run(callHex(r.id, r.args));
        EXPECT_EQ(err_, "ZOLT ERROR: integer argument out of range\n");
        EXPECT_EQ(settings.errorFlag, 1);
        // Only the value is required to be zero here; unlike the count reports, the test does not
        // demand the emptyValue object.
        EXPECT_EQ(nrIsZero(v), 1);
    }
}

TEST_F(BuiltinTest, IntegerArgumentsBelow2To32AreExact) {
    // The largest accepted argument is 2^32 − 1, which is 0 modulo 2^32 − 1, so a conversion
    // through that modulus would give permutations and binomial a count of 0. With k = 1 both
    // simply return n. In the pow row, 2^65536 is a 1 followed by 65536 / 4 = 16384 hexadecimal
    // zeros.
    struct Row {
        int id;
        std::vector<std::string> args;
        std::string want;
        const char* why;
    } rows[] = {
        {idPermutations, {"ffffffff", "1"}, "ffffffff", "the largest count, not reduced to 0"},
        {idBinomial, {"ffffffff", "1"}, "ffffffff", "the largest count, not reduced to 0"},
        {idPow, {"1", "ffffffff"}, "1", "every bit of a 32-bit exponent"},
        {idPow, {"2", "10000"}, "1" + std::string(16384, '0'), "pow(2, 65536) is 2^65536"},
        {idGetBit, {"1", "ffffffff"}, "0", "the largest position"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(hexNum(run(callHex(r.id, r.args))), r.want);
        EXPECT_EQ(err_, "");
        EXPECT_EQ(settings.errorFlag, 0);
    }
}

TEST_F(BuiltinTest, CheapExactAnswersStandInForHugePositions) {
    // Reading past the end of a number has a known answer, so getbit, getbyte and modpowof2 accept
    // positions that setbit and setbyte reject. The byte rows separate two reductions: 100000041
    // is 41 modulo 256, but 42 modulo 2^32 − 1, so a wrong reduction would give 1242 instead of
    // 1241.
    struct Row {
        int id;
        std::vector<std::string> args;
        const char* want;
        const char* why;
    } rows[] = {
        {idGetBit, {"5", "10000000000"}, "0", "getbit beyond the number at 2^40"},
        {idGetByte, {"1234", "10000000000"}, "0", "getbyte beyond the number at 2^40"},
        {idModPowOf2, {"123456789abcdef", "10000000000"}, "123456789abcdef", "n ≥ 2^32 keeps X"},
        {idModPowOf2, {"ffff", "10"}, "ffff", "n at the bit length keeps X"},
        {idModPowOf2, {"ffff", "4"}, "f", "n below the bit length cuts"},
        {idSetByte, {"1234", "0", "100000041"}, "1241", "byte value mod 256, not mod 2^32 − 1"},
        {idFillBytes, {"2", "100000041"}, "4141", "byte value mod 256, not mod 2^32 − 1"},
        {idSetBit, {"0", "3", "ffffffff"}, "8", "flag 0 modulo 2^32 − 1 is still true"},
        {idSetBit, {"0", "3", twoTo32}, "8", "flag with zero low bits is still true"},
        {idSetBit, {"f", "3", "0"}, "7", "flag zero clears"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        node* c = callHex(r.id, r.args);
        // Reading args->left needs the list to be an 'L' cell, so each row must have at least two
        // arguments. The pointer shows that even an unchanged value, as when modpowof2 keeps X,
        // comes back in a new object.
        NUMR* x = numberOf(static_cast<builtinnode*>(c)->args->left);
        NUMR* v = run(c);
        EXPECT_EQ(hexNum(v), r.want);
        EXPECT_NE(v, x) << "a new number, not the argument";
        EXPECT_EQ(err_, "");
        EXPECT_EQ(settings.errorFlag, 0);
    }
}

// ---- Modulus and table guards -----------------------------------------------

TEST_F(BuiltinTest, ModularOperationsWithModulusZeroDivideByZero) {
    // The modulus is the third argument of both. Unlike a count report, this error sets the flag
    // and yields a zero number.
    for (int id : {idModExp, idModMul}) {
        SCOPED_TRACE(id);
        settings.errorFlag = 0;
        NUMR* v = run(callHex(id, std::vector<std::string>{"5", "3", "0"}));
        EXPECT_EQ(err_, "ZOLT ERROR: divide by zero\n");
        EXPECT_EQ(settings.errorFlag, 1);
        EXPECT_EQ(nrIsZero(v), 1);
    }
    // Modulus 1 with exponent 0 is the edge case: the empty product 1 must still be reduced,
    // giving 0. For the inverses, 3 · 5 = 15 leaves 1 modulo 7, while 2 and 4 share the factor 2,
    // so the answer is 0 with no message and no error flag.
    struct Row {
        int id;
        std::vector<std::string> args;
        const char* want;
        const char* why;
    } rows[] = {
        {idModExp, {"4", "d", "1f1"}, "1bd", "4^13 mod 497 = 445"},
        {idModExp, {"5", "0", "1"}, "0", "modulus 1 with exponent 0 is 0, not an error"},
        {idModExp, {"5", "0", "7"}, "1", "exponent 0"},
        {idModMul, {"3", "4", "5"}, "2", "plain product"},
        {idModInv, {"3", "7"}, "5", "an inverse"},
        {idModInv, {"2", "4"}, "0", "no inverse: 0"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        settings.errorFlag = 0;
        EXPECT_EQ(hexNum(run(callHex(r.id, r.args))), r.want);
        EXPECT_EQ(err_, "");
        EXPECT_EQ(settings.errorFlag, 0);
    }
}

TEST_F(BuiltinTest, PrimeTableRange) {
    // Entries are counted from 1 and the last accepted index is 2710, which is 10000. The last row
    // is 2^32 + 1: its low 32 bits are 1 and its remainder modulo 2^32 − 1 is 2, so either
    // shortcut would wrongly find an entry. A miss yields emptyValue and a message but leaves
    // errorFlag at 0.
    struct Row {
        const char* n;
        const char* want;  // null: out of range
        const char* why;
    } rows[] = {
        {"1", "2", "first entry"},
        {"2710", "19919", "entry 10000 is 104729"},
        {"0", nullptr, "below the table"},
        {"2711", nullptr, "n = 10001, just beyond"},
        {"100000001", nullptr, "2^32 + 1 is not entry 2"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        NUMR* v = run(callHex(idPrime, std::vector<std::string>{r.n}));
        if (r.want != nullptr) {
            EXPECT_EQ(hexNum(v), r.want);
            EXPECT_EQ(err_, "");
        } else {
            EXPECT_EQ(v, emptyValue);
            EXPECT_EQ(err_, "ZOLT ERROR: n out of range\n");
        }
        EXPECT_EQ(settings.errorFlag, 0);
    }
}

// There is no number below 0 and no prime of 0 bits, so both calls yield emptyValue. randbits(0)
// is different: it is accepted and gives 0, as the wiring table below checks.
TEST_F(BuiltinTest, EmptyRandomRangesAreOutOfRange) {
    for (int id : {idRandom, idGenPrime}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(run(callHex(id, std::vector<std::string>{"0"})), emptyValue);
        EXPECT_EQ(err_, "ZOLT ERROR: n out of range\n");
    }
}

// ---- Bits and the Jacobi symbol ---------------------------------------------

TEST_F(BuiltinTest, GetBitRows) {
    // Digits are 32 bits wide with the least significant first, so {0, 1} is 2^32 and its bit 32
    // (hexadecimal 20) is set. Position 64 is 100 in decimal and falls in digit 3: that digit is a
    // stored zero in the five-digit row and lies past the end in the one-digit row. Both must read
    // as 0.
    struct Row {
        Digits x;
        const char* n;
        const char* want;
        const char* why;
    } rows[] = {
        {{5}, "0", "1", "bit 0"},
        {{5}, "1", "0", "a clear bit"},
        {{5, 0, 0, 0, 0}, "64", "0", "inside stored leading zero digits"},
        {{5}, "64", "0", "beyond the storage"},
        {{0, 1}, "20", "1", "bit 32: the second digit"},
        {{0, 1}, "1f", "0", "bit 31"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // Built digit by digit so that the zero digits at the top stay in the number and count in
        // ndig. The storage is resized before the digits are written.
        NUMR* x = nrNew();
        nr_resize(x, r.x.size());
        for (std::size_t i = 0; i < r.x.size(); ++i) x->dig[i] = r.x[i];
        x->ndig = r.x.size();
        EXPECT_EQ(hexNum(run(call(idGetBit, {newNumNodeFrom(x), hexConst(r.n)}))), r.want);
    }
}

TEST_F(BuiltinTest, JacobiRows) {
    const std::string p61 = "1fffffffffffffff";  // 2^61 − 1, ≡ 7 (mod 8)
    // The symbol −1 is reported as 2. For 3 over 2^61 − 1, both are 3 modulo 4, so swapping them
    // flips the sign; 2^61 − 1 leaves 1 modulo 3, whose symbol is 1, so the answer is −1. The last
    // row takes the same pair the other way round and gives 1.
    struct Row {
        std::string x, m;
        const char* want;
        const char* why;
    } rows[] = {
        {"2", "3", "2", "the symbol −1 shows as 2"},
        {"3", "9", "0", "common factor"},
        {"1", "3", "1", "one"},
        {"0", "1", "1", "(0/1) is 1"},
        {"2", p61, "1", "(2/p) = 1 for p ≡ 7 mod 8; operands of different lengths"},
        {"3", p61, "2", "reciprocity with both ≡ 3 mod 4"},
        {p61, "3", "1", "the longer operand first"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        node* x = hexConst(r.x);
        node* m = hexConst(r.m);
        EXPECT_EQ(hexNum(run(call(idJacobi, {x, m}))), r.want);
        // The operands are read again after the call because a reduction done in place on their
        // digits would alter the caller's constants.
        EXPECT_EQ(hexNum(numberOf(x)), r.x) << "an operand changed its value";
        EXPECT_EQ(hexNum(numberOf(m)), r.m) << "an operand changed its value";
    }
}

// ---- Wiring of the remaining built-ins --------------------------------------

TEST_F(BuiltinTest, EachBuiltinComputesItsOperation) {
    // Arguments and results are hexadecimal while the descriptions are mostly decimal, so "11" is
    // 17 and its root is 4. compl(5, 4) inverts the low four bits, 0101 to 1010, which is a; a
    // negation would give b. setbyte at position 3 of 1234 must fill the gap at byte 2 with zero,
    // giving ff001234.
    struct Row {
        int id;
        std::vector<std::string> args;
        std::string want;
        const char* why;
    } rows[] = {
        {idSqrt, {"11"}, "4", "sqrt(17)"},
        {idCbrt, {"1b"}, "3", "cbrt(27)"},
        {idSquare, {twoTo32}, "10000000000000000", "square(2^32)"},
        {idGcd, {"c", "12"}, "6", "gcd(12, 18)"},
        {idGcd, {"c", "12", "8"}, "2", "gcd folds over a third argument"},
        {idBitLen, {"0"}, "0", "bitlen(0)"},
        {idBitLen, {twoTo32}, "21", "bitlen(2^32) = 33"},
        {idCompl, {"5", "4"}, "a", "compl(5, 4)"},
        {idPow, {"2", "a"}, "400", "pow(2, 10)"},
        {idSetBit, {"0", "64", "1"}, "10000000000000000000000000", "setbit(0, 100, 1)"},
        {idRevBytes, {"1234"}, "3412", "revbytes defaults to the byte length"},
        {idRevBytes, {"12", "4"}, "12000000", "revbytes with a count"},
        {idRevBytes, {"0"}, "0", "revbytes(0)"},
        {idByteLen, {"0"}, "0", "bytelen(0)"},
        {idByteLen, {"ff"}, "1", "bytelen(255)"},
        {idByteLen, {"100"}, "2", "bytelen(256)"},
        {idGetByte, {"1234", "1"}, "12", "getbyte(0x1234, 1)"},
        {idSetByte, {"1234", "3", "1ff"}, "ff001234", "setbyte(0x1234, 3, 0x1FF)"},
        {idFillBytes, {"3", "41"}, "414141", "fillbytes(3, 0x41)"},
        {idFillBytes, {"0", "7"}, "0", "fillbytes(0, 7)"},
        {idFactorial, {"14"}, "21c3677c82b40000", "factorial(20)"},
        {idFactorial, {"0"}, "1", "factorial(0)"},
        {idBinomial, {"5", "2"}, "a", "binomial(5, 2)"},
        {idPermutations, {"5", "2"}, "14", "permutations(5, 2)"},
        {idIsPrime, {"1fffffffffffffff"}, "1", "isprime(2^61 − 1)"},
        {idIsPrime, {"f8a61"}, "0", "isprime(1009^2)"},
        {idSha1, {"0", "0"}, "da39a3ee5e6b4b0d3255bfef95601890afd80709", "sha1 of nothing"},
        {idSha256,
         {"0", "0"},
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "sha256 of nothing"},
        {idSha1, {"616263", "18"}, "a9993e364706816aba3e25717850c26c9cd0d89d", "sha1 of abc"},
        {idRandBits, {"0"}, "0", "randbits(0)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(hexNum(run(callHex(r.id, r.args))), r.want);
        EXPECT_EQ(err_, "");
    }
}

// Checks bounds only, so it holds for whatever the generator returns. The size 40 is 64 in decimal
// and the limit a is 10.
TEST_F(BuiltinTest, RandomResultsStayInTheirRanges) {
    for (int i = 0; i < 20; ++i) {
        EXPECT_LE(nrBitLen(run(callHex(idRandBits, std::vector<std::string>{"40"}))), 64u);
        NUMR* below = run(callHex(idRandom, std::vector<std::string>{"a"}));
        // Zero may come back as a number with no digits, so dig[0] is read only after that case
        // has been ruled out.
        EXPECT_TRUE(below->ndig == 0 || (nrSigDigits(below) == 1 && below->dig[0] < 10));
    }
    NUMR* p = run(callHex(idGenPrime, std::vector<std::string>{"40"}));
    // The prime must have exactly 64 bits, so its top bit is set, whereas randbits above may
    // return anything shorter.
    EXPECT_EQ(nrBitLen(p), 64u);
    EXPECT_EQ(mpIsPrime(p->dig, p->ndig), 1);
}

// ---- Output statements and format wrappers ----------------------------------

TEST_F(BuiltinTest, WrappersAndPutStatementsTakeTheFirstValue) {
    // The variable's own object comes back from both groups. The wrappers hex, bin and bool must
    // print nothing themselves, while the put statements print the formatted value with a newline
    // and still yield it.
    symbol* x = variable("wrapped_x", 255);
    for (int id : {idHex, idBin, idBool}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(run(call(id, {newRefNode(x)})), x->value);
        EXPECT_EQ(out_, "");
    }
    struct Row {
        int id;
        const char* printed;
    } rows[] = {{idPutHex, "0xff\n"}, {idPutBin, "0b11111111\n"}, {idPutBool, "true\n"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.printed);
        EXPECT_EQ(run(call(r.id, {newRefNode(x)})), x->value);
        EXPECT_EQ(out_, r.printed);
    }
    symbol* n = variable("puthex_n", 1);
    run(call(idPutHex, {postIncrement(n)}));
    EXPECT_EQ(hexNum(n->value), "2") << "the argument is evaluated once";
}

TEST_F(BuiltinTest, PrintStatementsEvaluateTheirOwnItemsOnce) {
    // a++ yields a's own object, already increased, so every item shows
    // whether the dispatcher evaluated it before the output routine did.
    symbol* a = variable("printed_a", 1);
    // The rows share one variable, so the printed numbers also count evaluations: a goes from 1 to
    // 2, 3 and 4. If the dispatcher evaluated the items before the output routine did so again,
    // the first row would print 3 instead of 2.
    struct Row {
        int id;
        const char* printed;
    } rows[] = {{idPrint, "2 5"}, {idPrintln, "3 5\n"}, {idPuts, "4 5\n"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.printed);
        run(call(r.id, {postIncrement(a), newNumNode(5)}));
        EXPECT_EQ(out_, r.printed);
    }
    EXPECT_EQ(hexNum(a->value), "4") << "each item evaluated exactly once";

    // The text needs five bytes with its terminator. The buffer comes from malloc, and the test
    // does not free it after handing it to the string node.
    char* format = static_cast<char*>(std::malloc(8));
    std::strcpy(format, "<%d>");
    // printf yields emptyValue rather than an item. The variable stands at 4 from the loop above,
    // so one evaluation prints 5; a second would show in the final value.
    EXPECT_EQ(run(call(idPrintf, {newStrNode(format), postIncrement(a)})), emptyValue);
    EXPECT_EQ(out_, "<5>");
    EXPECT_EQ(hexNum(a->value), "5");

    // The passing assertion must come first: nothing clears stopRequest between the two runs, so
    // after a failing one the check for 0 could not hold.
    run(call(idAssert, {newNumNode(1)}));
    EXPECT_EQ(settings.stopRequest, 0);
    run(call(idAssert, {newNumNode(0)}));
    EXPECT_EQ(settings.stopRequest, 1);
}

}  // namespace
