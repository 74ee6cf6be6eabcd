// Nested scripts on a small stack: a file that loads itself ends with the
// nesting-limit report once the stack nears its end, before the level limit
// and before any overflow.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "shell/shell.h"

namespace {

constexpr std::size_t smallStack = 512 * 1024;

struct loadRun {
    const char* name;
    int result;
};

void* loadOnThread(void* arg) {
    auto* run = static_cast<loadRun*>(arg);
    run->result = loadScript(run->name);
    return nullptr;
}

TEST(LoadScript, NestingEndsBeforeTheStackDoes) {
    std::string name = testing::TempDir() + "zolt_load_self.zs";
    {
        std::ofstream f(name);
        f << "n = n + 1\nload '" << name << "'\n";
    }
    shell = {runTopStatement, runCommand};
    evalInit();
    nrSetSmall(symLookup("n")->value, 0);

    loadRun run{name.c_str(), -1};
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, smallStack), 0);
    pthread_t thread;
    std::fflush(stderr);
    testing::internal::CaptureStderr();
    ASSERT_EQ(pthread_create(&thread, &attr, loadOnThread, &run), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    std::fflush(stderr);
    std::string err = testing::internal::GetCapturedStderr();

    // Half a megabyte holds fewer than the 256 levels the limit allows: the
    // stack check, not the level count, ended the nesting.
    EXPECT_EQ(run.result, 0);
    NUMR* n = symLookup("n")->value;
    ASSERT_LE(n->ndig, 1u);
    std::uint32_t levels = n->ndig != 0 ? n->dig[0] : 0;
    EXPECT_GT(levels, 1u);
    EXPECT_LT(levels, 256u);
    EXPECT_EQ(err.rfind(name + ": too many nested scripts\n", 0), 0u) << err;
    EXPECT_NE(err.find("ZOLT ERROR: unable to load input file"), std::string::npos) << err;
    EXPECT_EQ(err.find("recursion too deep"), std::string::npos) << err;

    std::remove(name.c_str());
    nrstackRelease(0);
    evalEnd();
}

}  // namespace
