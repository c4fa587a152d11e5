// Posting between applications and the routing of the application task: by id and by alias,
// size limits, missing destinations, the special instance ids, the echo test, the mailbox
// limit and the messages the task drops.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app_fixtures.h"
#include "jov/jovnode.h"
#include "src/jovevent.h"

namespace {

// MAKEIID puts the application id in the upper 16 bits: instance 1 of application 11 is 11 * 65536
// + 1 = 720897, the number seen in dumps.
constexpr uint16_t kAppA = 10;
constexpr uint16_t kAppB = 11;
constexpr uint16_t kEvData = 1000;
constexpr uint16_t kEvState = 1001;       // content: the instance's new state as text
constexpr uint16_t kEvRelay = 1002;       // A posts kEvData to B by id and by alias
constexpr uint16_t kEvReplyTwice = 1003;  // B attaches a reply, then another in its place

// Two applications of three instances each: A is mostly the sender and B the receiver, so
// overflows and acks come back to A. Tests check what the instances recorded and what the screen
// shows.
class MsgTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        a_ = &MakeApp<3>(kAppA, "appA");
        // The 8 is B's limit of waiting messages; the full mailbox test counts on it.
        b_ = &MakeApp<3>(kAppB, "appB", 8);
        // The hook SetStatesOfB depends on. A test that sets its own hook on B gives kEvState
        // another meaning or none, and must not call SetStatesOfB afterwards.
        b_->SetHook([](CTestInst& inst, CMessage* msg) {
            if (msg->event == kEvState) {
                inst.NextState(static_cast<uint32_t>(
                    std::stoul(std::string(reinterpret_cast<char*>(msg->content), msg->length))));
            }
        });
    }
    // Sets the states of B's instances 1..3 and waits until they are set.
    void SetStatesOfB(uint32_t s1, uint32_t s2, uint32_t s3) {
        // Counted first, as B may hold earlier messages; the list is emptied at the end so that a
        // test sees only what it posts itself.
        const size_t before = b_->Received().size();
        const uint32_t states[] = {s1, s2, s3};
        for (uint16_t i = 0; i < 3; ++i) {
            ASSERT_EQ(PostTo(kAppB, i + 1, kEvState, std::to_string(states[i])), JOV_POST_OK);
        }
        ASSERT_TRUE(b_->WaitCount(before + 3));
        b_->ClearReceived();
    }
    // Waits until the screen shows text.
    bool ScreenShows(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + kAppWait;
        while (Screen().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            JovTaskDelay(5);
        }
        return true;
    }
    // Lets every message posted to B so far be handled: returns once B's instance 1 has
    // received a marker posted after them.
    void DrainB() {
        // The running number makes each marker unique, so an old one still in the list cannot end
        // the wait early. The marker itself stays in B's list, which is why tests find one extra
        // message after a drain.
        const std::string marker = "drain" + std::to_string(++drains_);
        ASSERT_EQ(PostTo(kAppB, 1, kEvData, marker), JOV_POST_OK);
        const auto deadline = std::chrono::steady_clock::now() + kAppWait;
        for (;;) {
            for (const TRecv& r : b_->Received()) {
                if (r.content == marker) {
                    return;
                }
            }
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            JovTaskDelay(1);
        }
    }

    int drains_ = 0;
    CTestApp<3>* a_ = nullptr;
    CTestApp<3>* b_ = nullptr;
};

