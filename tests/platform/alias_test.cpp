// Instance aliases: the bucketed alias table with its overflow chains, the instance's alias
// calls, and the guards against damaged chains.
#include <set>
#include <string>

#include "app_fixtures.h"

namespace {

// Checks that instances can be found by alias while the table behind them stays consistent. The
// fixture gives each test a fresh application of ten instances. Tests go through the instance
// (SetAlias, GetAlias, DeleteAlias) or straight to the application's table (SetInstAlias,
// FindInstByAlias, ClearInstAlias). They then read the primary and overflow arrays and the
// overflow counter directly, because a lookup can succeed while an entry has leaked. Return values
// differ between the levels: SetAlias answers 0 for success, SetInstAlias answers 0 for a refusal.
constexpr uint16_t kApp = 40;
using CAliasApp = CTestApp<10>;

std::string SvrAlias(int i) {
    return "svrInst" + std::to_string(i);
}

// The alias calls take an 8-bit length, so this holds for strings up to 255 characters; the
// longest one used here has 21.
uint8_t Len(const std::string& s) {
    return static_cast<uint8_t>(s.size());
}

class AliasTest : public AppFixture {
protected:
    // The application belongs to the base fixture, which ends it in TearDown; app_ is only a
    // borrowed pointer.
    void SetUp() override {
        AppFixture::SetUp();
        app_ = &MakeApp<10>(kApp, "alias");
    }
    // Gives instances 1..10 the aliases "svrInst1".."svrInst10".
    void SetAllAliases() {
        // Needs instances without these aliases: setting an alias that is already taken answers 5,
        // not 0, and the assertion would end this helper early.
        for (int i = 1; i <= 10; ++i) {
            ASSERT_EQ(app_->InstanceAt(static_cast<uint16_t>(i))
                          ->SetAlias(SvrAlias(i).c_str(), Len(SvrAlias(i))),
                      0u)
                << i;
        }
    }
    CInstance* Find(const std::string& alias) {
        return app_->FindInstByAlias(alias.c_str(), Len(alias));
    }
    // Entries in use: primary and overflow.
    int UsedEntries() {
        // An entry is free when its wInsId is 0xFFFF. Counting both arrays by that mark gives a
        // figure independent of m_wOverflowUsed, so the two can be checked against each other.
        int n = 0;
        for (const auto& e : app_->m_atPrimary) {
            n += e.wInsId != 0xFFFF ? 1 : 0;
        }
        for (const auto& e : app_->m_atOverflow) {
            n += e.wInsId != 0xFFFF ? 1 : 0;
        }
        return n;
    }

