// Synchronous sends: CInstance::send from a handler and JovSend from any task, with replies,
// oversized replies, time-outs, messages parked meanwhile, and replies or time-out expiries
// that arrive too late for their own send.
#include <atomic>
#include <string>

#include "app_fixtures.h"
#include "src/jovtimer.h"

namespace {

constexpr uint16_t kAppA = 20;
constexpr uint16_t kAppB = 21;
constexpr uint16_t kEvDoSend = 1000;  // A runs the test's action
constexpr uint16_t kEvEcho = 1001;    // B replies "re:" and the content
constexpr uint16_t kEvBig = 1002;     // B replies 20 bytes
constexpr uint16_t kEvZero = 1003;    // B attaches a reply of length 0 (refused)
constexpr uint16_t kEvBlock = 1004;   // B waits at the gate, then replies "late one"
constexpr uint16_t kEvHuge = 1005;    // B replies BigContent()
constexpr uint16_t kEvDone = 9999;    // recorded by A when the action has returned

// Two applications play sender and receiver. A test hands a lambda to RunInA, which posts
// kEvDoSend to A; A's hook runs the lambda on A's own task, and the sends inside it reach B, whose
// hook picks the reply by event number. The kEvDone record tells the test thread that the lambda
// has returned.
class SendTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_EQ(TimerSysStart(true), 1);  // the time-outs need the timer task
        gate_ = &MakeGate();
        a_ = &MakeApp<3>(kAppA, "appA");
        b_ = &MakeApp<3>(kAppB, "appB");
        // The alias names B's instance 1, the same instance the sends by id address, so both ways
        // can share one table of expected results.
        ASSERT_EQ(b_->InstanceAt(1)->SetAlias("svrB", 4), 0u);
        a_->SetHook([this](CTestInst& inst, CMessage* msg) {
            // The action runs inside the handler, so a send in it keeps A from handling its other
            // messages. kEvDone is recorded after the action returns, which gives the order tests
            // a mark for the handler's end.
            if (msg->event == kEvDoSend) {
                action_(inst);
                a_->Record({inst.GetInsID(), kEvDone, 0, 0, ""});
            }
        });
        b_->SetHook([this](CTestInst& inst, CMessage* msg) {
            // The content is taken by its length, not as a terminated string, and null content
            // becomes an empty string.
            const std::string content =
                msg->content != nullptr
                    ? std::string(reinterpret_cast<char*>(msg->content), msg->length)
                    : std::string();
            switch (msg->event) {
                case kEvEcho: {
                    const std::string reply = "re:" + content;
                    // For the content "ping" this attaches "re:ping", the 7 bytes the reply table
                    // expects.
                    inst.SetSyncAck(reply.data(), static_cast<uint16_t>(reply.size()));
                    break;
                }
                case kEvBig:
                    inst.SetSyncAck("bbbbbbbbbbbbbbbbbbbb", 20);
                    break;
                case kEvZero:
                    // The refusal code is kept for the test to check later, while the sender still
                    // gets JOV_SEND_OK with a length of 0.
                    zeroResult_ = inst.SetSyncAck("x", 0);
                    break;
                case kEvBlock:
                    // Holding B in its handler is what lets a send run into its time-out. The
                    // reply attached after the gate opens then belongs to a send that has already
                    // ended.
                    gate_->Wait();
                    inst.SetSyncAck("late one", 8);
                    break;
                case kEvHuge:
                    inst.SetSyncAck(BigContent().data(), kBigLen);
                    break;
                default:
                    break;
            }
        });
    }

    // Runs action inside a handler of A's instance 1 and waits until it has returned.
    void RunInA(std::function<void(CTestInst&)> action) {
        // The action must be stored before the post, because A's task may read it as soon as the
        // message arrives.
        action_ = std::move(action);
        // A run adds two records, kEvDoSend when the message arrives and kEvDone after the action,
        // so the wait below is for before + 2.
        const size_t before = a_->Received().size();
        ASSERT_EQ(PostTo(kAppA, 1, kEvDoSend), JOV_POST_OK);
        const auto deadline = std::chrono::steady_clock::now() + kAppWait;
        for (;;) {
            ASSERT_TRUE(a_->WaitCount(before + 2));
            for (const TRecv& r : a_->Received()) {
                if (r.wEvent == kEvDone) {
                    return;
                }
            }
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            JovTaskDelay(2);
        }
    }

    CTestApp<3>* a_ = nullptr;
    CTestApp<3>* b_ = nullptr;
    CGate* gate_ = nullptr;
    std::function<void(CTestInst&)> action_;
    // Written on B's task and read on the test's, hence atomic. The start value 99 differs from
    // the expected 1, so a hook that did not run is noticed.
    std::atomic<uint32_t> zeroResult_{99};
};

