// The grammar: the trees it builds (precedence, associativity, lists, control
// flow), the shell commands it recognises, function definitions, syntax-error
// recovery and the recovery from a line too deep for the parser's stack.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "support/testutil.h"

namespace {

// A tree as an S-expression: leaves as their value or name, operators as
// (kind operands...), "-" for an empty child.
std::string show(const node* n) {
    if (n == nullptr) return "-";
    auto kind = static_cast<char>(n->nodetype);
    auto op = [&](const std::string& head, std::initializer_list<const node*> kids) {
        std::string s = std::string(1, '(').append(head);
        for (const node* k : kids) s.append(1, ' ').append(show(k));
        return s + ")";
    };
    switch (kind) {
        case 'K': {
            const NUMR* v = static_cast<const numnode*>(n)->number;
            return decOf(v->dig, v->ndig);
        }
        case 's':
            return std::string(1, '"').append(static_cast<const strnode*>(n)->text).append(1, '"');
        case 'N':
            return static_cast<const refnode*>(n)->sym->name;
        case '=': {
            auto* s = static_cast<const setnode*>(n);
            return op(std::string("= ") + s->sym->name, {s->value});
        }
        case 'C': {
            auto* c = static_cast<const callnode*>(n);
            return op(std::string("C ") + c->sym->name, {c->args});
        }
        case 'F':
        case 'f':
        case 'z': {
            auto* b = static_cast<const builtinnode*>(n);
            return op(std::string(1, kind) + std::to_string(b->fnid), {b->args});
        }
        case 'I': {
            auto* f = static_cast<const flownode*>(n);
            return op("I", {f->cond, f->body, f->elsebody});
        }
        case 'W':
        case 'R': {
            auto* f = static_cast<const flownode*>(n);
            return op(std::string(1, kind), {f->cond, f->body});
        }
        case 'G':
        case 'Q': {
            auto* l = static_cast<const loopnode*>(n);
            return op(std::string(1, kind) + " " + l->var->name,
                      {l->from, l->to, l->body, l->breakif});
        }
        case 'n':
        case 'i':
        case 'd':
            return op(std::string(1, kind), {n->left});
        default:
            return op(std::string(1, kind), {n->left, n->right});
    }
}

// What the parser handed to the shell, in order.
std::vector<std::string> events;
int stopAfterLines = 0;  // 0: never ask to stop

int recordLine(node* tree) {
    events.push_back(show(tree));
    if (tree != nullptr) freeTree(tree);
    return stopAfterLines != 0 && static_cast<int>(events.size()) >= stopAfterLines;
}

const char* const commandNames[] = {"load",       "prompt",      "setsep",     "version",
                                    "verbose on", "verbose off", "showhex on", "showhex off",
                                    "help",       "helpword",    "getcwd",     "chdir",
                                    "system",     "save",        "restore",    "shebang"};

void recordCommand(int cmd, char* text) {
    std::string e = std::string("!") + commandNames[cmd];
    if (text != nullptr) e.append(1, '[').append(text).append(1, ']');
    events.push_back(e);
    std::free(text);
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& e : v) s += (s.empty() ? "" : " | ") + e;
    return s;
}

struct outcome {
    std::string events;
    std::string err;
    std::string out;
    int result;
};

class Parser : public testing::Test {
  protected:
    void SetUp() override {
        saved = shell;
        shell = {recordLine, recordCommand};
        events.clear();
        stopAfterLines = 0;
    }
    void TearDown() override {
        shell = saved;
        scannerEnd();
        blockDepth = 0;
        settings.inputMode = inputKind::interactive;
        settings.verbose = 1;
    }
    // Parses text from memory in the given mode.
    static outcome run(const std::string& text, inputKind mode = inputKind::statement) {
        scannerEnd();
        blockDepth = 0;
        events.clear();
        settings.inputMode = mode;
        openMemoryInput(text);
        std::fflush(stdout);
        std::fflush(stderr);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int result = parse();
        std::fflush(stdout);
        std::fflush(stderr);
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        return {joined(events), err, out, result};
    }
    shellHooks saved{};
};