TEST_F(MsgTest, InstancePostsByIdAndByAlias) {
    ASSERT_EQ(b_->InstanceAt(2)->SetAlias("svrB", 4), 0u);
    // The posts are made from inside an instance of A, so the source id comes from that instance
    // and is not passed by the test.
    a_->SetHook([](CTestInst& inst, CMessage* msg) {
        if (msg->event == kEvRelay) {
            inst.post(MAKEIID(kAppB, 3), kEvData, "by id", 5);
            inst.post("svrB", 4, kAppB, kEvData, "by alias", 8);
        }
    });
    ASSERT_EQ(PostTo(kAppA, 1, kEvRelay), JOV_POST_OK);
    ASSERT_TRUE(b_->WaitCount(2));
    // Both posts come from one handler, so B gets them in that order. The alias post names only
    // the application; instance 2 is found by its alias.
    const auto got = b_->Received();
    EXPECT_EQ(got[0].wInsId, 3);
    EXPECT_EQ(got[0].content, "by id");
    EXPECT_EQ(got[0].dwSrcId, MAKEIID(kAppA, 1));
    EXPECT_EQ(got[1].wInsId, 2);
    EXPECT_EQ(got[1].content, "by alias");
    EXPECT_EQ(got[1].dwSrcId, MAKEIID(kAppA, 1));
    EXPECT_EQ(a_->m_wLastEventSent, kEvData);
}

TEST_F(MsgTest, ContentUpTo32768Bytes) {
    std::string big(32768, '\0');
    for (size_t i = 0; i < big.size(); ++i) {
        // 7 is odd, so the bytes run through all 256 values before repeating, zero included;
        // content cut at a zero byte would not compare equal.
        big[i] = static_cast<char>(i * 7);
    }
    EXPECT_EQ(JovPost(MAKEIID(kAppB, 1), kEvData, big.data(), 32768, 0, 0, 0, 2000), JOV_POST_OK);
    ASSERT_TRUE(b_->WaitCount(1));
    EXPECT_EQ(b_->Received()[0].content, big);

    big.push_back('x');
    EXPECT_EQ(JovPost(MAKEIID(kAppB, 1), kEvData, big.data(), 32769, 0, 0, 0, 2000), JOV_POST_FAIL);
    EXPECT_EQ(JovPostByAlias("a", 1, kAppB, kEvData, big.data(), 32769, 0, 0, 0), JOV_POST_FAIL);
}

TEST_F(MsgTest, RefusedPostsAreCounted) {
    CJovContext& ctx = JovCtx();
    const uint32_t apps = ctx.dwGloFailPostApp.load();
    const uint32_t nodes = ctx.dwGloFailPostNode.load();
    // No application 7 exists here, so the post by id and the one by alias each add one to the
    // application counter.
    EXPECT_EQ(PostTo(7, 1, kEvData), JOV_POST_FAIL);
    EXPECT_EQ(JovPostByAlias("x", 1, 7, kEvData, nullptr, 0, 0, 0, 0), JOV_POST_FAIL);
    EXPECT_EQ(ctx.dwGloFailPostApp.load(), apps + 2);
    EXPECT_EQ(JovPost(MAKEIID(kAppB, 1), kEvData, nullptr, 0, 5, 0, 0, 2000), JOV_POST_FAIL);
    EXPECT_EQ(ctx.dwGloFailPostNode.load(), nodes + 1);
    EXPECT_EQ(JovPostByAlias(nullptr, 1, kAppB, kEvData, nullptr, 0, 0, 0, 0), JOV_POST_FAIL);
    EXPECT_EQ(JovPostByAlias("x", 0, kAppB, kEvData, nullptr, 0, 0, 0, 0), JOV_POST_FAIL);
}