// One row serves both the instance send and the global send. replySize is the room offered and
// replyLen the length reported back; they differ when the reply is too large. The size of reply
// also sets how many bytes of the buffer are compared.
struct TReplyCase {
    const char* what;
    bool byAlias;
    uint16_t event;
    uint16_t replySize;
    uint32_t result;
    uint16_t replyLen;
    std::string reply;
};

// The content is "ping" in each row, so an echo is 7 bytes and fits a buffer of exactly 7. The
// 20-byte reply does not fit into 10: the result is JOV_SEND_TOO_LARGE, but the length still
// reports 20, the room that would have been needed.
const TReplyCase kReplyCases[] = {
    {"echo by id", false, kEvEcho, 32, JOV_SEND_OK, 7, "re:ping"},
    {"echo by alias", true, kEvEcho, 32, JOV_SEND_OK, 7, "re:ping"},
    {"buffer just large enough", false, kEvEcho, 7, JOV_SEND_OK, 7, "re:ping"},
    {"reply larger than the buffer", false, kEvBig, 10, JOV_SEND_TOO_LARGE, 20, ""},
    {"reply larger than the buffer, by alias", true, kEvBig, 10, JOV_SEND_TOO_LARGE, 20, ""},
    {"no reply attached", false, kEvZero, 32, JOV_SEND_OK, 0, ""},
};

