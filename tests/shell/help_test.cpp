// The help command: the keyword listing's layout, prefix and whole-table help,
// the wrapping of entry texts, and how the first listing reorders the table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace {

// What helpTopic(word) writes on standard output (word null: help alone).
std::string helpOutput(const char* word) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    helpTopic(word);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The keywords of the entries printed, in order: an entry opens with its
// keyword and a colon at the left margin; its text lines are indented.
std::vector<std::string> entryKeywords(const std::string& text) {
    std::vector<std::string> keywords;
    for (const std::string& line : linesOf(text)) {
        if (!line.empty() && line[0] != ' ' && line.back() == ':') {
            keywords.push_back(line.substr(0, line.size() - 1));
        }
    }
    return keywords;
}

using Words = std::vector<std::string>;

// The tests below start from the sorted table, the state after the first
// listing; the table's written order is checked in a fresh process below.
class Help : public testing::Test {
  protected:
    void SetUp() override { helpOutput(nullptr); }
};

TEST_F(Help, ListingHasItsExactLayout) {
    // Byte order puts `and` before `assert` and `bin` before `binomial`; each
    // keyword once although `for` and `assert` have several rows; lines are
    // filled greedily up to column 77, each word with its trailing blank.
    const std::string expected =
        "Type  help <keyword> for specific help on a <keyword>.\n"
        "Keywords are:\n"
        "\n"
        "  and assert band bin binomial bitlen bool bor breakif bxor bytelen cbrt \n"
        "  chdir compl define div else exit factorial fi fillbytes for gcd genprime \n"
        "  getbit getbyte getcwd help hex if iif isprime jacobi load max min mod \n"
        "  modexp modinv modmul modpowof2 not or permutations pow prime print printf \n"
        "  println prompt putbin putbool puthex puts quit randbits random repeat \n"
        "  restore revbytes save setbit setbyte sha1 sha256 shl showhex shr sqrt \n"
        "  square system then until verbose version while xor \n"
        "\n";
    EXPECT_EQ(helpOutput(nullptr), expected);
}

TEST_F(Help, ListingIsTheSameWhenRepeated) {
    // Sorting an already sorted table must not disturb the listing.
    EXPECT_EQ(helpOutput(nullptr), helpOutput(nullptr));
}

TEST_F(Help, WordSelectsEntriesByPrefix) {
    struct Row {
        const char* word;
        Words keywords;
    } rows[] = {
        // Two keywords share the prefix.
        {"sq", {"sqrt", "square"}},
        // A keyword of three rows prints all of them.
        {"for", {"for", "for", "for"}},
        // One letter: every keyword beginning with it, in table order.
        {"s",
         {"save", "setbit", "setbyte", "sha1", "sha256", "shl", "showhex", "shr", "sqrt", "square",
          "system"}},
        // A whole keyword is its own prefix, and a longer one's (`bin`, `binomial`).
        {"bin", {"bin", "binomial"}},
        // A keyword shorter than the word never matches (`pow` for powx).
        {"powx", {}},
        // Leading blanks, tabs, returns and line feeds are skipped.
        {" \t\r\nmodi", {"modinv"}},
        // Matching is case-sensitive.
        {"SQRT", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word);
        std::string out = helpOutput(row.word);
        EXPECT_EQ(entryKeywords(out), row.keywords);
        if (!row.keywords.empty()) {
            // One blank line closes the entries.
            ASSERT_GE(out.size(), 3u);
            EXPECT_EQ(out.substr(out.size() - 3), " \n\n");
        }
    }
}