TEST_F(MsgTest, AnyIdleGoesRoundRobinOrOverflowsBackToTheSender) {
    const uint32_t sender = MAKEIID(kAppA, 2);
    // State 0 is idle and 1 is busy, so no instance can take the message.
    SetStatesOfB(1, 1, 1);
    ASSERT_EQ(PostTo(kAppB, CInstance::ANY_IDLE, kEvData, "abc", sender), JOV_POST_OK);
    ASSERT_TRUE(a_->WaitCount(1));
    // The message returns to the instance named as the source, with its content kept and its event
    // changed to JOV_OVERFLOW.
    const TRecv overflow = a_->Received()[0];
    EXPECT_EQ(overflow.wEvent, JOV_OVERFLOW);
    EXPECT_EQ(overflow.wInsId, 2);
    EXPECT_EQ(overflow.content, "abc");
    DrainB();
    EXPECT_EQ(b_->Received().size(), 1u);  // only the drain message

    SetStatesOfB(1, 0, 1);
    ASSERT_EQ(PostTo(kAppB, CInstance::ANY_IDLE, kEvData, "x", sender), JOV_POST_OK);
    ASSERT_TRUE(b_->WaitCount(1));
    EXPECT_EQ(b_->Received()[0].wInsId, 2);

    // The search continues after instance 2.
    SetStatesOfB(0, 0, 0);
    // Instance 2 took the last one, so the four go to 3, then wrap to 1, 2 and 3. B's hook ignores
    // kEvData, so no instance turns busy in between, and the state messages sent by id do not move
    // the starting point.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(PostTo(kAppB, CInstance::ANY_IDLE, kEvData, "y", sender), JOV_POST_OK);
    }
    ASSERT_TRUE(b_->WaitCount(4));
    std::vector<uint16_t> order;
    for (const TRecv& r : b_->Received()) {
        order.push_back(r.wInsId);
    }
    EXPECT_EQ(order, (std::vector<uint16_t>{3, 1, 2, 3}));
    EXPECT_EQ(a_->Received().size(), 1u);
}

TEST_F(MsgTest, BroadcastsReachBusyInstancesAndAckTheSender) {
    const uint32_t sender = MAKEIID(kAppA, 1);
    // The states decide who receives: with 1, 0, 1 instances 1 and 3 get the message and idle
    // instance 2 does not. ALL_ACK answers the sender even when no instance received it.
    struct {
        uint16_t insId;
        uint32_t states[3];
        std::vector<uint16_t> receivers;
        bool ack;
    } const cases[] = {
        {CInstance::ALL, {1, 0, 1}, {1, 3}, false},
        {CInstance::ALL_ACK, {1, 0, 1}, {1, 3}, true},
        {CInstance::ALL_ACK, {0, 0, 0}, {}, true},
        {CInstance::ALL, {0, 0, 0}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.insId) + " to states " + std::to_string(c.states[0]) +
                     std::to_string(c.states[1]) + std::to_string(c.states[2]));
        SetStatesOfB(c.states[0], c.states[1], c.states[2]);
        a_->ClearReceived();
        ASSERT_EQ(PostTo(kAppB, c.insId, kEvData, "all", sender), JOV_POST_OK);
        DrainB();
        std::vector<uint16_t> receivers;
        for (const TRecv& r : b_->Received()) {
            // The drain marker is in the list too, so only entries with the broadcast's content
            // count.
            if (r.content == "all") {
                receivers.push_back(r.wInsId);
            }
        }
        EXPECT_EQ(receivers, c.receivers);
        if (c.ack) {
            ASSERT_TRUE(a_->WaitCount(1));
            // The ack carries the broadcast's content back, and its source is the special id
            // ALL_ACK, not an instance that received it.
            const TRecv ack = a_->Received()[0];
            EXPECT_EQ(ack.wEvent, JOV_BROADCASTACK);
            EXPECT_EQ(ack.content, "all");
            EXPECT_EQ(ack.dwSrcId, MAKEIID(kAppB, CInstance::ALL_ACK));
        } else {
            // Absence cannot be waited for, so a wrong ack gets 50 ms to show up.
            JovTaskDelay(50);
            EXPECT_TRUE(a_->Received().empty());
        }
    }
}

