// The task registry and the real-time priority walk over it.
#include <string>
#include <vector>

#include "jov/jovos.h"
#include "jov_os_fixtures.h"
#include "src/jovcontext.h"
#include "src/jovtasklist.h"

namespace {

struct TSeen {
    TASKID id;
    std::string name;
};

// Copies id and name out of each record in list order, so the result stays usable after records
// are removed. The first element is the newest record.
std::vector<TSeen> Records(CJovTaskList& list) {
    std::vector<TSeen> out;
    list.ForEach([&out](const TJovTaskRec& r) { out.push_back({r.dwTaskId, r.achName}); });
    return out;
}

class TaskListTest : public ::testing::Test {
protected:
    void SetUp() override { JovCtx().CreatePools(); }
    void TearDown() override {
        // Both lists are emptied and their tasks joined before FreePools, because the records'
        // blocks are given back through the context.
        while (m_list.PopFirst(nullptr)) {
        }
        while (JovCtx().m_tTaskList.PopFirst(nullptr)) {
        }
        // As JovQuit does: the lists' hold on every task they were given ends with a join.
        m_list.JoinStarted();
        JovCtx().m_tTaskList.JoinStarted();
        JovCtx().FreePools();
    }

    CJovTaskList m_list;
};

TEST_F(TaskListTest, NamesShorterThan40CharactersAreStored) {
    const std::string name39(39, 'n');
    const std::string name40(40, 'x');
    struct Case {
        const char* label;
        const char* name;
        BOOL accepted;
        std::string stored;
    };
    const Case cases[] = {
        {"39 characters", name39.c_str(), 1, name39},
        {"40 characters", name40.c_str(), 0, ""},
        {"absent name", nullptr, 1, ""},
        {"empty name", "", 1, ""},
        {"short name", "TimerTask", 1, "TimerTask"},
    };
    TASKID id = 100;
    for (const Case& c : cases) {
        // A new id for each case shows whether this very call added a record. The 40-character
        // name gets id 102 and is refused, so the front record is still 101 and listed is false.
        ++id;
        EXPECT_EQ(m_list.Add(nullptr, id, c.name), c.accepted) << c.label;
        const std::vector<TSeen> recs = Records(m_list);
        const bool listed = !recs.empty() && recs.front().id == id;
        EXPECT_EQ(listed, c.accepted == 1) << c.label;
        if (listed) {
            EXPECT_EQ(recs.front().name, c.stored) << c.label;
        }
    }
    // Five cases with one refusal leave four records; the absent and the empty name count as
    // accepted.
    EXPECT_EQ(m_list.Count(), 4u);
}

TEST_F(TaskListTest, NewestFirstAndRemoveTakesTheFirstMatch) {
    ASSERT_EQ(m_list.Add(nullptr, 1, "one"), 1);
    ASSERT_EQ(m_list.Add(nullptr, 2, "two"), 1);
    ASSERT_EQ(m_list.Add(nullptr, 3, "three"), 1);
    ASSERT_EQ(m_list.Add(nullptr, 2, "two again"), 1);
    std::vector<TSeen> recs = Records(m_list);
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(recs[0].name, "two again");
    EXPECT_EQ(recs[1].name, "three");
    EXPECT_EQ(recs[2].name, "two");
    EXPECT_EQ(recs[3].name, "one");

    const uint32_t freedBefore = JovCtx().MemFreeCalls();
    // Two records carry id 2. The search starts at the newest, so "two again" goes and "two"
    // stays, as the names checked at the end show.
    EXPECT_EQ(m_list.Remove(2), 1);
    EXPECT_EQ(JovCtx().MemFreeCalls(), freedBefore + 1) << "the record's block is freed";
    EXPECT_EQ(m_list.Remove(99), 0);
    EXPECT_EQ(m_list.Remove(1), 1);
    recs = Records(m_list);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].name, "three");
    EXPECT_EQ(recs[1].name, "two");
}

TEST_F(TaskListTest, RealTimeWalkLowersTheLogTask) {
    CParkedTask log(120, "JovLogTask");
    // Differs from the log task's name by one added character, so a comparison of the beginning
    // only would wrongly treat it as the log task.
    CParkedTask similar(120, "JovLogTask2");
    ASSERT_NE(log.Handle(), nullptr);
    ASSERT_NE(similar.Handle(), nullptr);
    // JovSetPriRealTime takes no list and walks the context's registry, so the tasks are added
    // there and not to m_list.
    CJovTaskList& reg = JovCtx().m_tTaskList;
    ASSERT_EQ(reg.Add(similar.Handle(), similar.Id(), "JovLogTask2"), 1);
    ASSERT_EQ(reg.Add(log.Handle(), log.Id(), "JovLogTask"), 1);
    JovSetPriRealTime();
    // A larger number means less urgent: going from 120 to 200 lowers the log task.
    EXPECT_EQ(log.Priority(), 200);
    // Any other name is made urgent; without the right to do so it keeps its priority.
    EXPECT_EQ(similar.Priority(), CanRaiseUrgency() ? 0 : 120);
}

TEST_F(TaskListTest, RealTimeWalkRaisesTimerAndOtherTasks) {
    // Raising a task depends on the rights of the process. The test above covers the case without
    // them; here each expected 0 needs them.
    if (!CanRaiseUrgency()) {
        GTEST_SKIP() << "this process may not lower a task's niceness";
    }
    // The starting values differ from the expected ones, so an untouched task would show: the
    // timer goes from 200 to 0, and the log task from 0 to 200.
    CParkedTask timer(200, "TimerTask");
    CParkedTask app(255, "AppTask");
    CParkedTask log(0, "JovLogTask");
    CParkedTask unregistered(255, "NotListed");
    CJovTaskList& reg = JovCtx().m_tTaskList;
    for (const CParkedTask* t : {&timer, &app, &log}) {
        ASSERT_NE(t->Handle(), nullptr);
    }
    ASSERT_EQ(reg.Add(timer.Handle(), timer.Id(), "TimerTask"), 1);
    ASSERT_EQ(reg.Add(app.Handle(), app.Id(), "AppTask"), 1);
    ASSERT_EQ(reg.Add(log.Handle(), log.Id(), "JovLogTask"), 1);
    JovSetPriRealTime();
    EXPECT_EQ(timer.Priority(), 0);  // 40: time-critical
    EXPECT_EQ(app.Priority(), 0);    // 45: time-critical
    EXPECT_EQ(log.Priority(), 200);
    // Created with 255 yet read back as 200, so the number read need not be the one given at
    // creation. The registered AppTask also began with 255 and ended at 0.
    EXPECT_EQ(unregistered.Priority(), 200) << "tasks outside the registry are left alone";
}

}  // namespace