TEST_F(Help, UnknownWordGetsTheApology) {
    struct Row {
        const char* word;
        const char* expected;
    } rows[] = {
        {"xyz", "Sorry, there is no help available for `xyz`\n"},
        // The skipped blanks are not part of the word shown.
        {"  xyz", "Sorry, there is no help available for `xyz`\n"},
        // Only exactly all and alls list everything; neighbours are words.
        {"al", "Sorry, there is no help available for `al`\n"},
        {"allx", "Sorry, there is no help available for `allx`\n"},
        // A percent sign in the word is shown, not taken as a conversion.
        {"%s%n", "Sorry, there is no help available for `%s%n`\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word);
        EXPECT_EQ(helpOutput(row.word), row.expected);
    }
}

// The help knows every built-in the scanner knows.
TEST_F(Help, EveryBuiltinHasAnEntry) {
    for (int i = 0; i < keywordCount(); ++i) {
        keywordName k = keywordAt(i);
        if (!k.isFunction) continue;
        SCOPED_TRACE(k.word);
        EXPECT_EQ(helpOutput(k.word).rfind("Sorry", 0), std::string::npos);
    }
}

TEST_F(Help, EntryTextWrapsBeforeColumn77) {
    struct Row {
        const char* word;
        const char* expected;
    } rows[] = {
        // 134 characters: the first line breaks after "a", as "statement"
        // would end at column 84.
        {"verbose",
         "verbose:\n"
         "  `verbose off` turns off the default display of the result after typing a \n"
         "  statement in interactive mode. `verbose on` turns it back on. \n"
         "\n"},
        // A text that fits on one line stays one line.
        {"sqrt",
         "sqrt:\n"
         "  `sqrt(X)` returns the truncated integer square root of X. \n"
         "\n"},
        // A word ending exactly at column 77 stays on its line ("divided").
        {"div",
         "div:\n"
         "  the integer division operator: `X div Y` computes the quotient of X divided \n"
         "  by Y. A synonym for `X / Y`. \n"
         "\n"},
        // A word that would end at column 78 moves to the next line ("by").
        {"shr",
         "shr:\n"
         "  the right shift operator: `X shr n` computes the bitwise right shift of X \n"
         "  by n bits. A synonym for `X >> n`. \n"
         "\n"},
        // Quotes inside the text are printed as they are.
        {"prompt",
         "prompt:\n"
         "  `prompt \"string\"` sets the interactive prompt to `string`. The default \n"
         "  prompt is \"> \". \n"
         "\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word);
        EXPECT_EQ(helpOutput(row.word), row.expected);
    }
}

TEST_F(Help, AllAndAllsListEveryRow) {
    // On a sorted table both list the 80 rows in keyword order and end
    // with one blank line.
    for (const char* word : {"all", "alls", "  all"}) {
        SCOPED_TRACE(word);
        std::string out = helpOutput(word);
        Words keywords = entryKeywords(out);
        ASSERT_EQ(keywords.size(), 80u);
        EXPECT_EQ(keywords.front(), "and");
        EXPECT_EQ(keywords.back(), "xor");
        for (std::size_t i = 1; i < keywords.size(); i++) {
            EXPECT_LE(keywords[i - 1], keywords[i]) << "at entry " << i;
        }
        EXPECT_EQ(out.substr(out.size() - 3), " \n\n");
    }
}

// Runs in a child process of its own, where the table is still in its
// written order; failures are named on standard error.
void checkOrderThroughARun() {
    bool ok = true;
    auto expect = [&ok](const Words& got, const Words& want, const char* what) {
        if (got != want) {
            std::fprintf(stderr, "%s: got %zu entries", what, got.size());
            for (const std::string& k : got) std::fprintf(stderr, " %s", k.c_str());
            std::fputs("\n", stderr);
            ok = false;
        }
    };
    // Prefix help follows the table's written order before any listing.
    expect(entryKeywords(helpOutput("s")),
           {"setbit", "setbyte", "sha1", "sha256", "sqrt", "square", "shl", "shr", "save", "system",
            "showhex"},
           "s before a listing");
    Words all = entryKeywords(helpOutput("all"));
    expect({all.empty() ? "" : all.front(), all.size() > 1 ? all[1] : ""}, {"binomial", "bitlen"},
           "all before a listing");
    // alls sorts a copy and leaves the table as it was.
    Words alls = entryKeywords(helpOutput("alls"));
    expect({alls.empty() ? "" : alls.front()}, {"and"}, "alls");
    expect(entryKeywords(helpOutput("all")), all, "all after alls");
    // The listing sorts the table itself for the rest of the run.
    helpOutput(nullptr);
    expect(entryKeywords(helpOutput("all")), alls, "all after a listing");
    expect(entryKeywords(helpOutput("s")),
           {"save", "setbit", "setbyte", "sha1", "sha256", "shl", "showhex", "shr", "sqrt",
            "square", "system"},
           "s after a listing");
    std::exit(ok ? 0 : 1);
}

TEST(HelpOrderDeathTest, FirstListingSortsTheTableForTheRestOfTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(checkOrderThroughARun(), testing::ExitedWithCode(0), "");
}

}  // namespace
