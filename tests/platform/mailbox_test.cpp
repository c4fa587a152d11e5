/*
 * Checks mailboxes, pipes with a read end and a write end that here carry messages of one pointer
 * each. One fixture opens both ends and covers counting, order, timeouts, a full pipe, the end of
 * the writers and several senders at once. A second fixture closes the read end first and counts
 * SIGPIPE with its own handler, so a send must fail there without the handler running. Tests join
 * their threads or wait for their task before the fixture closes the ends they use.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include "compat/clock.h"
#include "jov/jovos.h"

namespace {

constexpr uint32_t kPtr = sizeof(void*);

class Mailbox : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(JovCreateMailbox("test", 64, kPtr, &rd_, &wr_)); }
    // A test that closes an end early sets its id to 0, which leaves that end out here.
    void TearDown() override { JovCloseMailbox(rd_, wr_); }

    bool Send(uintptr_t v, uint32_t timeout = JOV_WAIT_FOREVER) {
        return JovSndMsg(wr_, reinterpret_cast<const uint8_t*>(&v), kPtr, timeout) == 1;
    }
    bool Receive(uintptr_t* v, uint32_t timeout = JOV_WAIT_FOREVER) {
        uint32_t got = 0;
        BOOL ok = JovRcvMsg(rd_, timeout, reinterpret_cast<uint8_t*>(v), kPtr, &got);
        // Success needs a whole message: a call that returns 1 with fewer than kPtr bytes counts
        // as a failure.
        return ok == 1 && got == kPtr;
    }
    // Fills the pipe until a send without waiting fails; returns how many went in.
    uint32_t Fill() {
        uint32_t n = 0;
        // Each value is the count so far, so n messages hold 0 to n - 1 in order and the refused
        // one, n, is not among them.
        while (Send(n, 0)) {
            ++n;
        }
        return n;
    }

    MAILBOXID rd_ = 0;
    MAILBOXID wr_ = 0;
};

TEST_F(Mailbox, EndsAreNeverStandardStreams) {
    EXPECT_GE(rd_, 3);
    EXPECT_GE(wr_, 3);
}

TEST_F(Mailbox, CountsWaitingMessagesByMessageSize) {
    EXPECT_EQ(JovMBAvailMsgs(rd_, kPtr), 0u);
    for (uintptr_t i = 1; i <= 7; ++i) {
        ASSERT_TRUE(Send(i));
    }
    // The count is in messages, not bytes: with 8-byte pointers, 56 waiting bytes give 7.
    EXPECT_EQ(JovMBAvailMsgs(rd_, kPtr), 7u);
    for (uintptr_t i = 1; i <= 7; ++i) {
        uintptr_t v = 0;
        ASSERT_TRUE(Receive(&v));
        EXPECT_EQ(v, i) << "messages come out in the order they went in";
    }
    EXPECT_EQ(JovMBAvailMsgs(rd_, kPtr), 0u);
}

TEST_F(Mailbox, ReceiveGivesUpAtItsTimeout) {
    uintptr_t v = 0;
    const uint64_t start = compat::RealMonotonicMs();
    EXPECT_FALSE(Receive(&v, 100));
    const uint64_t spent = compat::RealMonotonicMs() - start;
    // The lower bound lets the wait end up to 10 ms early by this clock; the upper one only tells
    // a timeout from a hang on a slow machine.
    EXPECT_GE(spent, 90u);
    EXPECT_LT(spent, 5000u);
}

TEST_F(Mailbox, ReceiveWithoutLimitWaitsForTheSender) {
    std::thread sender([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Send(0xABCD);
    });
    uintptr_t v = 0;
    EXPECT_TRUE(Receive(&v));
    EXPECT_EQ(v, 0xABCDu);
    sender.join();
}

TEST_F(Mailbox, FullPipeDoesNotHoldTheSenderPastItsTimeout) {
    const uint32_t depth = Fill();
    EXPECT_GE(depth, 64u) << "the pipe holds at least the depth asked for";
    const uint64_t start = compat::RealMonotonicMs();
    EXPECT_FALSE(Send(1, 100));
    const uint64_t spent = compat::RealMonotonicMs() - start;
    EXPECT_GE(spent, 90u);
    EXPECT_LT(spent, 5000u);
    EXPECT_EQ(JovMBAvailMsgs(rd_, kPtr), depth) << "a refused send leaves nothing behind";
}

// The pipe frees room a page at a time, so the reader drains it; the blocked message must
// arrive whole and after everything that was queued before it.
TEST_F(Mailbox, BlockedSenderGoesOnWhenTheReaderDrains) {
    const uint32_t depth = Fill();
    std::atomic<bool> sent{false};
    // This send has no time limit, so it can finish only once the reader has made room.
    std::thread sender([&] { sent = Send(0xFEED); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(sent.load());
    // Fill queued 0 to depth - 1, so the index is the value expected. The 5000 ms limit turns a
    // lost message into a failure instead of a hang.
    for (uintptr_t i = 0; i < depth; ++i) {
        uintptr_t v = 0;
        ASSERT_TRUE(Receive(&v, 5000));
        ASSERT_EQ(v, i);
    }
    uintptr_t last = 0;
    ASSERT_TRUE(Receive(&last, 5000));
    EXPECT_EQ(last, 0xFEEDu);
    sender.join();
    EXPECT_TRUE(sent.load());
}

TEST_F(Mailbox, ReceiveFailsOnceEveryWriterIsGone) {
    JovCloseMailbox(0, wr_);
    wr_ = 0;
    uintptr_t v = 0;
    // The wait has no limit, so it ends only because the last writer is gone.
    EXPECT_FALSE(Receive(&v));
}

TEST_F(Mailbox, ManySendersOneReaderLoseNothingAndKeepEachSendersOrder) {
    constexpr int kSenders = 4;
    constexpr uintptr_t kEach = 20000;
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([this, s] {
            for (uintptr_t i = 0; i < kEach; ++i) {
                // The sender's number goes in the upper 32 bits and its own count in the lower:
                // message 5 of sender 2 is 0x200000005. This needs a 64-bit uintptr_t.
                ASSERT_TRUE(Send((static_cast<uintptr_t>(s) << 32) | i));
            }
        });
    }
    std::vector<uintptr_t> next(kSenders, 0);
    for (uintptr_t n = 0; n < kSenders * kEach; ++n) {
        uintptr_t v = 0;
        ASSERT_TRUE(Receive(&v, 10000));
        const auto s = static_cast<size_t>(v >> 32);
        ASSERT_LT(s, next.size());
        // Senders may interleave freely, but the counts of one sender must come without gap or
        // repeat; next[s] is the one due.
        ASSERT_EQ(v & 0xFFFFFFFFu, next[s]);
        ++next[s];
    }
    for (auto& th : senders) {
        th.join();
    }
}

// A send to a mailbox whose reader is gone fails, and no SIGPIPE reaches the process: not on a
// caller's thread (whose signal mask stays as it was, a SIGPIPE it had pending included) and
// not on the library's own tasks.
class MailboxWithoutReader : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(JovCreateMailbox("gone", 4, kPtr, &rd_, &wr_), 1);
        JovCloseMailbox(rd_, 0);
        struct sigaction count {};
        // The lambda captures nothing, so it converts to a plain function pointer and can reach
        // only static state, hence the static atomic counter.
        count.sa_handler = [](int) { ++s_delivered; };
        sigemptyset(&count.sa_mask);
        ASSERT_EQ(sigaction(SIGPIPE, &count, &saved_), 0);
        s_delivered = 0;
    }
    void TearDown() override {
        JovCloseMailbox(0, wr_);
        sigaction(SIGPIPE, &saved_, nullptr);
    }
    static BOOL SendTo(MAILBOXID wr) {
        const uintptr_t v = 1;
        return JovSndMsg(wr, reinterpret_cast<const uint8_t*>(&v), kPtr, 0);
    }
    BOOL Send() const { return SendTo(wr_); }
    static bool SigPipePending() {
        // sigpending reports signals pending for the calling thread and for the whole process, so
        // this must run on the thread that sent.
        sigset_t pending;
        sigpending(&pending);
        return sigismember(&pending, SIGPIPE) == 1;
    }
    static bool SigPipeBlocked() {
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        return sigismember(&mask, SIGPIPE) == 1;
    }

    static inline std::atomic<int> s_delivered{0};
    MAILBOXID rd_ = 0;
    MAILBOXID wr_ = 0;
    struct sigaction saved_ {};
};

TEST_F(MailboxWithoutReader, CallersThread) {
    EXPECT_EQ(Send(), 0);
    EXPECT_EQ(s_delivered.load(), 0);
    EXPECT_FALSE(SigPipeBlocked());
    EXPECT_FALSE(SigPipePending());
}

TEST_F(MailboxWithoutReader, CallersThreadWithItsOwnSigPipeWaiting) {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &pipe, nullptr), 0);
    // Blocked first and then raised at this thread, the signal stays pending instead of running
    // the handler.
    ASSERT_EQ(pthread_kill(pthread_self(), SIGPIPE), 0);
    EXPECT_EQ(Send(), 0);
    EXPECT_TRUE(SigPipeBlocked());
    EXPECT_TRUE(SigPipePending()) << "the caller's own signal stays";
    const timespec zero{};
    // A zero timeout takes the pending signal without waiting. It must be taken before the
    // unblocking below, or the handler would run and s_delivered would become 1.
    EXPECT_EQ(sigtimedwait(&pipe, nullptr, &zero), SIGPIPE);
    EXPECT_FALSE(SigPipePending()) << "and was the only one";
    ASSERT_EQ(pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr), 0);
    EXPECT_EQ(s_delivered.load(), 0);
}

TEST_F(MailboxWithoutReader, LibraryTask) {
    // sent and pending start at the values the test rejects, so a task that never ran its body
    // cannot pass.
    struct TRun {
        MAILBOXID wr;
        BOOL sent;
        bool pending;
    } run{wr_, 1, true};
    TASKHANDLE task = JovTaskCreate(
        [](void* arg) -> void* {
            auto* r = static_cast<TRun*>(arg);
            r->sent = SendTo(r->wr);
            r->pending = SigPipePending();
            return nullptr;
        },
        "nopipe", 120, 0, &run, 0, nullptr);
    ASSERT_NE(task, nullptr);
    // run lives on this stack, so the task must have finished before the test reads it or returns.
    ASSERT_EQ(JovTaskWait(task, JOV_WAIT_FOREVER), 1);
    JovTaskHandleClose(task);
    EXPECT_EQ(run.sent, 0);
    EXPECT_FALSE(run.pending);
    EXPECT_EQ(s_delivered.load(), 0);
}

TEST(MailboxArgs, NullArgumentsFail) {
    MAILBOXID rd = 0;
    MAILBOXID wr = 0;
    EXPECT_EQ(JovCreateMailbox("x", 4, kPtr, nullptr, &wr), 0);
    EXPECT_EQ(JovCreateMailbox("x", 4, kPtr, &rd, nullptr), 0);
    // A valid pair, so that the calls below have just one bad argument each.
    ASSERT_EQ(JovCreateMailbox("x", 4, kPtr, &rd, &wr), 1);
    uint8_t buf[kPtr] = {};
    uint32_t got = 7;
    EXPECT_EQ(JovSndMsg(0, buf, kPtr, 0), 0);
    EXPECT_EQ(JovSndMsg(wr, nullptr, kPtr, 0), 0);
    EXPECT_EQ(JovRcvMsg(0, 0, buf, kPtr, &got), 0);
    EXPECT_EQ(JovRcvMsg(rd, 0, nullptr, kPtr, &got), 0);
    EXPECT_EQ(JovMBAvailMsgs(0, kPtr), 0u);
    EXPECT_EQ(JovMBAvailMsgs(rd, 0), 0u);
    JovCloseMailbox(rd, wr);
}

}  // namespace
