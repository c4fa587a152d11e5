/*
 * Checks the event-name table and the application-description table. One plain test runs before
 * JovInit and shows that early additions are lost. The others use LogFixture, which starts the
 * library and collects screen records, so printed names can be compared once Sync has returned.
 * Replacements are checked through the per-thread free counter as well as by text.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "jov/jovinit.h"
#include "jov/jovlog.h"
#include "log_capture.h"
#include "src/jovpoolcache.h"

namespace {

// JovFreeMem calls made by this thread. The library's own tasks free blocks at times of their
// own (the log task each printed record), so a test counts only what its own calls freed.
uint32_t FreesOfThisThread() {
    return JovPoolCacheOfThread()->dwFrees.load();
}

TEST(EventTableBeforeInit, StoresNothing) {
    JovAddEventDesc("early", 5);
    JovAppDescAdd(1, "early");
    EXPECT_EQ(JovEventDesc(5), nullptr);
    EXPECT_EQ(JovCtx().m_apAppDesc[0], nullptr);

    // Starting the library must not bring the early names back, so both tables are read again
    // after JovInit.
    ASSERT_EQ(JovInit(0, 0, nullptr, 512, 1024), 1);
    EXPECT_EQ(JovEventDesc(5), nullptr);
    EXPECT_EQ(JovCtx().m_apAppDesc[0], nullptr);
    JovQuit();
}

using EventTable = LogFixture;

TEST_F(EventTable, StoresCopiesAndReplaces) {
    char name[] = "FIRST";
    JovAddEventDesc(name, 300);
    // Changing the caller's buffer after the call shows that the table holds its own copy.
    name[0] = 'X';
    EXPECT_STREQ(JovEventDesc(300), "FIRST");

    const uint32_t freed = FreesOfThisThread();
    JovAddEventDesc("SECOND_NAME", 300);
    EXPECT_STREQ(JovEventDesc(300), "SECOND_NAME");
    EXPECT_EQ(FreesOfThisThread(), freed + 1) << "the older copy goes back to its pool";

    // A null name leaves the stored entry alone; it doesn't clear it.
    JovAddEventDesc(nullptr, 300);
    EXPECT_STREQ(JovEventDesc(300), "SECOND_NAME");

    JovAddEventDesc("lowest", 0);
    JovAddEventDesc("highest", 65534);
    // Numbers 0 to 65534 are storable. 65535 is one past the end and is ignored.
    JovAddEventDesc("none", 65535);
    EXPECT_STREQ(JovEventDesc(0), "lowest");
    EXPECT_STREQ(JovEventDesc(65534), "highest");
    EXPECT_EQ(JovEventDesc(65535), nullptr);
    EXPECT_EQ(JovEventDesc(301), nullptr);
}

TEST_F(EventTable, ShowPrintsTheNameOrItsAbsence) {
    JovAddEventDesc("JOV_POWERON", 300);
    JovAddEventDesc("50%s %n", 50);  // a name is data, never a format
    JovEventDescShow(300);
    JovEventDescShow(50);
    JovEventDescShow(7);
    JovEventDescShow(65535);
    ASSERT_TRUE(screen_.Sync());
    // The number is padded to four places: 300 gets one extra space, 7 gets three, and 65535
    // simply runs wider.
    EXPECT_EQ(screen_.Records(), (std::vector<std::string>{
                                     "Event  300: JOV_POWERON\n",
                                     "Event   50: 50%s %n\n",
                                     "Event    7 not exist\n",
                                     "Event 65535 not exist\n",
                                 }));
}

TEST_F(EventTable, ReplacingWhileShowingGivesWholeNames) {
    // Lengths and letters differ, so a record mixing the old and new copy would match neither
    // expected text.
    const std::string shortName(10, 'A');
    const std::string longName(300, 'B');
    JovAddEventDesc(shortName.c_str(), 100);
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w) {
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                JovAddEventDesc((i % 2 == 0 ? longName : shortName).c_str(), 100);
            }
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([] {
            for (int i = 0; i < 300; ++i) {
                JovEventDescShow(100);
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    ASSERT_TRUE(screen_.Sync());
    EXPECT_EQ(Sys().msgDropped.load(), 0u);
    const std::set<std::string> whole = {"Event  100: " + shortName + "\n",
                                         "Event  100: " + longName + "\n"};
    const std::vector<std::string> recs = screen_.Records();
    // Two showing threads print 300 records each, and the entry always holds one of the two names.
    EXPECT_EQ(recs.size(), 600u);
    for (const std::string& rec : recs) {
        ASSERT_EQ(whole.count(rec), 1u) << rec;
    }
}

TEST_F(EventTable, ApplicationDescriptions) {
    JovAppDescAdd(1, "first app");
    JovAppDescAdd(512, "last app");
    JovAppDescAdd(0, "none");
    JovAppDescAdd(513, "none");
    JovAppDescAdd(2, nullptr);
    // Id n uses slot n - 1, so 1 and 512 fill slots 0 and 511, while 0 and 513 are refused.
    char* const* table = JovCtx().m_apAppDesc;
    EXPECT_STREQ(table[0], "first app");
    EXPECT_STREQ(table[511], "last app");
    for (int i = 1; i < 511; ++i) {
        EXPECT_EQ(table[i], nullptr) << "slot " << i;
    }

    const uint32_t freed = FreesOfThisThread();
    JovAppDescAdd(1, "renamed");
    EXPECT_STREQ(table[0], "renamed");
    EXPECT_EQ(FreesOfThisThread(), freed + 1);
}

}  // namespace
