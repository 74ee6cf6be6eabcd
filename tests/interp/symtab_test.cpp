// The symbol table: the hash, home slots, linear probing across the wrap,
// a full table, the debug dump and the teardown at exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

}  // namespace
