// The scanner: token sequences for the longest-match and priority rules, the
// values of literals, line counting, blocks, end of input per mode, text-mode
// reading and the buffer switches that nested scripts use.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "frontend/inputbuffers.h"
#include "parser.hpp"
#include "support/testutil.h"

namespace {

std::string nameOf(int kind) {
    switch (kind) {
        case NUMBER:
            return "NUMBER";
        case STRING:
            return "STRING";
        case HELPWORD:
            return "HELPWORD";
        case NAME:
            return "NAME";
        case FUNC:
            return "FUNC";
        case PFUNC:
            return "PFUNC";
        case CMP:
            return "CMP";
        case EOL:
            return "EOL";
        case IF:
            return "IF";
        case THEN:
            return "THEN";
        case ELSE:
            return "ELSE";
        case FI:
            return "FI";
        case WHILE:
            return "WHILE";
        case DO:
            return "DO";
        case DONE:
            return "DONE";
        case REPEAT:
            return "REPEAT";
        case UNTIL:
            return "UNTIL";
        case FOR:
            return "FOR";
        case IN:
            return "IN";
        case DOTDOT:
            return "DOTDOT";
        case HELP:
            return "HELP";
        case OR:
            return "OR";
        case AND:
            return "AND";
        case BOR:
            return "BOR";
        case BAND:
            return "BAND";
        case SHL:
            return "SHL";
        case DIV:
            return "DIV";
        case INCR:
            return "INCR";
        case DECR:
            return "DECR";
        case START:
            return "START";
        case SHEBANG:
            return "SHEBANG";
        default:
            if (kind > 0 && kind < 128) return std::string(1, static_cast<char>(kind));
            return std::string(1, '#').append(std::to_string(kind));
    }
}

// One token as text: its kind and, where it has one, its value in
// parentheses. The value is freed here.
std::string describe(int kind, YYSTYPE& v) {
    std::string s = nameOf(kind);
    switch (kind) {
        case NUMBER:
            s.append(1, '(').append(decOf(v.number->dig, v.number->ndig)).append(1, ')');
            nrRelease(&v.number);
            break;
        case STRING:
        case HELPWORD:
            s.append(1, '(').append(std::string(v.text)).append(1, ')');
            std::free(v.text);
            break;
        case NAME:
            s.append(1, '(').append(std::string(v.sym->name)).append(1, ')');
            break;
        case FUNC:
        case PFUNC:
        case CMP:
            s.append(1, '(').append(std::to_string(v.ival)).append(1, ')');
            break;
        default:
            break;
    }
    return s;
}

// Every token up to the end of input, "END" included, separated by blanks.
std::string tokensUntilEnd(int limit = 1000) {
    std::string out;
    for (int i = 0; i < limit; ++i) {
        YYSTYPE v;
        int kind = yylex(&v);
        if (!out.empty()) out += ' ';
        if (kind == 0) return out.append("END");
        out += describe(kind, v);
    }
    return out.append(" ...");
}

// A fresh scanner state before and after every test.
class Scanner : public testing::Test {
  protected:
    void SetUp() override { fresh(); }
    void TearDown() override {
        fresh();
        settings.inputMode = inputKind::interactive;
        settings.debugLevel = 0;
    }
    static void fresh() {
        scannerEnd();
        blockDepth = 0;
        settings.lineNumber = 1;
    }
    // Scans text from memory, as the statement argument is scanned.
    static std::string scanMemory(const std::string& text, inputKind mode = inputKind::statement) {
        fresh();
        settings.inputMode = mode;
        yy_scan_bytes(text.data(), static_cast<int>(text.size()));
        return tokensUntilEnd();
    }
    // Scans text as a file, as a script or standard input is scanned.
    std::string scanFileText(const std::string& text, inputKind mode = inputKind::script) {
        fresh();
        settings.inputMode = mode;
        file = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), file);
        std::rewind(file);
        openFileInput(file);
        std::string tokens = tokensUntilEnd();
        scannerEnd();
        std::fclose(file);
        file = nullptr;
        return tokens;
    }
    std::FILE* file = nullptr;
};

