// Output statements: the printf engine row by row on hand-built argument
// lists, its number and text formatters and the binary text directly, print
// lists with their wrappers and the separator, the put* shorthands, assert,
// and the routing of the output built-ins through the evaluator.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "interp/interp.h"

namespace {

// The shared numbers of the evaluator exist for the whole test program.
class EvalEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { evalInit(); }
    void TearDown() override { evalEnd(); }
};
const ::testing::Environment* const evalEnvironment =
    ::testing::AddGlobalTestEnvironment(new EvalEnvironment);

// ---- Tree and number builders ------------------------------------------------

node* num(std::uint32_t v) {
    return newNumNode(v);
}

NUMR* hexNumber(const char* hex) {
    NUMR* x = nrNew();
    nrLoadHex(x, hex);
    return x;
}
node* big(const char* hex) {
    return newNumNodeFrom(hexNumber(hex));
}
node* str(const char* s) {
    return newStrNode(strdup(s));
}
node* hexCall(node* x) {
    return newBuiltinNode(x, 256);
}
node* binCall(node* x) {
    return newBuiltinNode(x, 257);
}
node* boolCall(node* x) {
    return newBuiltinNode(x, 258);
}
// x++ on a constant: each evaluation raises the constant in the tree, so the
// constant counts how often the item was evaluated.
node* bump(node* counter) {
    return newNode('i', counter, nullptr);
}
NUMR* numberOf(node* k) {
    return static_cast<numnode*>(k)->number;
}

// An argument list as the grammar builds it: list cells whose left is the
// item, the last item standing alone.
node* list(std::initializer_list<node*> items) {
    std::vector<node*> v(items);
    node* rest = v.back();
    for (std::size_t i = v.size() - 1; i-- > 0;) rest = newNode('L', v[i], rest);
    return rest;
}

// A number with `ndig` digits in use, of which the high ones are zero: the
// formatters must not take the length from ndig.
NUMR* padded(std::uint32_t v, std::uint64_t ndig) {
    NUMR* x = nrNew();
    if (v != 0) nrSetSmall(x, v);
    nr_resize(x, ndig);
    x->ndig = ndig;
    return x;
}

std::uint64_t smallValue(const NUMR* x) {
    std::uint64_t v = 0;
    for (std::uint64_t i = x->ndig; i-- > 0;) {
        if (i >= 2 && x->dig[i] != 0) ADD_FAILURE() << "value too large";
        if (i < 2) v |= static_cast<std::uint64_t>(x->dig[i]) << (32 * i);
    }
    return v;
}

// ---- Capture -------------------------------------------------------------------

// Output of one formatter call on a memory stream, and the count it kept.
struct Formatted {
    std::string text;
    std::uint64_t count;
};

template <typename F>
Formatted onStream(F write) {
    char* buf = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&buf, &size);
    Formatted r{"", write(f)};
    std::fclose(f);
    r.text.assign(buf, size);
    std::free(buf);
    return r;
}

struct Captured {
    std::string out;
    std::string err;
};