TEST_F(SendTest, InstanceSendTakesTheReply) {
    for (const TReplyCase& c : kReplyCases) {
        SCOPED_TRACE(c.what);
        uint32_t result = 77;
        // No row expects 999, so a send that leaves the length unwritten is noticed, also in the
        // row that expects 0.
        uint16_t len = 999;
        char buf[32] = {};
        RunInA([&](CTestInst& inst) {
            result = c.byAlias ? inst.send("svrB", 4, kAppB, c.event, "ping", 4, 0, buf,
                                           c.replySize, &len, 2000)
                               : inst.send(MAKEIID(kAppB, 1), c.event, "ping", 4, 0, buf,
                                           c.replySize, &len, 2000);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(len, c.replyLen);
        EXPECT_EQ(std::string(buf, c.reply.size()), c.reply);
    }
    // The kEvZero row has run by now, so this is the code B got for attaching a reply of length 0.
    EXPECT_EQ(zeroResult_.load(), 1u);
}

TEST_F(SendTest, InstanceSendTimesOutAndParkedMessagesFollowInOrder) {
    uint32_t result = 77;
    uint32_t elapsed = 0;
    RunInA([&](CTestInst& inst) {
        // Messages posted while the send waits are parked.
        for (uint16_t ev = 101; ev <= 103; ++ev) {
            // These go to another instance of the same application and are posted from its own
            // handler, so they are already queued when the send starts to wait for its reply.
            PostTo(kAppA, 2, ev, "m" + std::to_string(ev));
        }
        const uint32_t start = JovTickGet();
        char buf[16];
        uint16_t len = 0;
        result = inst.send(MAKEIID(kAppB, 1), kEvBlock, "x", 1, 0, buf, sizeof(buf), &len, 500);
        elapsed = JovTickGet() - start;
    });
    EXPECT_EQ(result, JOV_SEND_TIMEOUT);
    // The bounds are loose around the 500 asked for: the lower one allows for coarse ticks, the
    // upper one for a busy machine.
    EXPECT_GE(elapsed, 400u);
    EXPECT_LT(elapsed, 5000u);
    // Five records are due: kEvDoSend, kEvDone and the three posted messages.
    ASSERT_TRUE(a_->WaitCount(5));
    std::vector<uint16_t> order;
    for (const TRecv& r : a_->Received()) {
        order.push_back(r.wEvent);
    }
    // kEvDone ahead of 101 shows that the parked messages were held until the sending handler had
    // returned, and 101 to 103 shows that parking kept their order.
    EXPECT_EQ(order, (std::vector<uint16_t>{kEvDoSend, kEvDone, 101, 102, 103}));
    EXPECT_EQ(a_->GetBakMsgNum(), 0u);
}

TEST_F(SendTest, LateReplyIsNotTakenByTheNextInstanceSend) {
    uint32_t first = 77;
    uint32_t second = 77;
    std::string reply;
    RunInA([&](CTestInst& inst) {
        char buf[16] = {};
        uint16_t len = 0;
        first = inst.send(MAKEIID(kAppB, 1), kEvBlock, "one", 3, 0, buf, sizeof(buf), &len, 300);
        gate_->Open();  // B now answers the first send, too late
        // The first request's answer can arrive while this send is waiting. Taking it would give
        // "late one" instead of "re:two", so the text tells which reply was accepted.
        second = inst.send(MAKEIID(kAppB, 2), kEvEcho, "two", 3, 0, buf, sizeof(buf), &len, 3000);
        reply.assign(buf, len);
    });
    EXPECT_EQ(first, JOV_SEND_TIMEOUT);
    EXPECT_EQ(second, JOV_SEND_OK);
    EXPECT_EQ(reply, "re:two");
}

TEST_F(SendTest, StaleTimeoutExpiryDoesNotEndALaterSend) {
    uint32_t result = 77;
    RunInA([&](CTestInst& inst) {
        // An expiry of the send timer that belongs to no send waits in the mailbox.
        ASSERT_EQ(inst.SetTimer(10000, 0, 0xDEAD), 0u);
        const uint32_t start = JovTickGet();
        // The count must reach 2, one for kEvDoSend and one for the expiry, so that the expiry is
        // already there when the send begins. The wait gives up after 5000 ticks.
        while (a_->GetMsgIncomeNum() < 2 && JovTickGet() - start < 5000) {
            JovTaskDelay(5);
        }
        char buf[16];
        uint16_t len = 0;
        result = inst.send(MAKEIID(kAppB, 1), kEvEcho, "x", 1, 0, buf, sizeof(buf), &len, 3000);
    });
    EXPECT_EQ(result, JOV_SEND_OK);
}

// The application ends inside the handler that sends: the message that handler was given and
// the messages parked meanwhile go back to their pool with it.
TEST_F(SendTest, QuitDuringSendEndsTheApplication) {
    const uint32_t before = BigBlocksHeld();
    std::atomic<bool> sending{false};
    // Set directly instead of through RunInA, which would wait for a kEvDone that does not come
    // when the task ends inside the send.
    action_ = [&](CTestInst& inst) {
        sending = true;
        char buf[16];
        uint16_t len = 0;
        // With a time-out of 0 and B held at the gate, the send is expected to last until the quit
        // ends the task; reaching the next line is a failure.
        inst.send(MAKEIID(kAppB, 1), kEvBlock, "x", 1, 0, buf, sizeof(buf), &len, 0);
        ADD_FAILURE() << "the send returned";
    };
    // The big content makes this message count in BigBlocksHeld, so a block lost with the
    // interrupted handler would show at the end.
    ASSERT_EQ(PostTo(kAppA, 1, kEvDoSend, BigContent()), JOV_POST_OK);
    // Waits until A's task is inside the handler, so the next two messages arrive while it is busy
    // there.
    while (!sending) {
        JovTaskDelay(1);
    }
    ASSERT_EQ(PostTo(kAppA, 3, kEvEcho, BigContent()), JOV_POST_OK);  // parked
    ASSERT_EQ(PostTo(kAppA, 0, JOV_QUIT), JOV_POST_OK);
    // The task's end must come before the checks, and before the locals that the action refers to
    // go out of scope.
    ASSERT_EQ(JovTaskWait(TaskOf(*a_), 10000), 1);
    EXPECT_EQ(JovCtx().FindApp(kAppA), nullptr);
    EXPECT_EQ(a_->Exits(), 4);
    EXPECT_TRUE(BigBlocksBackTo(before)) << BigBlocksHeld() - before << " still held";
}

// A reply goes back to its pool once its sender has it, whether it fits the buffer or not.
TEST_F(SendTest, RepliesGiveTheirBlocksBack) {
    const uint32_t before = BigBlocksHeld();
    std::string buf(kBigLen, '\0');
    // The first pass offers room for the whole reply, the second only 10 bytes. Each pass sends
    // once from a handler and once from the test's thread, so four big replies must find their way
    // back to the pool.
    for (const uint16_t size : {kBigLen, uint16_t{10}}) {
        SCOPED_TRACE(size);
        const uint32_t expected = size == kBigLen ? JOV_SEND_OK : JOV_SEND_TOO_LARGE;
        uint16_t len = 0;
        uint32_t result = 77;
        RunInA([&](CTestInst& inst) {
            result = inst.send(MAKEIID(kAppB, 1), kEvHuge, "x", 1, 0, buf.data(), size, &len, 2000);
        });
        EXPECT_EQ(result, expected);
        EXPECT_EQ(len, kBigLen);
        EXPECT_EQ(
            JovSend(MAKEIID(kAppB, 1), kEvHuge, "x", 1, 0, 0, 0, buf.data(), size, &len, 2000),
            expected);
        // The full length is reported in both passes, although the second one copies no complete
        // reply.
        EXPECT_EQ(len, kBigLen);
    }
    // The first pass filled the buffer; the replies refused in the second must leave that content
    // whole.
    EXPECT_EQ(buf, BigContent());
    EXPECT_TRUE(BigBlocksBackTo(before)) << BigBlocksHeld() - before << " still held";
}

TEST_F(SendTest, GlobalSendTakesTheReply) {
    for (const TReplyCase& c : kReplyCases) {
        SCOPED_TRACE(c.what);
        char buf[32] = {};
        uint16_t len = 999;
        // These sends run on the test's own thread, which is no application's handler, so no
        // RunInA is needed.
        const uint32_t result = c.byAlias ? JovSendByAlias("svrB", 4, kAppB, c.event, "ping", 4, 0,
                                                           0, 0, buf, c.replySize, &len, 2000)
                                          : JovSend(MAKEIID(kAppB, 1), c.event, "ping", 4, 0, 0, 0,
                                                    buf, c.replySize, &len, 2000);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(len, c.replyLen);
        EXPECT_EQ(std::string(buf, c.reply.size()), c.reply);
    }
    uint16_t len = 0;
    // No application has the id 55. The send must report an error at once and not a time-out.
    EXPECT_EQ(JovSend(MAKEIID(55, 1), kEvEcho, "x", 1, 0, 0, 0, nullptr, 0, &len, 500),
              JOV_SEND_ERROR);
    // The target exists here, so this refusal comes from the arguments and not from the address.
    EXPECT_EQ(JovSend(MAKEIID(kAppB, 1), kEvEcho, "x", 1, 3, 0, 0, nullptr, 0, &len, 500),
              JOV_SEND_ERROR);
}

TEST_F(SendTest, LateReplyIsNotTakenByTheNextGlobalSend) {
    char buf[16] = {};
    uint16_t len = 0;
    const uint32_t start = JovTickGet();
    EXPECT_EQ(JovSend(MAKEIID(kAppB, 1), kEvBlock, "one", 3, 0, 0, 0, buf, sizeof(buf), &len, 300),
              JOV_SEND_TIMEOUT);
    // Shows that the send really waited; 250 leaves slack below the 300 asked for.
    EXPECT_GE(JovTickGet() - start, 250u);
    gate_->Open();
    // The caller is the same thread as before, so the late answer to "one" must not be handed to
    // it as the answer to "two".
    EXPECT_EQ(JovSend(MAKEIID(kAppB, 2), kEvEcho, "two", 3, 0, 0, 0, buf, sizeof(buf), &len, 3000),
              JOV_SEND_OK);
    EXPECT_EQ(std::string(buf, len), "re:two");
}

}  // namespace
