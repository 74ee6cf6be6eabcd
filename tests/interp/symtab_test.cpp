// The symbol table: the hash, home slots, linear probing across the wrap,
// a full table, the debug dump, the teardown at exit and the save file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interp/interp.h"

namespace {

std::string stdoutOf(void (*f)()) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

std::string refOf(const NUMR* x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "ref=%p ", static_cast<const void*>(x));
    return buf;
}

long slotOf(const symbol* s) {
    return s - symtab;
}
std::uint32_t homeOf(const std::string& name) {
    return symHash(name.c_str()) % symtabSize;
}

// The first count names of the form prefix + decimal number whose home slot
// is slot, found by trying them in turn.
std::vector<std::string> namesWithHome(const char* prefix, std::uint32_t slot, int count) {
    std::vector<std::string> found;
    for (long i = 0; static_cast<int>(found.size()) < count && i < 100000000; ++i) {
        std::string name(prefix);
        name += std::to_string(i);
        if (homeOf(name) == slot) found.push_back(name);
    }
    return found;
}

// Fills every slot with a distinct name; returns the names.
std::vector<std::string> fillTable() {
    std::vector<std::string> names;
    for (int i = 0; i < symtabSize; ++i) {
        names.push_back(std::string(1, 'v').append(std::to_string(i)));
        symLookup(names.back().c_str());
    }
    return names;
}

bool tableIsEmpty() {
    for (const symbol& s : symtab)
        if (s.name || s.value || s.body || s.params) return false;
    return true;
}

// Every test starts and ends with an empty table.
class SymTab : public testing::Test {
  protected:
    void SetUp() override { symtabFreeNames(); }
    void TearDown() override { symtabFreeNames(); }
};

TEST(SymHash, KnownValues) {
    const struct {
        const char* name;
        std::uint32_t hash;
    } rows[] = {
        {"", 0},
        {"x", 120},
        {"ab", 779},  // order matters: ab and ba differ
        {"ba", 787},
        {"total", 832322},
        {"zzzzzzzzzzzz", 0x3db63320u},  // h·9 wraps modulo 2^32
        {"\x80", 0xffffff80u},          // a byte of 128 or more enters sign-extended
        {"a\xff", 0xfffffc96u},         // ...also after the first byte
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(symHash(row.name), row.hash);
    }
}

TEST_F(SymTab, NamesLandInTheirHomeSlots) {
    const struct {
        const char* name;
        long slot;
    } rows[] = {
        {"x", 120},       // one byte: the hash is the byte
        {"ab", 779},      // the same bytes in the other order hash apart:
        {"ba", 787},      // the hash depends on their order
        {"total", 2571},  // 832322 mod 9997, not mod 10000
        {"\x80", 6043},   // unsigned hash, unsigned remainder
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(slotOf(symLookup(row.name)), row.slot);
    }
}

TEST_F(SymTab, NewSymbolIsAZeroVariableWithItsOwnName) {
    char buf[] = "count";
    symbol* s = symLookup(buf);
    std::strcpy(buf, "xxxxx");  // the table keeps a copy, not the caller's text
    EXPECT_STREQ(s->name, "count");
    ASSERT_NE(s->value, nullptr);
    EXPECT_EQ(s->value->ndig, 0u);
    EXPECT_EQ(s->body, nullptr);
    EXPECT_EQ(s->params, nullptr);
    EXPECT_EQ(symLookup("count"), s);
    // Case matters, and a prefix or extension is another name.
    EXPECT_NE(symLookup("Count"), s);
    EXPECT_NE(symLookup("coun"), s);
    EXPECT_NE(symLookup("counts"), s);
    EXPECT_EQ(symLookup("count"), s);
}