template <typename F>
Captured capture(F run) {
    std::fflush(stdout);
    std::fflush(stderr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run();
    std::fflush(stdout);
    std::fflush(stderr);
    Captured c;
    c.out = testing::internal::GetCapturedStdout();
    c.err = testing::internal::GetCapturedStderr();
    return c;
}

// Every test starts from the default settings and frees its trees and
// temporaries.
class Output : public ::testing::Test {
  protected:
    void SetUp() override {
        depth = nrstackDepth();
        settings.itemSeparator = " ";
        settings.stopRequest = 0;
    }
    void TearDown() override {
        for (node* t : trees) freeTree(t);
        nrstackRelease(depth);
        settings.itemSeparator = " ";
        settings.stopRequest = 0;
        settings.exitStatus = 0;
    }
    node* keep(node* t) {
        if (t != nullptr) trees.push_back(t);
        return t;
    }
    std::vector<node*> trees;
    int depth = 0;
};

const std::string kFail = "Assertion failed";
const std::string kAbort = ". Program will now abort.\n";

// ---- formatOut ---------------------------------------------------------------

struct FormatRow {
    const char* name;
    const char* format;
    node* (*args)();  // null: the format is the only argument
    const char* expected;
};

const FormatRow kFormatRows[] = {
    // Width pads left, '-' pads right, '0' pads with zeros.
    {"width left zero", "%5d|%-5d|%05d\n",
     [] {
         return list({num(42), num(42), num(42)});
     },
     "   42|42   |00042\n"},
    // Prefix only for hex and binary, in the conversion's own case.
    {"alternate forms", "%#x %#X %#b %#B %#d",
     [] {
         return list({num(255), num(255), num(5), num(5), num(9)});
     },
     "0xff 0XFF 0b101 0B101 9"},
    // Zero never gets a prefix, and the width is not reduced for one.
    {"alternate zero", "%#x|%#b|%#5X|",
     [] {
         return list({num(0), num(0), num(0)});
     },
     "0|0|    0|"},
    // Zeros go between the prefix and the digits.
    {"alternate zero padding", "%#08x", [] { return num(255); }, "0x0000ff"},
    {"precision and width", "%8.4x", [] { return num(255); }, "    00ff"},
    // A precision turns zero padding off.
    {"precision beats zero flag", "%08.4x", [] { return num(255); }, "    00ff"},
    // Zero keeps its digit under precision 0, also for a bare '.'.
    {"precision 0 of zero", "%.0d|%.d|%5.d|",
     [] {
         return list({num(0), num(0), num(0)});
     },
     "0|0|    0|"},
    // Each directive starts afresh.
    {"width not inherited", "%2d|%2d",
     [] {
         return list({num(1), num(2)});
     },
     " 1| 2"},
    {"text and bool", "%.2s|%5q|%-6q|",
     [] {
         return list({str("abc"), num(1), num(0)});
     },
     "ab| true|false |"},
    // 'q' tests the whole number, not its low digit.
    {"bool of 2^32", "%q", [] { return big("100000000"); }, "true"},
    {"number as text", "%s|", [] { return num(5); }, "|"},
    {"string as number", "%d|%x|%q",
     [] {
         return list({str("five"), str("five"), str("five")});
     },
     "0|0|false"},
    {"too few arguments", "%d %d", [] { return num(7); }, "7 0"},
    {"no arguments at all", "[%s][%q][%*d][%b]", nullptr, "[][false][0][0]"},
    {"percent", "100%%", nullptr, "100%"},
    // '%%' ignores width and flags.
    {"percent with width", "%5%|%-05%|", nullptr, "%|%|"},
    {"unknown conversion", "a%yb", nullptr, "ab"},
    // An unknown conversion uses no argument: the 7 goes to %d.
    {"unknown keeps argument", "%c%d|%5.3c|", [] { return num(7); }, "7||"},
    // A length modifier is an unknown conversion; the 'd' after it is text.
    {"length modifier", "%ld|", [] { return num(5); }, "d|"},
    {"ends after percent", "abc%", nullptr, "abc"},
    {"ends inside directive", "ab%-05.", nullptr, "ab"},
    {"ends after star", "x%*", [] { return num(5); }, "x"},
    {"star width", "%*d|",
     [] {
         return list({num(6), num(42)});
     },
     "    42|"},
    // 2^31 read as a signed count is negative: no padding.
    {"star width 2^31", "%*d|",
     [] {
         return list({big("80000000"), num(42)});
     },
     "42|"},
    {"star width -1", "%*s|",
     [] {
         return list({big("ffffffff"), str("ab")});
     },
     "ab|"},
    // The low 32 bits of 2^32 + 3 are 3 (a remainder by 2^32 - 1 gives 4).
    {"star width above 2^32", "%*d|",
     [] {
         return list({big("100000003"), num(7)});
     },
     "  7|"},
    {"star width above 2^64", "%*d|",
     [] {
         return list({big("10000000000000002"), num(7)});
     },
     " 7|"},
    // A negative precision shows no character of a text...
    {"star precision 2^31 text", "%.*s|",
     [] {
         return list({big("80000000"), str("abc")});
     },
     "|"},
    // ...adds no zeros, and still turns zero padding off.
    {"star precision 2^31 number", "%05.*d|",
     [] {
         return list({big("80000000"), num(42)});
     },
     "   42|"},
    {"star precision -1 hex", "%.*x|",
     [] {
         return list({big("ffffffff"), num(255)});
     },
     "ff|"},
    {"star precision", "%.*d|",
     [] {
         return list({num(5), num(42)});
     },
     "00042|"},
    {"star width and precision", "%-*.*d|",
     [] {
         return list({num(6), num(3), num(7)});
     },
     "007   |"},
    // A string as '*' counts as zero.
    {"string as star", "%*d|",
     [] {
         return list({str("abc"), num(5)});
     },
     "5|"},
    {"flags in any order", "%0-#6x|", [] { return num(255); }, "0xff  |"},
    {"repeated flags", "%--5d|%00005d",
     [] {
         return list({num(1), num(42)});
     },
     "1    |00042"},
    {"left beats zero", "%-05d|", [] { return num(42); }, "42   |"},
    {"width of two digits", "%-10d|%010d",
     [] {
         return list({num(12345), num(7)});
     },
     "12345     |0000000007"},
    // Upper case only for 'X'; inner digits keep their zeros.
    {"hex across digits", "%X|%x",
     [] {
         return list({big("abcdef0123"), big("100000000")});
     },
     "ABCDEF0123|100000000"},
    {"binary across digits", "%b|%B",
     [] {
         return list({big("100000000"), num(6)});
     },
     "100000000000000000000000000000000|110"},
    {"binary prefix and width", "%#10b|%#-10B|",
     [] {
         return list({num(5), num(5)});
     },
     "     0b101|0B101     |"},
    {"binary precision", "%.6b|%#.6b",
     [] {
         return list({num(5), num(5)});
     },
     "000101|0b000101"},
    {"decimal beyond 64 bits", "%d", [] { return big("10000000000000000"); },
     "18446744073709551616"},
    {"i and u", "%i %u",
     [] {
         return list({num(3), num(4)});
     },
     "3 4"},
    // Zero padding and the alternate form do nothing to text.
    {"text padding", "%5s|%-5s|%05s|%#5s|",
     [] {
         return list({str("ab"), str("ab"), str("ab"), str("ab")});
     },
     "   ab|ab   |   ab|   ab|"},
    {"precision above text length", "%.10s|", [] { return str("abc"); }, "abc|"},
    // Wrappers are plain values in printf; their text is empty.
    {"wrappers as arguments", "%d|%s|%x",
     [] {
         return list({hexCall(num(255)), binCall(num(1)), boolCall(num(10))});
     },
     "255||a"},
    {"plain text", "tab\there %%d\n", nullptr, "tab\there %d\n"},
};

TEST_F(Output, FormatOutRows) {
    for (const FormatRow& row : kFormatRows) {
        SCOPED_TRACE(row.name);
        node* args = keep(row.args != nullptr ? row.args() : nullptr);
        Formatted r = onStream([&](std::FILE* f) { return formatOut(f, row.format, args); });
        EXPECT_EQ(r.text, row.expected);
        EXPECT_EQ(r.count, r.text.size());
    }
}

// Arguments are evaluated when a directive takes them, each once; the ones
// no directive takes are never evaluated.
TEST_F(Output, FormatOutEvaluatesOnlyConsumedArguments) {
    node* first = num(0);
    node* second = num(0);
    node* args = keep(list({bump(first), bump(second)}));
    Formatted r = onStream([&](std::FILE* f) { return formatOut(f, "%d|", args); });
    EXPECT_EQ(r.text, "1|");
    EXPECT_EQ(smallValue(numberOf(first)), 1u);
    EXPECT_EQ(smallValue(numberOf(second)), 0u);

    // '*' takes an argument of its own.
    node* width = num(2);
    node* value = num(0);
    args = keep(list({bump(width), bump(value)}));
    r = onStream([&](std::FILE* f) { return formatOut(f, "%*d|%%", args); });
    EXPECT_EQ(r.text, "  1|%");
    EXPECT_EQ(smallValue(numberOf(width)), 3u);
    EXPECT_EQ(smallValue(numberOf(value)), 1u);
}

// ---- formatNumber and formatText ---------------------------------------------

struct NumberRow {
    const char* name;
    NUMR* (*make)();
    char conv;
    std::int32_t width;
    std::int32_t precision;
    bool hasPrecision;
    int flags;
    const char* expected;
};

const NumberRow kNumberRows[] = {
    // Length 0 is one zero digit in every radix.
    {"ndig 0 decimal", [] { return nrNew(); }, 'd', 0, 0, false, 0, "0"},
    {"ndig 0 hex alt", [] { return nrNew(); }, 'x', 0, 0, false, flagAlt, "0"},
    {"ndig 0 binary width", [] { return nrNew(); }, 'b', 4, 0, false, flagAlt, "   0"},
    // High zero digits add nothing to the length.
    {"padded zero", [] { return padded(0, 3); }, 'x', 3, 0, false, 0, "  0"},
    {"padded binary", [] { return padded(5, 3); }, 'b', 0, 0, false, 0, "101"},
    {"padded decimal zeros", [] { return padded(5, 3); }, 'd', 4, 0, false, flagZero, "0005"},
    {"negative width", [] { return padded(255, 1); }, 'x', -5, 0, false, 0, "ff"},
    {"most negative width left", [] { return padded(255, 1); }, 'x', INT32_MIN, 0, false,
     flagLeft | flagZero, "ff"},
    // The precision field counts only with its flag.
    {"precision not given", [] { return padded(5, 1); }, 'd', 0, 7, false, 0, "5"},
    {"precision not given zero pad", [] { return padded(5, 1); }, 'd', 3, 7, false, flagZero,
     "005"},
    // A negative precision is given: no zeros, and zero padding is off.
    {"negative precision", [] { return padded(255, 1); }, 'x', 6, -1, true, flagZero, "    ff"},
    {"most negative precision", [] { return padded(5, 1); }, 'd', 3, INT32_MIN, true, 0, "  5"},
    {"prefix fills width", [] { return padded(255, 1); }, 'x', 4, 0, false, flagAlt, "0xff"},
    {"prefix beyond width", [] { return padded(255, 1); }, 'x', 3, INT32_MIN, true, flagAlt,
     "0xff"},
    {"binary prefix zeros", [] { return padded(5, 1); }, 'b', 8, 0, false, flagAlt | flagZero,
     "0b000101"},
    {"upper hex precision", [] { return padded(0xabc, 1); }, 'X', 0, 5, true, flagAlt, "0X00ABC"},
    {"precision below length", [] { return padded(12345, 1); }, 'd', 0, 2, true, 0, "12345"},
    // Decimal never gets a prefix.
    {"decimal alt width", [] { return padded(9, 1); }, 'd', 3, 0, false, flagAlt, "  9"},
    {"unsigned alt", [] { return padded(9, 1); }, 'u', 0, 0, false, flagAlt, "9"},
    {"two digit hex", [] { return hexNumber("1ffffffff"); }, 'x', 10, 0, false, 0, " 1ffffffff"},
};

TEST_F(Output, FormatNumberRows) {
    for (const NumberRow& row : kNumberRows) {
        SCOPED_TRACE(row.name);
        NUMR* x = row.make();
        Formatted r = onStream([&](std::FILE* f) {
            std::uint64_t count = 100;  // the count is added to, not set
            formatNumber(f, &count, x, row.conv, row.width, row.precision, row.hasPrecision,
                         row.flags);
            return count - 100;
        });
        EXPECT_EQ(r.text, row.expected);
        EXPECT_EQ(r.count, r.text.size());
        nrRelease(&x);
    }
}

struct TextRow {
    const char* name;
    const char* text;
    std::int32_t width;
    std::int32_t precision;
    bool hasPrecision;
    int flags;
    const char* expected;
};

const TextRow kTextRows[] = {
    {"null", nullptr, 0, 0, false, 0, "(null)"},
    {"null width", nullptr, 8, 0, false, 0, "  (null)"},
    {"null precision", nullptr, 0, 3, true, 0, "(nu"},
    {"null left", nullptr, 7, 0, false, flagLeft, "(null) "},
    {"negative width", "abc", -3, 0, false, 0, "abc"},
    {"most negative precision", "abc", 0, INT32_MIN, true, 0, ""},
    {"negative precision width", "abc", 2, -1, true, 0, "  "},
    {"precision 0", "abc", 0, 0, true, 0, ""},
    // The precision field counts only with its flag.
    {"precision not given", "abc", 0, 1, false, 0, "abc"},
    {"zero and alt ignored", "abc", 5, 0, false, flagZero | flagAlt, "  abc"},
    {"left", "abc", 5, 0, false, flagLeft, "abc  "},
    {"empty padded", "", 3, 0, false, 0, "   "},
    {"cut then padded left", "abcdef", 4, 2, true, flagLeft, "ab  "},
    // The text is data, not a format.
    {"percent text", "%d%s%n", 0, 0, false, 0, "%d%s%n"},
};

TEST_F(Output, FormatTextRows) {
    for (const TextRow& row : kTextRows) {
        SCOPED_TRACE(row.name);
        Formatted r = onStream([&](std::FILE* f) {
            std::uint64_t count = 7;
            formatText(f, &count, row.text, row.width, row.precision, row.hasPrecision, row.flags);
            return count - 7;
        });
        EXPECT_EQ(r.text, row.expected);
        EXPECT_EQ(r.count, r.text.size());
    }
}

// ---- binText ---------------------------------------------------------------

struct BinRow {
    const char* name;
    NUMR* (*make)();
    long long size;  // -1: no buffer
    std::uint64_t length;
    std::string bytes;  // the first `size` bytes afterwards; 'Z' is untouched
};

const BinRow kBinRows[] = {
    {"zero no buffer", [] { return nrNew(); }, -1, 1, ""},
    // Size 0 is no buffer: nothing written.
    {"zero size 0", [] { return nrNew(); }, 0, 1, ""},
    {"zero size 1", [] { return nrNew(); }, 1, 1, std::string(1, '\0')},
    {"zero size 2", [] { return nrNew(); }, 2, 1, std::string("0\0", 2)},
    {"padded zero", [] { return padded(0, 3); }, 2, 1, std::string("0\0", 2)},
    {"exact buffer", [] { return padded(5, 1); }, 4, 3, std::string("101\0", 4)},
    // One byte short: only a terminator at the start.
    {"one byte short", [] { return padded(5, 1); }, 3, 3, std::string("\0ZZ", 3)},
    // Nothing is written past the terminator.
    {"large buffer", [] { return padded(5, 1); }, 6, 3, std::string("101\0ZZ", 6)},
    {"padded five", [] { return padded(5, 3); }, 4, 3, std::string("101\0", 4)},
    {"all ones digit", [] { return hexNumber("ffffffff"); }, 33, 32, std::string(32, '1') + '\0'},
    {"2^32", [] { return hexNumber("100000000"); }, 34, 33, "1" + std::string(32, '0') + '\0'},
};

TEST_F(Output, NrBinTextRows) {
    constexpr std::size_t guard = 4;
    for (const BinRow& row : kBinRows) {
        SCOPED_TRACE(row.name);
        NUMR* x = row.make();
        std::size_t size = row.size < 0 ? 0 : static_cast<std::size_t>(row.size);
        std::string buf(size + guard, 'Z');
        char* out = row.size < 0 ? nullptr : buf.data();
        EXPECT_EQ(binText(x, out, size), row.length);
        EXPECT_EQ(buf.substr(0, size), row.bytes);
        EXPECT_EQ(buf.substr(size), std::string(guard, 'Z'));
        nrRelease(&x);
    }
}

// ---- print, println, puts ----------------------------------------------------

struct PrintRow {
    const char* name;
    node* (*items)();
    const char* suffix;
    const char* separator;
    const char* expected;
};

node* mixedItems() {
    return list({num(1), str("a"), hexCall(num(255)), binCall(num(5)), boolCall(num(7))});
}

const PrintRow kPrintRows[] = {
    {"print mixed", mixedItems, nullptr, " ", "1 a 0xff 0b101 true"},
    {"println mixed", mixedItems, "\n", " ", "1 a 0xff 0b101 true\n"},
    {"empty separator",
     [] {
         return list({str("x="), num(5)});
     },
     "\n", "", "x=5\n"},
    // The separator is printed as text, every time.
    {"separator with percent",
     [] {
         return list({num(1), num(2), num(3)});
     },
     nullptr, "%s, ", "1%s, 2%s, 3"},
    {"single expression", [] { return num(7); }, nullptr, " ", "7"},
    {"zeros by kind",
     [] {
         return list({hexCall(num(0)), binCall(num(0)), boolCall(num(0)), num(0)});
     },
     nullptr, " ", "0x0 0b0 false 0"},
    // bool looks at every digit.
    {"bool of 2^32", [] { return boolCall(big("100000000")); }, nullptr, " ", "true"},
    // Only the item node itself is a wrapper: hex(255)+1 is a plain value.
    {"wrapper inside expression", [] { return newNode('+', hexCall(num(255)), num(1)); }, nullptr,
     " ", "256"},
    {"large values",
     [] {
         return list({big("10000000000000000"), hexCall(big("100000000"))});
     },
     nullptr, " ", "18446744073709551616 0x100000000"},
    {"bits across digits", [] { return binCall(big("100000001")); }, nullptr, " ",
     "0b100000000000000000000000000000001"},
    {"string is text, not format", [] { return str("100%d%s"); }, nullptr, " ", "100%d%s"},
    {"empty strings",
     [] {
         return list({str(""), str("")});
     },
     "\n", " ", " \n"},
};

TEST_F(Output, PrintItemsRows) {
    for (const PrintRow& row : kPrintRows) {
        SCOPED_TRACE(row.name);
        node* items = keep(row.items());
        settings.itemSeparator = row.separator;
        Captured c = capture([&] { printItems(items, row.suffix); });
        EXPECT_EQ(c.out, row.expected);
        EXPECT_EQ(c.err, "");
    }
}

// The value is the last item's own object; a string gives the empty value.
TEST_F(Output, PrintItemsValue) {
    node* seven = num(7);
    node* items = keep(list({num(1), str("a"), boolCall(seven)}));
    NUMR* v = nullptr;
    capture([&] { v = printItems(items, nullptr); });
    EXPECT_EQ(v, numberOf(seven));

    node* endsInString = keep(list({num(1), str("a")}));
    capture([&] { v = printItems(endsInString, "\n"); });
    EXPECT_EQ(v, emptyValue);
}

TEST_F(Output, PrintItemsEvaluatesEachItemOnce) {
    node* counter = num(0);
    node* items = keep(list({bump(counter), hexCall(bump(num(9)))}));
    Captured c = capture([&] { printItems(items, "\n"); });
    EXPECT_EQ(c.out, "1 0xa\n");
    EXPECT_EQ(smallValue(numberOf(counter)), 1u);
}

// ---- puthex, putbin, putbool ---------------------------------------------------

struct PutRow {
    const char* name;
    NUMR* (*put)(NUMR*);
    NUMR* (*make)();
    const char* expected;
};

const PutRow kPutRows[] = {
    {"puthex ndig 0", putHex, [] { return nrNew(); }, "0x0\n"},
    // The top digit unpadded, the lower ones eight characters each.
    {"puthex 2^32", putHex, [] { return hexNumber("100000000"); }, "0x100000000\n"},
    {"puthex padded", putHex, [] { return padded(255, 3); }, "0xff\n"},
    {"putbin 5", putBin, [] { return padded(5, 1); }, "0b101\n"},
    {"putbin ndig 0", putBin, [] { return nrNew(); }, "0b0\n"},
    {"putbool 0", putBool, [] { return padded(0, 1); }, "false\n"},
    {"putbool padded zero", putBool, [] { return padded(0, 3); }, "false\n"},
    // Non-zero in a high digit only.
    {"putbool 2^32", putBool, [] { return hexNumber("100000000"); }, "true\n"},
};

TEST_F(Output, PutRows) {
    for (const PutRow& row : kPutRows) {
        SCOPED_TRACE(row.name);
        NUMR* x = row.make();
        NUMR* v = nullptr;
        Captured c = capture([&] { v = row.put(x); });
        EXPECT_EQ(c.out, row.expected);
        EXPECT_EQ(v, x);
        nrRelease(&x);
    }
}

TEST_F(Output, ShowBoolSuffix) {
    NUMR* x = padded(3, 1);
    Captured c = capture([&] {
        showBool(x, nullptr);
        showBool(x, "%d\n");
    });
    EXPECT_EQ(c.out, "truetrue%d\n");
    nrRelease(&x);
}

// ---- printf ------------------------------------------------------------------

struct PrintfRow {
    const char* name;
    node* (*items)();
    const char* out;
    const char* err;
};

const PrintfRow kPrintfRows[] = {
    {"number as format", [] { return num(5); }, "", "ZOLT ERROR: invalid format string\n"},
    {"number format with argument",
     [] {
         return list({num(5), num(1)});
     },
     "", "ZOLT ERROR: invalid format string\n"},
    // A wrapper call is not a string literal.
    {"wrapper as format", [] { return hexCall(num(5)); }, "",
     "ZOLT ERROR: invalid format string\n"},
    {"format only", [] { return str("only %%"); }, "only %", ""},
    {"format and arguments",
     [] {
         return list({str("n=%d %s\n"), num(5), str("x")});
     },
     "n=5 x\n", ""},
};

TEST_F(Output, DoPrintfRows) {
    for (const PrintfRow& row : kPrintfRows) {
        SCOPED_TRACE(row.name);
        node* items = keep(row.items());
        NUMR* v = nullptr;
        Captured c = capture([&] { v = doPrintf(items); });
        EXPECT_EQ(c.out, row.out);
        EXPECT_EQ(c.err, row.err);
        EXPECT_EQ(v, emptyValue);
    }
}

// After an invalid format nothing else happens: the arguments stay unevaluated.
TEST_F(Output, DoPrintfInvalidFormatEvaluatesNothingElse) {
    node* counter = num(0);
    node* items = keep(list({num(5), bump(counter)}));
    capture([&] { doPrintf(items); });
    EXPECT_EQ(smallValue(numberOf(counter)), 0u);
}

// ---- assert ------------------------------------------------------------------

struct AssertRow {
    const char* name;
    node* (*items)();
    std::string out;
    const char* err;
    int stop;
};

const AssertRow kAssertRows[] = {
    {"true", [] { return num(1); }, "", "", 0},
    // The whole number counts, not its machine value.
    {"true 2^32", [] { return big("100000000"); }, "", "", 0},
    {"false", [] { return num(0); }, kFail + kAbort, "", 1},
    {"false with message",
     [] {
         return list({num(0), str("bad")});
     },
     kFail + ": bad" + kAbort, "", 1},
    // A non-string second argument is not shown.
    {"false with number",
     [] {
         return list({num(0), num(7)});
     },
     kFail + kAbort, "", 1},
    // The message is text, not a format.
    {"message with percent",
     [] {
         return list({num(0), str("50%s done")});
     },
     kFail + ": 50%s done" + kAbort, "", 1},
    {"string condition", [] { return str("yes"); }, "", "ZOLT ERROR: invalid assert condition\n",
     0},
    {"hex condition", [] { return hexCall(num(1)); }, "", "ZOLT ERROR: invalid assert condition\n",
     0},
    // A false wrapper is still invalid, not a failed assertion.
    {"bool condition false",
     [] {
         return list({boolCall(num(0)), str("m")});
     },
     "", "ZOLT ERROR: invalid assert condition\n", 0},
    {"bin condition", [] { return binCall(num(0)); }, "", "ZOLT ERROR: invalid assert condition\n",
     0},
};

TEST_F(Output, DoAssertRows) {
    for (const AssertRow& row : kAssertRows) {
        SCOPED_TRACE(row.name);
        node* items = keep(row.items());
        settings.stopRequest = 0;
        settings.exitStatus = 9;
        Captured c = capture([&] { doAssert(items); });
        EXPECT_EQ(c.out, row.out);
        EXPECT_EQ(c.err, row.err);
        EXPECT_EQ(settings.stopRequest, row.stop);
        EXPECT_EQ(settings.exitStatus, 9u);  // assert never sets a status
    }
}

TEST_F(Output, DoAssertValueAndEvaluation) {
    NUMR* v = nullptr;

    // A passing assertion evaluates nothing after the condition.
    node* counter = num(0);
    node* items = keep(list({num(1), bump(counter)}));
    capture([&] { v = doAssert(items); });
    EXPECT_EQ(v, emptyValue);
    EXPECT_EQ(smallValue(numberOf(counter)), 0u);

    // A failing one evaluates the second argument, yields it, and leaves the
    // third alone.
    node* second = num(0);
    node* third = num(0);
    items = keep(list({num(0), bump(second), bump(third)}));
    capture([&] { v = doAssert(items); });
    EXPECT_EQ(v, numberOf(second));
    EXPECT_EQ(smallValue(numberOf(second)), 1u);
    EXPECT_EQ(smallValue(numberOf(third)), 0u);

    items = keep(list({num(0), str("bad")}));
    capture([&] { v = doAssert(items); });
    EXPECT_EQ(v, emptyValue);

    items = keep(str("yes"));
    capture([&] { v = doAssert(items); });
    EXPECT_EQ(v, emptyValue);
}

// ---- Routing through the evaluator -------------------------------------------

struct RouteRow {
    const char* name;
    node* (*call)();
    const char* out;
};

const RouteRow kRouteRows[] = {
    {"print",
     [] {
         return newBuiltinNode(list({num(1), hexCall(num(255))}), 128);
     },
     "1 0xff"},
    {"println",
     [] {
         return newBuiltinNode(list({num(1), hexCall(num(255))}), 129);
     },
     "1 0xff\n"},
    // The argument prints when its directive takes it, between "a" and "b".
    {"printf argument evaluated late",
     [] {
         return newBuiltinNode(list({str("a%db"), newBuiltinNode(num(1), 132)}), 130);
     },
     "a0x1\n1b"},
    // Items are evaluated once, by the print routine, not by the dispatcher.
    {"puts evaluates once", [] { return newBuiltinNode(bump(num(0)), 131); }, "1\n"},
    // The separator comes before the item is evaluated.
    {"separator before item",
     [] {
         return newBuiltinNode(list({num(1), newBuiltinNode(num(2), 131)}), 128);
     },
     "1 2\n2"},
    {"puthex", [] { return newBuiltinNode(num(255), 132); }, "0xff\n"},
    {"putbin", [] { return newBuiltinNode(num(5), 133); }, "0b101\n"},
    {"putbool", [] { return newBuiltinNode(num(0), 134); }, "false\n"},
    {"assert",
     [] {
         return newBuiltinNode(list({num(0), str("m")}), 135);
     },
     "Assertion failed: m. Program will now abort.\n"},
};

TEST_F(Output, BuiltinRouting) {
    for (const RouteRow& row : kRouteRows) {
        SCOPED_TRACE(row.name);
        node* call = keep(row.call());
        Captured c = capture([&] { evalNode(call); });
        EXPECT_EQ(c.out, row.out);
        EXPECT_EQ(c.err, "");
    }
}

}  // namespace