TEST_F(Parser, PrecedenceAndAssociativity) {
    const struct {
        const char* input;
        const char* tree;
    } rows[] = {
        {"2 + 3 * 4", "(+ 2 (* 3 4))"},                    // * over +
        {"6 / 4 * 2", "(* (/ 6 4) 2)"},                    // left associativity at one level
        {"1 << 2 + 1", "(< 1 (+ 2 1))"},                   // + over shifts
        {"1 shl 2 > 3", "(1 (< 1 2) 3)"},                  // shifts over comparisons
        {"5 > 3 == 1", "(4 (1 5 3) 1)"},                   // comparisons chain to the left
        {"a band b bor c bxor d", "(| (& a b) (^ c d))"},  // & over ^ over |
        {"a < b & c", "(& (2 a b) c)"},                    // comparisons over &
        {"a | b and c", "(a (| a b) c)"},                  // | over and
        {"1 or 0 and 0", "(o 1 (a 0 0))"},                 // and over or
        {"a xor b or c", "(o (x a b) c)"},                 // or and xor share a level
        {"a && b || c", "(o (a a b) c)"},                  // the symbol forms
        {"a = b = 3", "(= a (= b 3))"},                    // assignment to the right
        {"x = y + z", "(= x (+ y z))"},                    // the assigned value extends right
        {"x + y = z", "(+ x (= y z))"},
        {"puts 1 + 2", "(f131 (+ 1 2))"},  // a one-expression word takes it all
        {"hex x = 5", "(z256 (= x 5))"},
        {"? x or y", "(f131 (o x y))"},
        {"not 0 + 1", "(+ (n 0) 1)"},  // not over +
        {"not x++", "(n (i x))"},      // postfix over not
        {"x + y++", "(+ x (i y))"},
        {"x++ ++", "(i (i x))"},
        {"x---y", "(- (d x) y)"},
        {"((1))", "1"},  // parentheses leave no node
        {"true + false", "(+ 1 0)"},
        {"'str'", "\"str\""},
        {"x = 1;", "(= x 1)"},                   // a trailing ; adds nothing
        {"x = 1; y; z", "(L (= x 1) (L y z))"},  // statement lists nest to the right
        {"f(1, 2, 3)", "(C f (L 1 (L 2 3)))"},   // so do value lists
        {"max(1)", "(F9 1)"},                    // a one-element list is its element
        {"print(1, 'a')", "(f128 (L 1 \"a\"))"},
        {"", "-"},  // an empty line
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        outcome o = run(std::string(row.input) + "\n");
        EXPECT_EQ(o.events, row.tree);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.result, 0);
    }
}

TEST_F(Parser, ControlFlow) {
    const struct {
        const char* input;
        const char* tree;
    } rows[] = {
        {"if 1 then 2 fi", "(I 1 2 -)"},
        {"if 1 then fi", "(I 1 - -)"},  // an empty body is no node
        {"if 1 then 2 else 3; 4 fi", "(I 1 2 (L 3 4))"},
        {"if a then if b then 1 fi else 2 fi", "(I a (I b 1 -) 2)"},
        {"while x do x-- done", "(W x (d x))"},
        {"repeat x++ until x > 3", "(R (1 x 3) (i x))"},  // cond first, body second
        {"for i in (1 .. 3) do i done", "(G i 1 3 i -)"},
        {"for i in (1 .. 3) do i breakif i == 2 done", "(G i 1 3 i (4 i 2))"},
        {"for i in (1, 2) do done", "(Q i (L 1 2) - - -)"},
        {"for i in (5) do i done", "(Q i 5 - i -)"},  // one value is a list, not a range
        {"if 1 then\n2\nfi; 3", "(L (I 1 2 -) 3)"},   // a block spans lines
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        outcome o = run(std::string(row.input) + "\n");
        EXPECT_EQ(o.events, row.tree);
        EXPECT_EQ(o.err, "");
    }
}

