// The stops the library's release runs before it takes the core down.
#include <gtest/gtest.h>

#include <string>

#include "core/releasehooks.h"

namespace {

std::string g_ran;

void StopA() {
    g_ran += 'A';
}
void StopB() {
    g_ran += 'B';
}

// The latest registered runs first, each once however often it was registered, and a run
// forgets them: the next release runs only what registered again.
TEST(ReleaseHooks, RunLatestFirstOnceAndAreForgotten) {
    g_ran.clear();
    EXPECT_TRUE(ReleaseHooks_Add(StopA));
    EXPECT_TRUE(ReleaseHooks_Add(StopB));
    EXPECT_TRUE(ReleaseHooks_Add(StopA));
    EXPECT_FALSE(ReleaseHooks_Add(nullptr));
    ReleaseHooks_RunAll();
    EXPECT_EQ(g_ran, "BA");

    ReleaseHooks_RunAll();
    EXPECT_EQ(g_ran, "BA");

    EXPECT_TRUE(ReleaseHooks_Add(StopA));
    ReleaseHooks_RunAll();
    EXPECT_EQ(g_ran, "BAA");
}

}  // namespace
