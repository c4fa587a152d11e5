// The thread-name table: its two lists, the full table and the layer that is not started.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/os/osthreadinfo.h"
#include "vopkit/osapi.h"

// The shell's print function is not part of this test program; the listing's text is not
// checked here, its order is checked through the table's view.
extern "C" __attribute__((weak)) int OsApi_Printf(int, int, const char*, ...) {
    // The weak symbol gives way to a strong definition linked into the same program, so the two do
    // not clash.
    return 0;
}

namespace {

TThreadInfo Info(uint32_t id, const std::string& name) {
    TThreadInfo info;
    // Zeroes the rest of the name, so a name shorter than the field ends in a zero byte, and sets
    // the link to 0.
    std::memset(&info, 0, sizeof(info));
    // A name as long as the field fills it and leaves no terminator; the name-cutting test relies
    // on that.
    std::memcpy(info.name, name.data(), std::min(name.size(), sizeof(info.name)));
    info.threadId = id;
    return info;
}

int Add(uint32_t id, const std::string& name) {
    const TThreadInfo info = Info(id, name);
    return OsApi_AddThreadInfo(&info);
}

std::vector<uint32_t> UsedIds() {
    std::vector<uint32_t> ids;
    // Keeps the table's own order, so tests can compare whole vectors to check where an entry was
    // linked in.
    for (const TThreadInfo& e : OsThreadTableSnapshot().used) {
        ids.push_back(e.threadId);
    }
    return ids;
}

std::string NameOf(uint32_t id) {
    for (const TThreadInfo& e : OsThreadTableSnapshot().used) {
        if (e.threadId == id) {
            // The length is bounded by the field, so a name without a terminator is not read past
            // its end.
            return std::string(e.name, strnlen(e.name, sizeof(e.name)));
        }
    }
    // Tells a missing id apart from an entry whose name is empty.
    return "<none>";
}

// Each test gets a newly created table, so entry indexes can be predicted from 0. A failed create
// in SetUp skips the test body.
class ThreadTable : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(OsThreadTableCreate()); }
    void TearDown() override { OsThreadTableFree(); }
};

TEST_F(ThreadTable, StartsWithEveryEntryFreeInIndexOrder) {
    EXPECT_TRUE(OsThreadTableStarted());
    const OsThreadTableView view = OsThreadTableSnapshot();
    EXPECT_TRUE(view.used.empty());
    // Must stop the test on a mismatch, because the loop below indexes up to 99.
    ASSERT_EQ(view.freeIndexes.size(), 100u);
    for (uint32_t i = 0; i < 100; ++i) {
        EXPECT_EQ(view.freeIndexes[i], i);
    }
}

TEST_F(ThreadTable, SameIdTwiceKeepsOneEntryWithTheSecondName) {
    EXPECT_EQ(Add(4711, "first"), 1);
    EXPECT_EQ(Add(4711, "second"), 1);
    EXPECT_EQ(UsedIds(), std::vector<uint32_t>{4711});
    EXPECT_EQ(NameOf(4711), "second");
    // 100 - 1 = 99: the second add reused the entry instead of taking another.
    EXPECT_EQ(OsThreadTableSnapshot().freeIndexes.size(), 99u);
}

TEST_F(ThreadTable, NewestEntryIsListedFirstAndFreedEntriesGoToTheEndOfTheFreeList) {
    ASSERT_EQ(Add(1, "one"), 1);    // entry 0
    ASSERT_EQ(Add(2, "two"), 1);    // entry 1
    ASSERT_EQ(Add(3, "three"), 1);  // entry 2
    EXPECT_EQ(UsedIds(), (std::vector<uint32_t>{3, 2, 1}));

    EXPECT_EQ(OsApi_DelThreadInfo(2), 1);
    EXPECT_EQ(UsedIds(), (std::vector<uint32_t>{3, 1}));
    std::vector<uint32_t> free = OsThreadTableSnapshot().freeIndexes;
    // Three adds leave entries 3 to 99 free, which is 97; the deleted one makes 98.
    ASSERT_EQ(free.size(), 98u);
    EXPECT_EQ(free.front(), 3u);
    EXPECT_EQ(free.back(), 1u) << "the freed entry goes to the end of the free list";

    // The head and the tail of the used list can go too.
    EXPECT_EQ(OsApi_DelThreadInfo(3), 1);
    // Id 3 held entry 2 and id 1 held entry 0, so after the earlier entry 1 the free list ends in
    // 1, 2, 0.
    EXPECT_EQ(OsApi_DelThreadInfo(1), 1);
    EXPECT_TRUE(UsedIds().empty());
    free = OsThreadTableSnapshot().freeIndexes;
    ASSERT_EQ(free.size(), 100u);
    EXPECT_EQ((std::vector<uint32_t>(free.end() - 3, free.end())),
              (std::vector<uint32_t>{1, 2, 0}));

    // The next new id takes the first free entry.
    ASSERT_EQ(Add(9, "nine"), 1);
    // Id 9 took entry 3 from the front, which leaves 4 as the next.
    EXPECT_EQ(OsThreadTableSnapshot().freeIndexes.front(), 4u);
}