TEST_F(SymTab, CollisionsProbeToTheNextSlots) {
    const std::uint32_t home = 5000;
    std::vector<std::string> same = namesWithHome("c", home, 3);
    std::vector<std::string> next = namesWithHome("d", home + 1, 1);
    ASSERT_EQ(same.size(), 3u);
    ASSERT_EQ(next.size(), 1u);
    // Inserted in this order the cluster is 5000..5003; the name whose home is
    // 5001 is pushed past the collision and pushes the third name further.
    const struct {
        std::string name;
        long slot;
    } rows[] = {{same[0], 5000}, {same[1], 5001}, {next[0], 5002}, {same[2], 5003}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(slotOf(symLookup(row.name.c_str())), row.slot);
    }
    // Found again by probing past the others, not created twice.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name + " again");
        EXPECT_EQ(slotOf(symLookup(row.name.c_str())), row.slot);
    }
}

TEST_F(SymTab, ProbingWrapsFromTheLastSlotToTheFirst) {
    std::vector<std::string> last = namesWithHome("w", symtabSize - 1, 2);
    std::vector<std::string> first = namesWithHome("z", 0, 1);
    ASSERT_EQ(last.size(), 2u);
    ASSERT_EQ(first.size(), 1u);
    const struct {
        std::string name;
        long slot;
    } rows[] = {
        {last[0], symtabSize - 1},
        {last[1], 0},   // wraps
        {first[0], 1},  // its home was taken by the wrapped name
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name + (pass ? " again" : ""));
            EXPECT_EQ(slotOf(symLookup(row.name.c_str())), row.slot);
        }
    }
}

TEST_F(SymTab, FullTableStillFindsEveryName) {
    std::vector<std::string> names = fillTable();
    std::vector<bool> seen(symtabSize, false);
    for (const std::string& name : names) {
        symbol* s = symLookup(name.c_str());
        ASSERT_STREQ(s->name, name.c_str());
        long slot = slotOf(s);
        ASSERT_FALSE(seen[slot]) << name;
        seen[slot] = true;
    }
}

TEST_F(SymTab, NameBeyondAFullTableIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            fillTable();
            symLookup("oneMore");
        },
        testing::ExitedWithCode(1), "FATAL ERROR: symbol table overflow\n");
}

TEST_F(SymTab, DumpOfEmptyTable) {
    EXPECT_EQ(stdoutOf(symtabDump), "SYMTAB DUMP:\n0 symbols in symtab\n");
}

TEST_F(SymTab, DumpListsUsedSlotsInSlotOrder) {
    // Created out of slot order; listed by slot, each value in decimal.
    symbol* total = symLookup("total");
    symbol* ab = symLookup("ab");
    symbol* x = symLookup("x");
    nrLoadHex(total->value, "10000000000000000");  // 2^64: three digits
    nrSetSmall(x->value, 5);
    std::string expected = "SYMTAB DUMP:\n";
    expected += "[120]  name=x  value=5 " + refOf(x->value) + "\n";
    expected += "[779]  name=ab  value=0 " + refOf(ab->value) + "\n";  // ndig 0
    expected += "[2571]  name=total  value=18446744073709551616 " + refOf(total->value) + "\n";
    expected += "3 symbols in symtab\n";
    EXPECT_EQ(stdoutOf(symtabDump), expected);
}

char* copyOf(const char* text) {
    char* p = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    std::strcpy(p, text);
    return p;
}

TEST_F(SymTab, FreeNamesEmptiesTheTable) {
    // A variable, and a function with parameters and a body that owns
    // numbers and a string: all of it goes (the sanitizer build reports any
    // leak), and every slot is empty afterwards.
    symbol* v = symLookup("v");
    nrSetSmall(v->value, 9);
    symbol* f = symLookup("f");
    symbol* p = symLookup("p");
    symbol* q = symLookup("q");
    f->params = newParamCell(p, newParamCell(q, nullptr));
    f->body = newNode('L', newBuiltinNode(newStrNode(copyOf("hello")), 128),
                      newSetNode(v, newNode('+', newRefNode(p), newNumNode(1))));
    symtabFreeNames();
    EXPECT_TRUE(tableIsEmpty());
    EXPECT_EQ(stdoutOf(symtabDump), "SYMTAB DUMP:\n0 symbols in symtab\n");
    // The table is usable again: the name comes back in its home slot as 0.
    symbol* again = symLookup("v");
    EXPECT_EQ(slotOf(again), static_cast<long>(homeOf("v")));
    EXPECT_EQ(again->value->ndig, 0u);
}