TEST_F(MsgTest, EchoTestPrintsTheConnectAck) {
    // The answer shows only on the screen, hence the wait for its text. The return value is 0 for
    // application 11 and for 0, the id itself for 600, and 1 for 77.
    EXPECT_EQ(JovAppEchoTest(kAppB), 0u);
    EXPECT_TRUE(ScreenShows("Jov: AppId 11 received APP_CONNECT_ACK messaeg\n"));
    EXPECT_EQ(JovAppEchoTest(0), 0u);
    EXPECT_EQ(JovAppEchoTest(600), 600u);
    EXPECT_EQ(JovAppEchoTest(77), 1u);  // no such application
    // The answer itself is never delivered.
    EXPECT_EQ(PostTo(kAppA, 1, JOV_APPCONN_ACK), JOV_POST_OK);
    EXPECT_TRUE(ScreenShows("Jov: AppId 10 received APP_CONNECT_ACK messaeg\n"));
    DrainB();
    EXPECT_TRUE(a_->Received().empty());
}

TEST_F(MsgTest, FullMailboxDropsDroppableMessagesOnly) {
    CGate& gate = MakeGate();
    // Takes the place of the hook set in SetUp: kEvState carries no content here and just stops
    // B's task until the gate opens.
    b_->SetHook([&gate](CTestInst&, CMessage* msg) {
        if (msg->event == kEvState) {
            gate.Wait();
        }
    });
    ASSERT_EQ(PostTo(kAppB, 1, kEvState), JOV_POST_OK);  // holds B's task
    ASSERT_TRUE(b_->WaitCount(1));
    // The message being handled no longer counts as waiting, so all 8 places are free.
    for (int i = 0; i < 8; ++i) {  // maxWaiting of B
        ASSERT_EQ(PostTo(kAppB, 1, kEvData, "kept"), JOV_POST_OK) << i;
    }
    EXPECT_EQ(PostTo(kAppB, 1, kEvData, "dropped"), JOV_POST_FAIL);
    // Accepted although 8 are waiting, which brings the count to 9; the refused post before it is
    // the one counted in msgDropped.
    EXPECT_EQ(
        JovPostMsg(MAKEIID(kAppB, 1), kEvData, "reply-like", 10, 0, 0, 0, 0, JOV_MSG_POST, 2000),
        JOV_POST_OK);
    EXPECT_EQ(b_->msgDropped, 1u);
    EXPECT_EQ(b_->GetMsgWaitingNum(), 9u);
    EXPECT_GE(b_->msgWaitingTop, 9u);
    gate.Open();
    ASSERT_TRUE(b_->WaitCount(10));
    DrainB();
    for (const TRecv& r : b_->Received()) {
        EXPECT_NE(r.content, "dropped");
    }
    EXPECT_TRUE(ScreenShows("Jov: postmsg, app 11's message dropped\n"));
}