TEST_F(ThreadTable, DeletingAnUnknownIdChangesNothing) {
    ASSERT_EQ(Add(10, "ten"), 1);
    const OsThreadTableView before = OsThreadTableSnapshot();
    EXPECT_EQ(OsApi_DelThreadInfo(11), 0);
    const OsThreadTableView after = OsThreadTableSnapshot();
    EXPECT_EQ(after.freeIndexes, before.freeIndexes);
    EXPECT_EQ(UsedIds(), std::vector<uint32_t>{10});
}

TEST_F(ThreadTable, FullTableRefusesANewIdButStillRenamesAKnownOne) {
    for (uint32_t id = 1; id <= 100; ++id) {
        ASSERT_EQ(Add(id, "t" + std::to_string(id)), 1) << id;
    }
    EXPECT_TRUE(OsThreadTableSnapshot().freeIndexes.empty());
    EXPECT_EQ(Add(101, "one too many"), 0);
    // A known id needs no free entry, so this works where the new id 101 was just refused.
    EXPECT_EQ(Add(50, "renamed"), 1);
    EXPECT_EQ(NameOf(50), "renamed");
    // Frees the one entry that id 101 then takes.
    EXPECT_EQ(OsApi_DelThreadInfo(7), 1);
    EXPECT_EQ(Add(101, "fits now"), 1);
    EXPECT_EQ(UsedIds().front(), 101u);
}

TEST_F(ThreadTable, NamesAreCutTo99CharactersAndTheCallersLinkIsIgnored) {
    TThreadInfo info = Info(77, std::string(100, 'x'));  // no terminating zero
    // Lies far outside the 100 entries, so it could not serve as a list index.
    info.link = 12345;
    ASSERT_EQ(OsApi_AddThreadInfo(&info), 1);
    EXPECT_EQ(NameOf(77), std::string(99, 'x'));
    EXPECT_EQ(OsThreadTableSnapshot().freeIndexes.size(), 99u);
    EXPECT_EQ(OsApi_AddThreadInfo(nullptr), 0);
}

TEST(ThreadTableNotStarted, AddFailsDeleteSucceedsWithoutEffect) {
    // Uses no fixture, so nothing has created a table for this test; one left over from an earlier
    // test would stop it here.
    ASSERT_FALSE(OsThreadTableStarted());
    EXPECT_EQ(Add(1, "early"), 0);
    // Without a table, delete reports 1 for whatever id is given here, while a started table
    // returns 0 for an unknown id.
    EXPECT_EQ(OsApi_DelThreadInfo(1), 1);
    OsApi_PrintThreadInfo();  // prints nothing and does not fail

    // After the end the table behaves the same.
    ASSERT_TRUE(OsThreadTableCreate());
    EXPECT_EQ(Add(1, "during"), 1);
    OsThreadTableFree();
    EXPECT_FALSE(OsThreadTableStarted());
    EXPECT_EQ(Add(2, "late"), 0);
    EXPECT_EQ(OsApi_DelThreadInfo(1), 1);
    // A snapshot may still be taken after the free and shows no used entries, so id 1 did not
    // survive.
    EXPECT_TRUE(OsThreadTableSnapshot().used.empty());
}

}  // namespace