// ---- The save file ---------------------------------------------------------------

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Every save test runs in a folder of its own as the current directory, with
// an empty table and the initial separator and prompt.
class SaveFile : public SymTab {
  protected:
    void SetUp() override {
        SymTab::SetUp();
        char name[] = "/tmp/zolt-save-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        home_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(home_);
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(dir_);
        settings.itemSeparator = " ";
        settings.promptText = "> ";
        SymTab::TearDown();
    }
    // The names in the folder, sorted: no temporary file may be left.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string dir_;
    std::filesystem::path home_;
};

TEST_F(SaveFile, SymbolsInSlotOrderThenTheSettings) {
    nrLoadHex(symLookup("total")->value, "100000000");  // 2^32: a second digit
    nrSetSmall(symLookup("x")->value, 255);
    symLookup("ab");  // only mentioned: saved as zero
    EXPECT_EQ(saveVars(nullptr), 0);
    EXPECT_EQ(fileText("zolt_dat.txt"),
              "x=0xff\nab=0x0\ntotal=0x100000000\nsetsep ' '\nprompt '> '\n");
}

TEST_F(SaveFile, SeparatorAndPromptAreQuotedToReadBack) {
    const struct {
        const char* text;
        const char* saved;
    } rows[] = {
        {" ", "' '"},                                   // the initial separator
        {"", "''"},                                     // empty text, empty literal
        {"it's", "\"it's\""},                           // a single quote takes double quotes
        {"say \"hi\"", "'say \"hi\"'"},                 // a double quote keeps single ones
        {"a\\b", "'a\\\\b'"},                           // a backslash is doubled
        {"end\\", "'end\\\\'"},                         // ...also right before the quote
        {"\\n", "'\\\\n'"},                             // a backslash and n stay two characters
        {"\n\t\r\a\b\f\v", "'\\n\\t\\r\\a\\b\\f\\v'"},  // every control with an escape
        {"\x01\x7f\xc3\xa9", "'\x01\x7f\xc3\xa9'"},     // the rest stand for themselves
        {"it's \"both\"\\", "'it's \"both\"\\'"},       // no literal exists: written as it is
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        settings.itemSeparator = row.text;
        settings.promptText = row.text;
        ASSERT_EQ(saveVars("v.txt"), 0);
        EXPECT_EQ(fileText("v.txt"),
                  std::string("setsep ") + row.saved + "\nprompt " + row.saved + "\n");
    }
}