// Messages the task takes but hands to no instance, with the message trace on.
TEST_F(MsgTest, UndeliverableMessagesAreDroppedAndTraced) {
    JovSetScrnTrcFlag(kAppB, JOV_TRC_MSG);
    // JOV_POST_OK means only that the message was queued. The instance is looked up later by B's
    // task, so an unknown alias or instance 7 is accepted here and dropped there.
    EXPECT_EQ(JovPostByAlias("nobody", 6, kAppB, kEvData, nullptr, 0, 0, 0, 0), JOV_POST_OK);
    EXPECT_EQ(JovPostMsg(MAKEIID(kAppB, 1), JOV_REPLY_EVENT, nullptr, 0, 0, 0, 0, 0,
                         JOV_MSG_INST_REPLY, 2000),
              JOV_POST_OK);
    EXPECT_EQ(
        JovPostMsg(MAKEIID(kAppB, 1), JOV_COMPRESS_MSG, "zz", 2, 0, 0, 0, 1, JOV_MSG_POST, 2000),
        JOV_POST_OK);
    EXPECT_EQ(PostTo(kAppB, 7, kEvData), JOV_POST_OK);  // above the instance count
    DrainB();
    EXPECT_EQ(b_->Received().size(), 1u);  // only the drain message
    const std::string text = Screen();
    // The dstid values are packed ids: 720903 is 11 * 65536 + 7. The alias is shown as hex bytes,
    // 6e 6f 62 6f 64 79 for nobody.
    for (const char* line : {
             "alias message recved but instance not found, app: appB = 11\n"
             "Message Seq=",
             "InstAlias=0x6e6f626f6479\n",
             "Jov: unexpected syncack message recved in app: appB = 11\n",
             "Jov: Message uncompress failed.\n \tsrcnode(0) dstnode(0) dstid(720897) srcid(0) "
             "type(0) event(547) length(2)\n",
             "Jov: illegal instance appid 11 instid 7 instmax 3\n",
             "pMsg srcnode(0) dstnode(0) dstid(720903) srcid(0) type(0) event(1000) length(0)\n",
             "message recved app: appB = 11\n",
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

// However a message ends (handled, refused, or dropped by the task) its block goes back to its
// pool, and so does every reply a handler attached to it.
TEST_F(MsgTest, EveryWayAMessageEndsGivesItsBlockBack) {
    b_->SetHook([](CTestInst& inst, CMessage* msg) {
        if (msg->event == kEvReplyTwice) {
            EXPECT_EQ(inst.SetSyncAck(BigContent().data(), kBigLen), 0u);
            // Takes the place of the reply just set, whose block must go back as well.
            EXPECT_EQ(inst.SetSyncAck(BigContent().data(), kBigLen), 0u);
        }
    });
    const std::string& big = BigContent();
    // The lambdas hold big by reference and are called in this test only. result is what the post
    // returns, which is JOV_POST_OK also for messages that B's task drops later.
    const struct {
        const char* what;
        std::function<uint32_t()> post;
        uint32_t result;
    } cases[] = {
        {"handled", [&] { return PostTo(kAppB, 1, kEvData, big); }, JOV_POST_OK},
        {"handled, with replies attached", [&] { return PostTo(kAppB, 1, kEvReplyTwice, big); },
         JOV_POST_OK},
        {"to no application", [&] { return PostTo(7, 1, kEvData, big); }, JOV_POST_FAIL},
        {"to no node",
         [&] { return JovPost(MAKEIID(kAppB, 1), kEvData, big.data(), kBigLen, 5, 0, 0, 2000); },
         JOV_POST_FAIL},
        {"to an alias nobody has",
         [&] { return JovPostByAlias("nobody", 6, kAppB, kEvData, big.data(), kBigLen, 0, 0, 0); },
         JOV_POST_OK},
        {"a reply nobody waits for",
         [&] {
             return JovPostMsg(MAKEIID(kAppB, 1), JOV_REPLY_EVENT, big.data(), kBigLen, 0, 0, 0, 0,
                               JOV_MSG_INST_REPLY, 2000);
         },
         JOV_POST_OK},
        {"compressed, and not expandable",
         [&] {
             return JovPostMsg(MAKEIID(kAppB, 1), JOV_COMPRESS_MSG, big.data(), kBigLen, 0, 0, 0, 1,
                               JOV_MSG_POST, 2000);
         },
         JOV_POST_OK},
        {"to an instance above the count", [&] { return PostTo(kAppB, 7, kEvData, big); },
         JOV_POST_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the post; the drain makes sure B's task has got past the message before the
        // blocks are compared.
        const uint32_t before = BigBlocksHeld();
        EXPECT_EQ(c.post(), c.result);
        DrainB();
        EXPECT_TRUE(BigBlocksBackTo(before)) << BigBlocksHeld() - before << " still held";
    }
}

TEST_F(MsgTest, DaemonReceivesItsMessages) {
    JovSetScrnLogLevel(kAppB, 0);
    ASSERT_EQ(PostTo(kAppB, CInstance::DAEMON, kEvData), JOV_POST_OK);
    EXPECT_TRUE(ScreenShows("Jov: message received in default daemon instance of app 11.\n"));
    DrainB();
    // The one entry is the drain marker: the daemon is apart from instances 1 to 3, so its message
    // shows on the screen but not in B's list.
    EXPECT_EQ(b_->Received().size(), 1u);
}

TEST_F(MsgTest, LibraryEventsAreNamedAndShowInTraces) {
    // Registers the names, so it comes before the lookups; 266 has no name and gives null.
    JovRegistLibEvents();
    EXPECT_STREQ(JovEventDesc(255), "JOV_CONFIRM");
    EXPECT_STREQ(JovEventDesc(272), "JOV_NETBRAECHOACK");
    EXPECT_STREQ(JovEventDesc(291), "JOV_APPCONN_ACK");
    EXPECT_STREQ(JovEventDesc(547), "JOV_COMPRESS_MSG");
    EXPECT_EQ(JovEventDesc(266), nullptr);

    JovSetScrnTrcFlag(kAppB, JOV_TRC_MSG);
    ASSERT_EQ(PostTo(kAppB, 1, JOV_POWERON, "go", MAKEIID(kAppA, 2)), JOV_POST_OK);
    DrainB();
    const std::string text = Screen();
    EXPECT_NE(text.find("message recved app: appB = 11\n"
                        "Message Seq="),
              std::string::npos);
    // A dump row has room for 16 bytes at three columns each. The content go takes two, 67 6F, so
    // 14 * 3 = 42 spaces fill the row before the text column.
    EXPECT_NE(text.find(" dst: Node=0 App=11 Ins=1\n"
                        "event: JOV_POWERON eventid=256 length=2\n"
                        "source: Node=0 App=10 Ins=2\n"
                        "   0h: 67 6F " +
                        std::string(14 * 3, ' ') + ";   go\n\n\n"),
              std::string::npos)
        << text;
}

// JovPost and its alias form trace on the global message bit; an instance's post traces on its
// application's bit. Either trace dumps the content.
TEST_F(MsgTest, PostTracesFollowTheirFlagsAndShowTheContent) {
    a_->SetHook([](CTestInst& inst, CMessage* msg) {
        if (msg->event == kEvRelay) {
            inst.post(MAKEIID(kAppB, 2), kEvData, "fromA", 5);
            inst.post("svrB", 4, kAppB, kEvData, "aliasA", 6);
        }
    });
    ASSERT_EQ(b_->InstanceAt(2)->SetAlias("svrB", 4), 0u);
    struct Case {
        const char* what;
        uint16_t globalFlags;
        uint16_t appFlags;
        bool byTest;  // JovPost and JovPostByAlias from the test, else an instance of A
    };
    // Each bit is also set alone on the wrong side, to show that the two flags do not stand in for
    // each other; the timer bit must not turn on message traces.
    const Case cases[] = {
        {"JovPost, global bit", JOV_TRC_MSG, 0, true},
        {"JovPost, application bit only", 0, JOV_TRC_MSG, true},
        {"instance post, application bit", 0, JOV_TRC_MSG, false},
        {"instance post, global bit only", JOV_TRC_MSG, 0, false},
        {"instance post, timer bit only", JOV_TRC_TIMER, JOV_TRC_TIMER, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Application id 0 selects the global flags.
        JovSetScrnTrcFlag(0, c.globalFlags);
        JovSetScrnTrcFlag(kAppA, c.appFlags);
        // This first call collects what the previous case left behind, so that Clear removes it.
        Screen();
        screen_.Clear();
        b_->ClearReceived();
        if (c.byTest) {
            ASSERT_EQ(PostTo(kAppB, 2, kEvData, "fromTest"), JOV_POST_OK);
            ASSERT_EQ(JovPostByAlias("svrB", 4, kAppB, kEvData, "aliasTest", 9, 0, 0, 0),
                      JOV_POST_OK);
        } else {
            ASSERT_EQ(PostTo(kAppA, 1, kEvRelay), JOV_POST_OK);
        }
        // Both posts have reached B, so their traces are queued.
        ASSERT_TRUE(b_->WaitCount(2));
        const std::string text = Screen();
        // Only the flag on the poster's own side counts, and it must be the message bit, so the
        // timer case expects no trace.
        const bool traced = c.byTest ? c.globalFlags == JOV_TRC_MSG : c.appFlags == JOV_TRC_MSG;
        // JovPost names the destination, an instance's post its own application.
        const std::string title =
            c.byTest ? "message post app: appB = 11\n" : "message post app: appA = 10\n";
        const char* rows[2] = {";   fromTest\n\n\n", ";   aliasTest\n\n\n"};
        if (!c.byTest) {
            rows[0] = ";   fromA\n\n\n";
            rows[1] = ";   aliasA\n\n\n";
        }
        for (const char* row : rows) {
            const size_t at = text.find(row);
            EXPECT_EQ(at != std::string::npos, traced) << row << " in " << text;
            if (at != std::string::npos) {
                // Both traces are in one text, so the nearest title before the row is the one that
                // belongs to it.
                const size_t head = text.rfind("message post app: ", at);
                ASSERT_NE(head, std::string::npos) << text;
                EXPECT_EQ(text.compare(head, title.size(), title), 0) << text.substr(head);
            }
        }
        if (traced) {
            // The alias svrB in hex is 73 76 72 42.
            EXPECT_NE(text.find("App=11 InstAlias=0x73767242\n"), std::string::npos) << text;
        }
    }
}

// The sequence number of the dump text at the start of text.
int DumpSeq(const std::string& text) {
    // sscanf matches from the start, so text that begins with something else gives -1.
    int seq = -1;
    return std::sscanf(text.c_str(), "Message Seq=%d", &seq) == 1 ? seq : -1;
}

TEST_F(MsgTest, EveryTraceTakesTheNextNumberOfTheOneDump) {
    CMessage probe{};
    char buf[256];
    // A dump made here takes a number itself, so this one marks the lower end of the range and the
    // later one the upper end.
    ASSERT_GT(MsgDump2Buf(buf, sizeof(buf), &probe), 0);
    const int before = DumpSeq(buf);
    ASSERT_GT(before, 0);

    // Posts trace on the global bit and receiving on B's own, so both are on. DrainB posts a
    // second message, so 2 messages with 2 traces each give the 4 numbers expected.
    JovSetScrnTrcFlag(0, JOV_TRC_MSG);
    JovSetScrnTrcFlag(kAppB, JOV_TRC_MSG);
    ASSERT_EQ(PostTo(kAppB, 1, kEvData, "numbered"), JOV_POST_OK);
    DrainB();
    JovSetScrnTrcFlag(0, 0);
    JovSetScrnTrcFlag(kAppB, 0);
    const std::string text = Screen();
    ASSERT_GT(MsgDump2Buf(buf, sizeof(buf), &probe), 0);
    const int after = DumpSeq(buf);

    // The post and receive traces of both messages, each with a number of its own from the one
    // counter, between the two dumps made here.
    std::vector<int> seqs;
    for (size_t at = text.find("Message Seq="); at != std::string::npos;
         at = text.find("Message Seq=", at + 1)) {
        seqs.push_back(DumpSeq(text.substr(at)));
    }
    EXPECT_EQ(seqs.size(), 4u) << text;
    // Sorting puts equal numbers side by side, where adjacent_find can see them; the order in the
    // text is not checked.
    std::sort(seqs.begin(), seqs.end());
    EXPECT_EQ(std::adjacent_find(seqs.begin(), seqs.end()), seqs.end()) << text;
    for (int seq : seqs) {
        EXPECT_GT(seq, before);
        EXPECT_LT(seq, after);
    }
    EXPECT_NE(text.find("message recved app: appB = 11\nMessage Seq="), std::string::npos);
    EXPECT_NE(text.find(";   numbered\n\n\n"), std::string::npos) << text;
}

}  // namespace