    CAliasApp* app_ = nullptr;
};

TEST_F(AliasTest, TenServerAliasesFitInFourBuckets) {
    SetAllAliases();
    std::set<uint32_t> buckets;
    for (int i = 1; i <= 10; ++i) {
        buckets.insert(CAliasApp::BucketOf(SvrAlias(i).c_str(), Len(SvrAlias(i))));
        EXPECT_EQ(Find(SvrAlias(i)), app_->InstanceAt(static_cast<uint16_t>(i))) << i;
    }
    // The hash puts ten aliases into four buckets. Each bucket in use holds one alias in its
    // primary entry, so 10 - 4 = 6 aliases must sit in overflow entries, as checked below.
    EXPECT_EQ(buckets, (std::set<uint32_t>{0, 1, 8, 9}));
    for (uint32_t b = 0; b < 10; ++b) {
        EXPECT_EQ(app_->m_atPrimary[b].wInsId != 0xFFFF, buckets.count(b) == 1) << b;
    }
    EXPECT_EQ(app_->m_wOverflowUsed, 6);
    // Near misses: one name longer than a stored alias and one that is a prefix of all ten.
    // Neither may match, so the comparison has to cover the length too.
    EXPECT_EQ(Find("svrInst11"), nullptr);
    EXPECT_EQ(Find("svrInst"), nullptr);
}

TEST_F(AliasTest, SetAliasRefusals) {
    ASSERT_EQ(app_->InstanceAt(1)->SetAlias("one", 3), 0u);
    const std::string tooLong(21, 'a');
    // Result 5 means the alias is taken, even by the caller itself; result 1 means the arguments
    // are unusable. The capacity is 20, the last template argument of CTestApp, so 21 characters
    // are just too many.
    struct {
        const char* what;
        uint16_t insId;
        const char* alias;
        uint8_t len;
        uint32_t result;
    } const cases[] = {
        {"same alias, same instance", 1, "one", 3, 5},
        {"same alias, other instance", 2, "one", 3, 5},
        {"null alias", 2, nullptr, 3, 1},
        {"length 0", 2, "two", 0, 1},
        {"above capacity", 2, tooLong.c_str(), 21, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app_->InstanceAt(c.insId)->SetAlias(c.alias, c.len), c.result) << c.what;
    }
    // Five refused calls must leave only the entry made for instance 1.
    EXPECT_EQ(UsedEntries(), 1);
    EXPECT_EQ(app_->InstanceAt(2)->GetAliasLen(), 0);

    CTestInst orphan;  // of no application
    // With a capacity of 20 the one-character alias fits, so its length is no reason for the
    // refusal.
    orphan.m_byAliasCap = 20;
    EXPECT_EQ(orphan.SetAlias("x", 1), 1u);
}

TEST_F(AliasTest, GetAliasNeedsARoomyBuffer) {
    CInstance& inst = *app_->InstanceAt(3);
    char buf[20] = {};
    uint8_t len = 0;
    EXPECT_EQ(inst.GetAlias(buf, sizeof(buf), &len), 0);  // no alias yet
    ASSERT_EQ(inst.SetAlias("svrInst3", 8), 0u);
    EXPECT_EQ(inst.GetAlias(buf, 7, &len), 0);
    EXPECT_EQ(inst.GetAlias(nullptr, 20, &len), 0);
    // Refused calls leave len untouched, so it still holds its initial 0.
    EXPECT_EQ(len, 0);
    // A buffer of exactly 8 bytes is enough for 8 characters: no terminator is counted, which is
    // why the text is compared with an explicit length. The length pointer is optional, as the
    // last call shows.
    EXPECT_EQ(inst.GetAlias(buf, 8, &len), 1);
    EXPECT_EQ(len, 8);
    EXPECT_EQ(std::string(buf, 8), "svrInst3");
    EXPECT_EQ(inst.GetAlias(buf, 8, nullptr), 1);
}

// Every removal order keeps the rest of the table intact: after each DeleteAlias the removed
// alias is gone, every other is found, and the overflow count matches the entries in use.
TEST_F(AliasTest, RemovalMovesSuccessorsTowardsTheHead) {
    const std::vector<std::vector<int>> orders = {
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
        {10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
        {5, 1, 9, 3, 7, 10, 2, 8, 4, 6},
    };
    for (const auto& order : orders) {
        // Every order removes all ten aliases, so the table is empty again when the next round
        // fills it.
        SetAllAliases();
        std::set<int> left = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        for (int victim : order) {
            CInstance& inst = *app_->InstanceAt(static_cast<uint16_t>(victim));
            inst.DeleteAlias();
            left.erase(victim);
            EXPECT_EQ(inst.GetAliasLen(), 0);
            EXPECT_EQ(Find(SvrAlias(victim)), nullptr) << victim;
            std::set<uint32_t> buckets;
            for (int i : left) {
                buckets.insert(CAliasApp::BucketOf(SvrAlias(i).c_str(), Len(SvrAlias(i))));
                EXPECT_EQ(Find(SvrAlias(i)), app_->InstanceAt(static_cast<uint16_t>(i)))
                    << "after removing " << victim;
            }
            EXPECT_EQ(UsedEntries(), static_cast<int>(left.size()));
            // Each bucket still in use keeps one alias in its primary entry and the rest in
            // overflow. Removing svrInst1 first leaves nine aliases in four buckets, since
            // svrInst3 shares its bucket: 9 - 4 = 5.
            EXPECT_EQ(app_->m_wOverflowUsed, left.size() - buckets.size());
        }
    }
}

TEST_F(AliasTest, RefusedAliasLeavesNoEntry) {
    ASSERT_EQ(app_->InstanceAt(1)->SetAlias("svrInst1", 8), 0u);
    // A copy taken before the refused call, so that ids and links can be compared entry by entry
    // afterwards.
    const auto primary = std::vector<CAliasApp::TAliasEntry>(std::begin(app_->m_atPrimary),
                                                             std::end(app_->m_atPrimary));
    // Another instance already has this alias: the table stays as it was.
    EXPECT_EQ(app_->SetInstAlias(2, "svrInst1", 8), 0);
    EXPECT_EQ(UsedEntries(), 1);
    EXPECT_EQ(app_->m_wOverflowUsed, 0);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(app_->m_atPrimary[i].wInsId, primary[i].wInsId);
        EXPECT_EQ(app_->m_atPrimary[i].dwLink, primary[i].dwLink);
    }
    EXPECT_EQ(app_->InstanceAt(2)->GetAliasLen(), 0);
}

TEST_F(AliasTest, NewAliasReplacesTheFormerOne) {
    CInstance& inst = *app_->InstanceAt(4);
    ASSERT_EQ(inst.SetAlias("first", 5), 0u);
    for (int round = 0; round < 30; ++round) {  // more than the table could hold
        const std::string alias = "name" + std::to_string(round);
        ASSERT_EQ(inst.SetAlias(alias.c_str(), Len(alias)), 0u) << round;
    }
    EXPECT_EQ(Find("first"), nullptr);
    EXPECT_EQ(Find("name29"), &inst);
    // A single entry after 31 successful calls shows that each new alias released the entry of the
    // one before.
    EXPECT_EQ(UsedEntries(), 1);
}

TEST_F(AliasTest, DaemonAliasStaysOutOfTheTable) {
    CInstance& daemon = *app_->InstanceAt(CInstance::DAEMON);
    ASSERT_EQ(daemon.SetAlias("boss", 4), 0u);
    // The daemon's alias takes no entry, yet lookups find it and the duplicate check for other
    // instances covers it. ClearInstAlias therefore has nothing to clear, and DeleteAlias is what
    // removes the name.
    EXPECT_EQ(UsedEntries(), 0);
    EXPECT_EQ(Find("boss"), &daemon);
    EXPECT_EQ(app_->InstanceAt(1)->SetAlias("boss", 4), 5u);
    EXPECT_EQ(app_->ClearInstAlias(CInstance::DAEMON, "boss", 4), 0);
    daemon.DeleteAlias();
    EXPECT_EQ(Find("boss"), nullptr);
}

// A chain whose links loop is walked at most ten links; each walk reports its own line.
TEST_F(AliasTest, LoopingChainIsAbandonedWithCycleLines) {
    ASSERT_EQ(app_->InstanceAt(1)->SetAlias("svrInst1", 8), 0u);
    // Instance 2 borrows the name svrInst3 because it hashes like svrInst1. It lands in overflow
    // entry 0, which the primary entry's dwLink of 0 confirms: links are indexes into the overflow
    // array.
    ASSERT_EQ(app_->InstanceAt(2)->SetAlias("svrInst3", 8), 0u);  // same bucket
    const uint32_t b = CAliasApp::BucketOf("svrInst1", 8);
    ASSERT_EQ(b, CAliasApp::BucketOf("svrInst3", 8));
    ASSERT_EQ(app_->m_atPrimary[b].dwLink, 0u);
    app_->m_atOverflow[0].dwLink = 0;  // the overflow entry links to itself

    EXPECT_EQ(app_->SetInstAlias(3, "svrInst1", 8), 0);
    EXPECT_EQ(app_->FindInstByAlias("svrInst1", 8), app_->InstanceAt(1));  // primary: no walk
    // With length 0 the instance no longer matches its own primary entry, so the lookup has to
    // follow the looping chain.
    app_->InstanceAt(1)->m_byAliasLen = 0;  // forces the walk past the primary entry
    EXPECT_EQ(app_->FindInstByAlias("svrInst1", 8), nullptr);
    EXPECT_EQ(app_->ClearInstAlias(5, "svrInst1", 8), 0);  // searched for in the chain
    EXPECT_EQ(app_->ClearInstAlias(1, "svrInst1", 8), 0);  // at the primary entry
    // Sets the ids again so that instance 2 is met in the overflow entry and not at the primary
    // one, which leads to the third walk of ClearInstAlias.
    app_->m_atPrimary[b].wInsId = 9;
    app_->m_atOverflow[0].wInsId = 2;
    EXPECT_EQ(app_->ClearInstAlias(2, "svrInst1", 8), 0);  // successors to move

    // Six calls give five lines, as the lookup that ended at the primary entry followed no link.
    // The number after ClearInstAlias tells its three walks apart; it is not an instance id.
    EXPECT_EQ(Screen(),
              "SetInstAlias() return Cycle as dwCycTime=11\n"
              "FindInstByAlias() return Cycle as dwCycTime=11\n"
              "ClearInstAlias(2) return Cycle as dwCycTime=11\n"
              "ClearInstAlias(1) return Cycle as dwCycTime=11\n"
              "ClearInstAlias(3) return Cycle as dwCycTime=11\n");
}

}  // namespace