TEST_F(SaveFile, ReplacesTheFileAndKeepsItsPermissions) {
    writeFile("v.txt", std::string(5000, 'o'));  // longer than the new text
    chmod("v.txt", 0640);
    nrSetSmall(symLookup("x")->value, 1);
    EXPECT_EQ(saveVars("v.txt"), 0);
    EXPECT_EQ(fileText("v.txt"), "x=0x1\nsetsep ' '\nprompt '> '\n");
    struct stat st;
    ASSERT_EQ(stat("v.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), std::vector<std::string>{"v.txt"});
}

TEST_F(SaveFile, FailureReportsTheSystemReasonAndChangesNothing) {
    writeFile("old.txt", "old\n");
    std::filesystem::create_directory("sub");
    const struct {
        const char* name;
        const char* report;
    } rows[] = {
        {"nodir/v.txt", "nodir/v.txt: No such file or directory\n"},
        {"sub", "sub: Is a directory\n"},
        {"old.txt/x", "old.txt/x: Not a directory\n"},
        {"", ": No such file or directory\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::fflush(stderr);
        testing::internal::CaptureStderr();
        int result = saveVars(row.name);
        std::fflush(stderr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.report);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(fileText("old.txt"), "old\n");
        EXPECT_EQ(entries(), (std::vector<std::string>{"old.txt", "sub"}));
    }
}

// A save succeeds exactly where an open for writing would.
TEST_F(SaveFile, ReadOnlyFileIsRefusedFileInReadOnlyFolderRewritten) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    writeFile("v.txt", "old\n");
    chmod("v.txt", 0444);
    EXPECT_EQ(saveVars("v.txt"), -1);  // the rename alone would replace it
    EXPECT_EQ(fileText("v.txt"), "old\n");
    chmod("v.txt", 0644);
    writeFile("v.txt", std::string(5000, 'o'));  // longer than the new text
    chmod(dir_.c_str(), 0555);
    // No temporary file can be made beside it: written in place.
    EXPECT_EQ(saveVars("v.txt"), 0);
    chmod(dir_.c_str(), 0755);
    EXPECT_EQ(fileText("v.txt"), "setsep ' '\nprompt '> '\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"v.txt"});
}

// A file-size limit makes a write fail after the first block has gone out;
// the signal it raises is ignored so that the write reports EFBIG. Exits 0
// when the save failed and left the folder as it was.
void saveBeyondFileSizeLimit(const std::vector<std::string>& before) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 4096;
    setrlimit(RLIMIT_FSIZE, &limit);
    nrLoadHex(symLookup("x")->value, std::string(20000, 'f').c_str());
    int result = saveVars("v.txt");
    bool untouched = fileText("v.txt") == "old\n";
    std::vector<std::string> after;
    for (const auto& e : std::filesystem::directory_iterator("."))
        after.push_back(e.path().filename().string());
    bool passed = result == -1 && untouched && after == before;
    // The death test's child ends here, without the fixture's TearDown.
    std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path("/");
    std::filesystem::remove_all(here);
    std::exit(passed ? 0 : 1);
}

TEST_F(SaveFile, WriteFailureMidwayLeavesTheOldFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    writeFile("v.txt", "old\n");
    EXPECT_EXIT(saveBeyondFileSizeLimit(entries()), testing::ExitedWithCode(0),
                "v.txt: File too large\n");
}

TEST_F(SaveFile, DeviceIsWrittenInPlace) {
    std::fflush(stderr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(saveVars("/dev/full"), -1);  // the failed write is seen at the flush
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "/dev/full: No space left on device\n");
    EXPECT_EQ(saveVars("/dev/null"), 0);
}

TEST_F(SaveFile, LinkKeepsPointingAtTheReplacedFile) {
    std::filesystem::create_directory("real");
    writeFile("real/v.txt", "old\n");
    std::filesystem::create_symlink("real/v.txt", "link");
    EXPECT_EQ(saveVars("link"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink("link"));
    EXPECT_EQ(fileText("real/v.txt"), "setsep ' '\nprompt '> '\n");
}

TEST_F(SaveFile, DanglingLinkGetsItsFileAndLoopIsTheOpensError) {
    std::filesystem::create_directory("real");
    std::filesystem::create_symlink("real/v.txt", "dangling");
    std::filesystem::create_symlink("loop", "loop");
    EXPECT_EQ(saveVars("dangling"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink("dangling"));
    EXPECT_EQ(fileText("real/v.txt"), "setsep ' '\nprompt '> '\n");
    std::fflush(stderr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(saveVars("loop"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "loop: Too many levels of symbolic links\n");
    EXPECT_TRUE(std::filesystem::is_symlink("loop"));
    EXPECT_EQ(entries(), (std::vector<std::string>{"dangling", "loop", "real"}));
}

}  // namespace