TEST_F(Parser, SyntaxErrorsAbandonTheLine) {
    const struct {
        const char* input;
        const char* events;
        const char* err;
    } rows[] = {
        // no unary minus
        {"-1\n2\n", "2", "ZOLT ERROR: syntax error at symbol '-' on line 0\n"},
        // a one-expression word takes one expression, here in parentheses
        {"puts(1, 2)\n", "", "ZOLT ERROR: syntax error at symbol ',' on line 0\n"},
        // a statement list cannot begin with ;
        {";\n", "", "ZOLT ERROR: syntax error at symbol ';' on line 0\n"},
        {"x;;y\n", "", "ZOLT ERROR: syntax error at symbol ';' on line 0\n"},
        // two expressions side by side
        {"1 2\n", "", "ZOLT ERROR: syntax error at symbol '2' on line 0\n"},
        // lists hold at least one element
        {"f()\n", "", "ZOLT ERROR: syntax error at symbol ')' on line 0\n"},
        {"define f() = 1\n", "", "ZOLT ERROR: syntax error at symbol ')' on line 0\n"},
        // a newline as the offending token has no symbol suffix
        {"1 +\n2\n", "2", "ZOLT ERROR: syntax error on line 1\n"},
        // commands stand only at the start of a line
        {"x = 2 verbose off\n", "", "ZOLT ERROR: syntax error at symbol 'verbose' on line 0\n"},
        {"load 'a'; 1\n", "!load[a]", "ZOLT ERROR: syntax error at symbol ';' on line 0\n"},
        {"verbose x\n", "", "ZOLT ERROR: syntax error at symbol 'x' on line 0\n"},
        // start is in no rule
        {"start\n", "", "ZOLT ERROR: syntax error at symbol 'start' on line 0\n"},
        // #! after a statement
        {"x #!y\n", "", "ZOLT ERROR: syntax error at symbol '#!y' on line 0\n"},
        // recovery inside a block ends with the line of the error; the
        // block's closer is then a stray one
        {"if 1 then x y\nfi\n3\n", "3",
         "ZOLT ERROR: syntax error at symbol 'y' on line 0\n"
         "ZOLT ERROR: syntax error at symbol 'fi' on line 1\n"},
        {"while 1 do\nx y\n4\ndone\n", "4",
         "ZOLT ERROR: syntax error at symbol 'y' on line 1\n"
         "ZOLT ERROR: syntax error at symbol 'done' on line 3\n"},
        // stray closers do not make a later block end early
        {"fi\ndone until\nif 1 then if 1 then 2 fi;\n3 fi\n", "(I 1 (L (I 1 2 -) 3) -)",
         "ZOLT ERROR: syntax error at symbol 'fi' on line 0\n"
         "ZOLT ERROR: syntax error at symbol 'done' on line 1\n"},
        // a token holding control bytes is shown escaped
        {"x 'a\tb\x1b'\n", "", "ZOLT ERROR: syntax error at symbol ''a\\x09b\\x1b'' on line 0\n"},
        // quit inside a statement: the unfinished line is an error
        {"1 + quit\n", "", "ZOLT ERROR: syntax error at symbol 'quit' on line 0\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        outcome o = run(row.input);
        EXPECT_EQ(o.events, row.events);
        EXPECT_EQ(o.err, row.err);
    }
}

TEST_F(Parser, RecoveryEndsWithThePromptInInteractiveMode) {
    outcome o = run("1 2\n3\n", inputKind::interactive);
    EXPECT_EQ(o.err, "ZOLT ERROR: syntax error at symbol '2'\n> ");
    EXPECT_EQ(o.events, "3");
    EXPECT_EQ(o.result, 0);
    // An error inside a block: the prompt follows its line, no "...> ".
    o = run("if 1 then x y\n3\n", inputKind::interactive);
    EXPECT_EQ(o.err, "ZOLT ERROR: syntax error at symbol 'y'\n> ");
    EXPECT_EQ(o.events, "3");
    // Recovery that meets the end of input ends the activation with 1.
    o = run("1 2", inputKind::interactive);
    EXPECT_EQ(o.err, "ZOLT ERROR: syntax error at symbol '2'\n");
    EXPECT_EQ(o.result, 1);
}

TEST_F(Parser, ShellCommands) {
    const struct {
        const char* input;
        const char* events;
    } rows[] = {
        // commands run in order before the statements of their line
        {"verbose off x = 5", "!verbose off | (= x 5)"},
        {"verbose on showhex on x", "!verbose on | !showhex on | x"},
        {"showhex off", "!showhex off | -"},
        {"load 'a' prompt 'b' setsep 'c' version getcwd chdir 'd' system 'e'",
         "!load[a] | !prompt[b] | !setsep[c] | !version | !getcwd | !chdir[d] | !system[e] | -"},
        // a string after save and restore is the file name
        {"save 'f'", "!save[f] | -"},
        {"save", "!save | -"},
        {"restore 'f'", "!restore[f] | -"},
        {"restore", "!restore | -"},
        // help with a string is help and a string statement
        {"help 'sqrt'", "!help | \"sqrt\""},
        {"help sqrt", "!helpword[help sqrt] | -"},
        {"#!/usr/bin/zolt", "!shebang | -"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        outcome o = run(std::string(row.input) + "\n");
        EXPECT_EQ(o.events, row.events);
        EXPECT_EQ(o.err, "");
    }
}

TEST_F(Parser, DefinitionStoresAndReplaces) {
    settings.verbose = 1;
    outcome o = run("define fdef(a, b) = a * b; a\n");
    symbol* f = symLookup("fdef");
    EXPECT_EQ(o.out, "Defined fdef\n");
    EXPECT_EQ(o.events, "");  // the definition takes its own EOL
    EXPECT_EQ(show(f->body), "(L (* a b) a)");
    ASSERT_NE(f->params, nullptr);
    EXPECT_STREQ(f->params->sym->name, "a");
    ASSERT_NE(f->params->next, nullptr);
    EXPECT_STREQ(f->params->next->sym->name, "b");
    EXPECT_EQ(f->params->next->next, nullptr);

    // A second definition replaces the first, silently with verbose off; an
    // empty body is no body.
    settings.verbose = 0;
    o = run("define fdef(x) =\n");
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(f->body, nullptr);
    ASSERT_NE(f->params, nullptr);
    EXPECT_STREQ(f->params->sym->name, "x");
    EXPECT_EQ(f->params->next, nullptr);

    // In interactive mode the prompt follows.
    o = run("define fdef(y) = y\n", inputKind::interactive);
    EXPECT_EQ(o.err, "> ");
    freeParams(f->params);
    freeTree(f->body);
    f->params = nullptr;
    f->body = nullptr;
}

TEST_F(Parser, StopRequestEndsTheActivation) {
    stopAfterLines = 1;
    outcome o = run("1\n2\n");
    EXPECT_EQ(o.events, "1");
    EXPECT_EQ(o.result, 0);
}

TEST_F(Parser, StopRequestRaisedByALoadEndsEveryKindOfLine) {
    // A load that raises the stop request (exit in the loaded file) ends the
    // parse at the end of its line, whatever else the line holds.
    shell.runCommand = [](int cmd, char* text) {
        recordCommand(cmd, text);
        settings.stopRequest = 1;
    };
    std::string tooDeep = std::string(10001, '(') + "1" + std::string(10001, ')');
    const struct {
        const char* name;
        std::string input;
        const char* events;
    } rows[] = {
        {"syntax error", "load 'e' 1 2\n2\n", "!load[e]"},
        {"definition", "load 'e' define g(x) = x\n2\n", "!load[e]"},
        {"too deep", "load 'e' " + tooDeep + "\n2\n", "!load[e]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        outcome o = run(row.input, inputKind::interactive);
        settings.stopRequest = 0;
        EXPECT_EQ(o.events, row.events);
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.err.find("> "), std::string::npos);  // no prompt after the last line
    }
    symbol* g = symLookup("g");
    freeParams(g->params);
    freeTree(g->body);
    g->params = nullptr;
    g->body = nullptr;
}

TEST_F(Parser, TooDeepALineIsSkippedAndParsingGoesOn) {
    const int deep = 10001;    // more entries than the stack may hold
    const int shallow = 9000;  // fits
    std::string tooDeep = std::string(deep, '(') + "1" + std::string(deep, ')');
    std::string fits = std::string(shallow, '(') + "7" + std::string(shallow, ')');
    outcome o = run(tooDeep + "; 'rest'\n2\n" + fits + "\n");
    EXPECT_EQ(o.err, "ZOLT ERROR: memory exhausted at symbol '(' on line 0\n");
    EXPECT_EQ(o.events, "2 | 7");
    EXPECT_EQ(o.result, 0);

    // The prompt follows the skipped line; the end of input inside it ends
    // the activation.
    o = run(tooDeep + "\n3\n", inputKind::interactive);
    EXPECT_EQ(o.err, "ZOLT ERROR: memory exhausted at symbol '('\n> ");
    EXPECT_EQ(o.events, "3");
    o = run(tooDeep, inputKind::interactive);
    EXPECT_EQ(o.result, 1);
}

}  // namespace
