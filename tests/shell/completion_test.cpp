// Tab completion's candidates: the language's words from the help table,
// the symbol table's names, file names inside the quotes of the commands
// that take one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace {

// The matches as "word+after" texts, in their order.
std::vector<std::string> shown(const completion& c) {
    std::vector<std::string> out;
    for (const completionMatch& m : c.matches) out.push_back(m.word + "+" + m.after);
    return out;
}

using texts = std::vector<std::string>;

TEST(Completion, LanguageWordsByPlaceAndKind) {
    struct row {
        const char* line;
        std::size_t start;
        texts matches;
    };
    const row rows[] = {
        {"ispr", 0, {"isprime+("}},
        {"x = sq", 4, {"sqrt+(", "square+("}},
        {"1 + fact", 4, {"factorial+("}},
        {"verb", 0, {"verbose+"}},  // a shell command first on the line
        {"  verb", 2, {"verbose+"}},
        {"1 + verb", 4, {}},     // and nowhere else
        {"whi", 0, {"while+"}},  // keywords
        {"if (x) th", 7, {"then+"}},
        {"puts 1 sh", 7, {"sha1+(", "sha256+(", "shl+", "shr+"}},  // not showhex
        {"do", 0, {"do+", "done+"}},  // words without a help entry of their own
        {"set", 0, {"setbit+(", "setbyte+(", "setsep+"}},
        {"x = 12", 4, {}},  // a number is not a name
        {"x = ", 4, {}},
        {"print", 0, {"print+(", "printf+(", "println+("}},
    };
    for (const row& r : rows) {
        completion c = completeLine(r.line);
        EXPECT_EQ(c.start, r.start) << r.line;
        EXPECT_EQ(shown(c), r.matches) << r.line;
    }
}

TEST(Completion, EveryKeywordIsAWord) {
    std::vector<languageWord> words = languageWords();
    for (std::size_t i = 1; i < words.size(); i++) EXPECT_LT(words[i - 1].name, words[i].name);
    int functions = 0;
    int commands = 0;
    for (const languageWord& w : words) {
        functions += w.kind == wordFunction;
        commands += w.kind == wordCommand;
    }
    EXPECT_EQ(functions, builtinTableSize());  // every built-in, printing ones too
    EXPECT_EQ(commands, 13);
}

TEST(Completion, SymbolTableNames) {
    symLookup("longvariable");
    symbol* fn = symLookup("longfunction");
    fn->body = newNumNode(1);
    EXPECT_EQ(shown(completeLine("y = longv")), texts({"longvariable+"}));
    EXPECT_EQ(shown(completeLine("long")), texts({"longfunction+(", "longvariable+"}));
    freeTree(fn->body);
    fn->body = nullptr;
}

TEST(Completion, FileNamesInsideTheQuotes) {
    char folder[] = "/tmp/zolt-complete-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string dir = folder;
    for (const char* name : {"alpha.zs", "beta.zs", ".alhidden"}) {
        std::FILE* f = std::fopen((dir + "/" + name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    ASSERT_EQ(mkdir((dir + "/alps").c_str(), 0700), 0);

    completion c = completeLine("load '" + dir + "/al");
    EXPECT_EQ(c.start, 6u);
    EXPECT_EQ(shown(c), texts({dir + "/alpha.zs+'", dir + "/alps/+"}));
    EXPECT_EQ(shown(completeLine("  save \"" + dir + "/b")), texts({dir + "/beta.zs+\""}));
    EXPECT_EQ(shown(completeLine("restore r'" + dir + "/.al")), texts({dir + "/.alhidden+'"}));
    // chdir takes directories only, closed by the quote.
    EXPECT_EQ(shown(completeLine("chdir \"" + dir + "/")), texts({dir + "/alps/+\""}));
    // Outside an open quote, or after another word, it is name completion.
    EXPECT_TRUE(completeLine("load '" + dir + "/al' ").matches.empty());
    EXPECT_TRUE(completeLine("puts '" + dir + "/al").matches.empty());

    for (const char* name : {"alpha.zs", "beta.zs", ".alhidden"})
        unlink((dir + "/" + name).c_str());
    rmdir((dir + "/alps").c_str());
    rmdir(folder);
}

}  // namespace