TEST_F(Scanner, LongestMatchAndRulePriority) {
    const struct {
        const char* input;
        const char* tokens;
    } rows[] = {
        // hexadecimal literal value, and the = and name tokens around it
        {"x=0x1F", "NAME(x) = NUMBER(31) EOL END"},
        // upper-case binary prefix
        {"0B101", "NUMBER(5) EOL END"},
        // 0x without a hex digit is 0 then a name
        {"0xg", "NUMBER(0) NAME(xg) EOL END"},
        // leading zeros end the decimal literal before the x
        {"00x1", "NUMBER(0) NAME(x1) EOL END"},
        // -- is taken before -
        {"x---y", "NAME(x) DECR - NAME(y) EOL END"},
        // && is taken before &
        {"a&&&b", "NAME(a) AND BAND NAME(b) EOL END"},
        // a vertical bar never belongs to a literal
        {"0|1", "NUMBER(0) BOR NUMBER(1) EOL END"},
        {"|'s'", "BOR STRING(s) EOL END"},
        // << is a shift, not two comparisons; != is CMP 3, ! alone puthex
        {"1<<2 != !3", "NUMBER(1) SHL NUMBER(2) CMP(3) PFUNC(132) NUMBER(3) EOL END"},
        // ?? is putbool; ? ? is two puts
        {"?? ? ?", "PFUNC(134) PFUNC(131) PFUNC(131) EOL END"},
        // the backtick is putbin
        {"`1", "PFUNC(133) NUMBER(1) EOL END"},
        // the six comparisons, symbols and words
        {"> < != == >= <=", "CMP(1) CMP(2) CMP(3) CMP(4) CMP(5) CMP(6) EOL END"},
        {"gt lt ne eq ge le", "CMP(1) CMP(2) CMP(3) CMP(4) CMP(5) CMP(6) EOL END"},
        // // is a comment; /* is a division and a product
        {"6 // 2", "NUMBER(6) EOL END"},
        {"6 /* 2", "NUMBER(6) DIV * NUMBER(2) EOL END"},
        // a literal ends where its digits end
        {"12abc", "NUMBER(12) NAME(abc) EOL END"},
        {"0b12", "NUMBER(1) NUMBER(2) EOL END"},
        // keywords are whole, case-sensitive words
        {"print printx If PRINT", "FUNC(128) NAME(printx) NAME(If) NAME(PRINT) EOL END"},
        {"println printf prime", "FUNC(129) FUNC(130) FUNC(16) EOL END"},
        // a digit inside a keyword: sha1 and sha256 are built-ins, sha1x a name
        {"sha1 sha256 sha1x", "FUNC(23) FUNC(24) NAME(sha1x) EOL END"},
        // getbit and setbit have the ids 21 and 20; assert and exit theirs
        {"getbit setbit assert exit", "FUNC(21) FUNC(20) FUNC(135) FUNC(33) EOL END"},
        {"hex bin bool puts", "PFUNC(256) PFUNC(257) PFUNC(258) PFUNC(131) EOL END"},
        // help with a word is one token; with a string two
        {"help sqrt", "HELPWORD(help sqrt) EOL END"},
        {"help  all", "HELPWORD(help  all) EOL END"},
        {"help 'sqrt'", "HELP STRING(sqrt) EOL END"},
        {"help", "HELP EOL END"},
        {"helpx", "NAME(helpx) EOL END"},
        // # comments run to the end of the line; #! is a token of its own
        {"x # note", "NAME(x) EOL END"},
        {"#!/usr/bin/zolt -file", "SHEBANG EOL END"},
        {"x #!y", "NAME(x) SHEBANG EOL END"},
        // start is a token of its own that no rule uses
        {"start", "START EOL END"},
        // quit ends the input wherever it stands
        {"1 quit 2", "NUMBER(1) END"},
        // a name may hold underscores and digits after its first letter
        {"a_1 Z9", "NAME(a_1) NAME(Z9) EOL END"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(scanMemory(std::string(row.input) + "\n"), row.tokens);
    }
}

// Every listed keyword is one token of its own, enters no symbol into the
// table, and stops being one when a name character follows it; quit is the
// end of input.
TEST_F(Scanner, EveryListedKeywordIsAWholeWordAndNoSymbol) {
    ASSERT_GT(keywordCount(), 80);
    for (int i = 0; i < keywordCount(); ++i) {
        keywordName k = keywordAt(i);
        SCOPED_TRACE(k.word);
        std::string word = k.word;
        std::string tokens = scanMemory(word + "\n");
        if (word == "quit") {
            EXPECT_EQ(tokens, "END");
        } else if (word == "help") {
            EXPECT_EQ(tokens, "HELP EOL END");
        } else {
            // One token; after the block openers (if, do, repeat) the newline
            // only continues the open block.
            std::string first = tokens.substr(0, tokens.find(' '));
            bool opens = word == "if" || word == "do" || word == "repeat";
            EXPECT_EQ(tokens, first + (opens ? " END" : " EOL END"));
            EXPECT_EQ(first.find("NAME"), std::string::npos);
            if (k.isFunction) {
                EXPECT_TRUE(first.rfind("FUNC(", 0) == 0 || first.rfind("PFUNC(", 0) == 0);
            }
        }
        for (const symbol& s : symtab) EXPECT_FALSE(s.name != nullptr && word == s.name);
        EXPECT_EQ(scanMemory(word + "_\n"), "NAME(" + word + "_) EOL END");
    }
}

TEST_F(Scanner, UnexpectedBytesCostOneReportAndNoToken) {
    const struct {
        std::string input;
        const char* tokens;
        std::string report;
    } rows[] = {
        // .. then a lone full stop
        {"1...2\n", "NUMBER(1) DOTDOT NUMBER(2) EOL END",
         "ZOLT ERROR: Unexpected character .; at symbol '.' on line 0\n"},
        // a dollar sign names itself as the token
        {"x$y\n", "NAME(x) NAME(y) EOL END",
         "ZOLT ERROR: Unexpected character $; at symbol '$' on line 0\n"},
        // _debug without digits is an underscore and a name
        {"_debug\n", "NAME(debug) EOL END",
         "ZOLT ERROR: Unexpected character _; at symbol '_' on line 0\n"},
        // a carriage return from memory is no line end; it is shown escaped
        {"1\r\n", "NUMBER(1) EOL END",
         "ZOLT ERROR: Unexpected character \\x0d; at symbol '\\x0d' on line 0\n"},
        // a NUL byte is just a byte, and the token it makes holds it
        {std::string("1\0"
                     "2\n",
                     4),
         "NUMBER(1) NUMBER(2) EOL END",
         "ZOLT ERROR: Unexpected character \\x00; at symbol '\\x00' on line 0\n"},
        // control bytes, 127 and bytes above 127 never reach the terminal raw
        {"\x1b\x0c\x7f\x80\xff\n", "EOL END",
         "ZOLT ERROR: Unexpected character \\x1b; at symbol '\\x1b' on line 0\n"
         "ZOLT ERROR: Unexpected character \\x0c; at symbol '\\x0c' on line 0\n"
         "ZOLT ERROR: Unexpected character \\x7f; at symbol '\\x7f' on line 0\n"
         "ZOLT ERROR: Unexpected character \\x80; at symbol '\\x80' on line 0\n"
         "ZOLT ERROR: Unexpected character \\xff; at symbol '\\xff' on line 0\n"},
        // an unclosed quote matches nothing longer than itself
        {"'ab\n", "NAME(ab) EOL END",
         "ZOLT ERROR: Unexpected character '; at symbol ''' on line 0\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        std::fflush(stderr);
        testing::internal::CaptureStderr();
        std::string tokens = scanMemory(row.input);
        std::fflush(stderr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.report);
        EXPECT_EQ(tokens, row.tokens);
    }
}

TEST_F(Scanner, StringsAndEscapes) {
    const struct {
        const char* input;
        const char* text;
    } rows[] = {
        // each quote kind holds the other
        {"'say \"hi\"'", "say \"hi\""},
        {"\"it's\"", "it's"},
        // the escape table
        {"'\\a\\b\\f\\n\\r\\t\\v'", "\a\b\f\n\r\t\v"},
        {"'\\\\ \\\"'", "\\ \""},
        {"\"\\'\"", "'"},
        // an unknown escape keeps its backslash
        {"'\\q'", "\\q"},
        // a replaced pair is not looked at again: \\ then n
        {"'\\\\n'", "\\n"},
        // a backslash before the closing quote does not escape it
        {"'a\\'", "a\\"},
        // the R prefix keeps every backslash
        {"R'a\\tb'", "a\\tb"},
        {"r\"a\\tb\"", "a\\tb"},
        // the empty string
        {"''", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(scanMemory(std::string(row.input) + "\n"),
                  std::string("STRING(").append(row.text).append(") EOL END"));
    }
}

TEST_F(Scanner, NumberLiteralValues) {
    // Values far beyond one digit, checked against text conversions that do
    // not use the library.
    std::string big(200, '9');                   // floor(len/8)+1 digits must hold 10^200-1
    std::string power = "18446744073709551616";  // 2^64: a third digit
    std::string bits = std::string(1, '1').append(99, '0').append(1, '1');  // 2^100 + 1
    std::string hex = std::string("DEADbeef").append(24, 'f');
    const struct {
        std::string input;
        std::string value;
    } rows[] = {
        {big, big},
        {power, power},
        {"00000000000000000000042", "42"},
        {"0b" + bits, decOf(digitsFromHex("10000000000000000000000001"))},
        {"0b0000", "0"},
        {std::string("0x").append(hex),
         decOf(digitsFromHex(std::string("deadbeef").append(24, 'f')))},
        {"0x0000000000000000000001", "1"},
        {"4294967295 4294967296", "4294967295) NUMBER(4294967296"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(scanMemory(row.input + "\n"), "NUMBER(" + row.value + ") EOL END");
    }
}

// Decimal runs that end before, at and after the end of a read, across one
// and several refills and at the end of the file, with the token after them;
// a 0 at the end of a read whose x comes with the next.
TEST_F(Scanner, DecimalRunsAcrossRefills) {
    TestRng rng;
    SCOPED_TRACE(rng.trace());
    auto digits = [&rng](std::size_t n) {
        std::string d(n, '0');
        for (char& c : d) c = static_cast<char>('0' + rng.below(10));
        d[0] = static_cast<char>('1' + rng.below(9));
        return d;
    };
    for (std::size_t lead : {0, 8180, 8191, 8192, 16383, 16384, 20000}) {
        for (std::size_t n : {1, 11, 12, 13, 9000, 20000}) {
            SCOPED_TRACE(std::to_string(lead) + " blanks, " + std::to_string(n) + " digits");
            std::string d = digits(n);
            std::string text = std::string(lead, ' ') + d;
            EXPECT_EQ(scanFileText(text + "+7\n"), "NUMBER(" + d + ") + NUMBER(7) EOL EOL END");
            EXPECT_EQ(scanFileText(text), "NUMBER(" + d + ") EOL END");
        }
    }
    // The character after a run, at every place in a group of eight: the
    // neighbours of the digits in ASCII among them.
    for (std::size_t n = 8; n < 18; ++n) {
        std::string d = digits(n);
        EXPECT_EQ(scanMemory(d + "/" + d + "a)\n"),
                  "NUMBER(" + d + ") DIV NUMBER(" + d + ") NAME(a) ) EOL END");
    }
    EXPECT_EQ(scanFileText(std::string(8191, ' ') + "0x1f\n"), "NUMBER(31) EOL EOL END");
    // Hexadecimal and binary runs across refills; the characters next to
    // their digits in ASCII after them.
    for (std::size_t lead : {0, 8180, 8190, 8191, 16383}) {
        SCOPED_TRACE(std::to_string(lead) + " blanks");
        std::string blanks(lead, ' ');
        EXPECT_EQ(scanFileText(blanks + "0X" + std::string(9000, 'F') + "0+7\n"),
                  "NUMBER(" + decOf(digitsFromHex(std::string(9000, 'f') + "0")) +
                      ") + NUMBER(7) EOL EOL END");
        EXPECT_EQ(scanFileText(blanks + "0b1" + std::string(9000, '0') + "2\n"),
                  "NUMBER(" + decOf(digitsFromHex("1" + std::string(2250, '0'))) +
                      ") NUMBER(2) EOL EOL END");
    }
    EXPECT_EQ(
        scanMemory("0x09afAF/0xfg+0xAG+0b10/0b012\n"),
        "NUMBER(634799) DIV NUMBER(15) NAME(g) + NUMBER(10) NAME(G) + NUMBER(2) DIV NUMBER(1) "
        "NUMBER(2) EOL END");
    EXPECT_EQ(scanFileText(std::string(8190, ' ') + "00x1\n"), "NUMBER(0) NAME(x1) EOL EOL END");
}

TEST_F(Scanner, LineCountingAndBlocks) {
    const struct {
        const char* input;
        const char* tokens;
        int lines;  // newlines counted
        int depth;  // blockDepth after the text
    } rows[] = {
        // a string over three lines counts its two newlines
        {"'a\nb\nc'\n", "STRING(a\nb\nc) EOL END", 3, 0},
        // a continuation is skipped and counted
        {"1 +\\\n2\n", "NUMBER(1) + NUMBER(2) EOL END", 2, 0},
        // inside a block newlines are no line ends
        {"if x then\n1\nfi\n", "IF NAME(x) THEN NUMBER(1) FI EOL END", 3, 0},
        {"while x do\ny\ndone\n", "WHILE NAME(x) DO NAME(y) DONE EOL END", 3, 0},
        {"repeat\nx\nuntil y\n", "REPEAT NAME(x) UNTIL NAME(y) EOL END", 3, 0},
        // nested blocks: the line ends after the outermost closes
        {"if a then if b then\nfi\nfi\n", "IF NAME(a) THEN IF NAME(b) THEN FI FI EOL END", 3, 0},
        // a close without an open leaves the depth at zero, so the next
        // block is not taken for closed before its own closer
        {"fi\n", "FI EOL END", 1, 0},
        {"done until\nif x then\n1\nfi\n", "DONE UNTIL EOL IF NAME(x) THEN NUMBER(1) FI EOL END", 4,
         0},
        // an open block at the end of the input
        {"do\n1\n", "DO NUMBER(1) END", 2, 1},
        // then, else, while, for and in change nothing
        {"then else for in\n", "THEN ELSE FOR IN EOL END", 1, 0},
        // comments do not hold their newline
        {"# c\n// d\n", "EOL EOL END", 2, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(scanMemory(row.input), row.tokens);
        EXPECT_EQ(settings.lineNumber, 1 + row.lines);
        EXPECT_EQ(blockDepth, row.depth);
    }
}

TEST_F(Scanner, SkippedLineEndsAtItsOwnNewline) {
    // What error recovery does: once the parser skips the rest of a line, its
    // newline ends it even inside a block; leaving the blocks then makes the
    // next newline a line end again.
    settings.inputMode = inputKind::interactive;
    yy_scan_bytes("if x then y\nz\nfi\n", 17);
    YYSTYPE v;
    ASSERT_EQ(yylex(&v), IF);
    ASSERT_EQ(yylex(&v), NAME);
    ASSERT_EQ(yylex(&v), THEN);
    ASSERT_EQ(yylex(&v), NAME);
    skipLine();
    std::fflush(stderr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(yylex(&v), EOL);
    std::fflush(stderr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // no continuation prompt
    EXPECT_EQ(blockDepth, 1);
    leaveBlocks();
    EXPECT_EQ(blockDepth, 0);
    EXPECT_EQ(tokensUntilEnd(), "NAME(z) EOL FI EOL END");
    EXPECT_EQ(settings.lineNumber, 4);
}

TEST_F(Scanner, NestedInputKeepsTheOuterBlocksAndSkipping) {
    // A nested script starts outside every block and not skipping; whatever
    // it leaves open, the outer input gets its own state back.
    settings.inputMode = inputKind::statement;
    yy_scan_bytes("if x then\ny\n", 12);
    inbuf* outer = currentBuffer();
    YYSTYPE v;
    ASSERT_EQ(yylex(&v), IF);
    skipLine();
    scanState outerScan = nestInput();
    EXPECT_EQ(blockDepth, 0);

    std::FILE* nestedFile = std::tmpfile();
    std::fputs("1\nif a then\n2\n", nestedFile);
    std::rewind(nestedFile);
    settings.inputMode = inputKind::script;
    inbuf* nested = yy_create_buffer(nestedFile, inputBufferSize);
    useBuffer(nested);
    // not skipping: the block's newline is no line end
    EXPECT_EQ(tokensUntilEnd(), "NUMBER(1) EOL IF NAME(a) THEN NUMBER(2) EOL END");
    EXPECT_EQ(blockDepth, 1);
    resetBuffer(nested);
    dropBuffer();
    std::fclose(nestedFile);

    settings.inputMode = inputKind::statement;
    useBuffer(outer);
    unnestInput(outerScan);
    EXPECT_EQ(blockDepth, 1);
    EXPECT_EQ(settings.tokenText, "if");
    // still skipping: each newline ends a line although the block is open
    EXPECT_EQ(tokensUntilEnd(), "NAME(x) THEN EOL NAME(y) EOL END");
}

TEST_F(Scanner, ContinuationPromptOnlyInInteractiveMode) {
    const struct {
        inputKind mode;
        const char* prompts;
    } rows[] = {
        {inputKind::interactive, "...> ...> ...> "},  // two block newlines and a continuation
        {inputKind::script, ""},
        {inputKind::statement, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.mode));
        std::fflush(stderr);
        testing::internal::CaptureStderr();
        scanMemory("if x then\n1 +\\\n2\nfi\n", row.mode);
        std::fflush(stderr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.prompts);
    }
}

TEST_F(Scanner, DebugWords) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    std::string tokens = scanMemory("_debug2 x\n");
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "debug set to 2\n");
    EXPECT_EQ(tokens, "NAME(x) EOL END");
    EXPECT_EQ(settings.debugLevel, 2);

    // More digits than an int holds: the largest int.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    scanMemory("_debug99999999999\n");
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "debug set to 2147483647\n");

    // _dump ends the line like a newline; a name cannot begin with _ so
    // _dumpx is _dump and x.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    tokens = scanMemory("_dumpx\n");
    std::string dump = testing::internal::GetCapturedStdout();
    EXPECT_EQ(tokens, "EOL NAME(x) EOL END");
    EXPECT_NE(dump.find("SYMTAB DUMP:"), std::string::npos);
}

TEST_F(Scanner, EndOfInputPerMode) {
    const struct {
        inputKind mode;
        const char* tokens;
    } rows[] = {
        // a script's end is first an EOL, so a last line without a newline runs
        {inputKind::script, "NUMBER(1) EOL NUMBER(2) EOL END"},
        // elsewhere the end comes at once
        {inputKind::interactive, "NUMBER(1) EOL NUMBER(2) END"},
        {inputKind::statement, "NUMBER(1) EOL NUMBER(2) END"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.mode));
        EXPECT_EQ(scanFileText("1\n2", row.mode), row.tokens);
    }
    // The end of a script after its newline: an EOL of empty text.
    fresh();
    settings.inputMode = inputKind::script;
    yy_scan_bytes("x\n", 2);
    YYSTYPE v;
    EXPECT_EQ(yylex(&v), NAME);
    EXPECT_EQ(yylex(&v), EOL);
    EXPECT_EQ(settings.tokenText, "\n");
    EXPECT_EQ(yylex(&v), EOL);
    EXPECT_EQ(settings.tokenText, "");
    EXPECT_EQ(yylex(&v), 0);
}

TEST_F(Scanner, FilesAreReadAsText) {
    std::string longLine(40000, '7');  // more than two buffers of one token
    const struct {
        const char* name;
        std::string input;
        std::string tokens;
    } rows[] = {
        // CR LF is a line end; a CR elsewhere is a byte like any other
        {"crlf", "1\r\n2\r\n", "NUMBER(1) EOL NUMBER(2) EOL EOL END"},
        // a CR as the last byte of one read and the LF as the first of the next
        {"read boundary", std::string(8191, ' ') + "\r\n5\n", "EOL NUMBER(5) EOL EOL END"},
        // CR CR LF keeps one CR
        {"cr cr lf", "x\r\r\n", "NAME(x) EOL EOL END"},
        // a token longer than the buffer makes it grow
        {"long token", longLine + "\n", "NUMBER(" + longLine + ") EOL EOL END"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::fflush(stderr);
        testing::internal::CaptureStderr();
        EXPECT_EQ(scanFileText(row.input), row.tokens);
        std::fflush(stderr);
        std::string report = testing::internal::GetCapturedStderr();
        if (std::string(row.name) == "cr cr lf") {
            EXPECT_EQ(report,
                      "ZOLT ERROR: Unexpected character \\x0d; at symbol '\\x0d' on line 0\n");
        } else {
            EXPECT_EQ(report, "");
        }
    }
}

TEST_F(Scanner, NestedBufferResumesTheOuterInput) {
    // What a nested script does: switch to a file buffer, run it to its end,
    // drop it and resume the outer buffer after the token read last.
    settings.inputMode = inputKind::statement;
    yy_scan_bytes("1 2\n", 4);
    inbuf* outer = currentBuffer();
    YYSTYPE v;
    ASSERT_EQ(yylex(&v), NUMBER);
    nrRelease(&v.number);

    std::FILE* nestedFile = std::tmpfile();
    std::fputs("7\nquit\n8\n", nestedFile);
    std::rewind(nestedFile);
    settings.inputMode = inputKind::script;
    inbuf* nested = yy_create_buffer(nestedFile, inputBufferSize);
    useBuffer(nested);
    EXPECT_EQ(currentBuffer(), nested);
    EXPECT_EQ(tokensUntilEnd(), "NUMBER(7) EOL END");  // quit ends the nested file only
    resetBuffer(nested);
    dropBuffer();
    std::fclose(nestedFile);
    EXPECT_EQ(settings.tokenText, "quit");  // still nameable after its buffer is gone

    settings.inputMode = inputKind::statement;
    useBuffer(outer);
    EXPECT_EQ(tokensUntilEnd(), "NUMBER(2) EOL END");
}

TEST_F(Scanner, PushedInputGivesTheOuterInputBackWhole) {
    // What load does: pushInput reads the file as a script, silently, from
    // line 1 and outside every block; popInput gives back the outer mode,
    // display setting, line count, block and token as they were, and the
    // outer buffer resumes after the token read last.
    settings.inputMode = inputKind::statement;
    settings.verbose = 1;
    openMemoryInput("if x then\n5\n");
    YYSTYPE v;
    ASSERT_EQ(yylex(&v), IF);
    ASSERT_EQ(yylex(&v), NAME);
    ASSERT_EQ(yylex(&v), THEN);
    settings.lineNumber = 7;

    std::FILE* nestedFile = std::tmpfile();
    std::fputs("1\n2", nestedFile);
    std::rewind(nestedFile);
    const inputState outer = pushInput(nestedFile);
    EXPECT_EQ(settings.inputMode, inputKind::script);
    EXPECT_EQ(settings.verbose, 0);
    EXPECT_EQ(settings.lineNumber, 1);
    EXPECT_EQ(blockDepth, 0);
    // a script's end: the EOL for a last line without a newline
    EXPECT_EQ(tokensUntilEnd(), "NUMBER(1) EOL NUMBER(2) EOL END");
    EXPECT_EQ(settings.lineNumber, 2);
    popInput(outer);
    std::fclose(nestedFile);

    EXPECT_EQ(settings.inputMode, inputKind::statement);
    EXPECT_EQ(settings.verbose, 1);
    EXPECT_EQ(settings.lineNumber, 7);
    EXPECT_EQ(blockDepth, 1);
    EXPECT_EQ(settings.tokenText, "then");
    EXPECT_EQ(currentBuffer(), outer.buffer);
    // still in the block: its newlines end no line
    EXPECT_EQ(tokensUntilEnd(), "NUMBER(5) END");
}

TEST_F(Scanner, TeardownStartsOverInNormal) {
    // A scan left in BLOCK: after scannerEnd a newline ends a line again.
    scanMemory("if\n");
    EXPECT_EQ(blockDepth, 1);
    settings.lineNumber = 9;
    scannerEnd();
    EXPECT_EQ(settings.lineNumber, 1);
    EXPECT_EQ(currentBuffer(), nullptr);
    EXPECT_EQ(scanMemory("\n"), "EOL END");
}

}  // namespace
