// Mailboxes of the OS layer: the pipe's sizing, message counts, blocking receives, and sends
// to a mailbox whose reader is gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "vopkit/osapi.h"

namespace {

// Runs a mailbox's two ends inside one process and checks what the receive, send and count calls
// return. SetUp opens a mailbox for ten 4-byte messages, Send writes one value to wr_, and the
// tests read it back or count it at rd_. Both ends are shared with TearDown, which takes a zero
// rd_ as a sign that the test has already closed the mailbox. A test that closes one end by
// descriptor therefore zeroes that member before it goes on.
class OsMailbox : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(OsApi_CreateMailbox("mb", 10, 4, &rd_, &wr_), 1); }
    void TearDown() override {
        if (rd_ != 0) {
            // The test that closes the write end arrives here with wr_ at 0, so the call must also
            // succeed with just the read end left.
            EXPECT_EQ(OsApi_CloseMailbox(rd_, wr_), 1);
        }
    }
    int Send(uint32_t value) {
        return OsApi_SndMsg(wr_, reinterpret_cast<const uint8_t*>(&value), sizeof(value));
    }

    OS_MAILBOX rd_ = 0;
    OS_MAILBOX wr_ = 0;
};

TEST_F(OsMailbox, EndsAreAboveTheStandardStreamsAndTheBufferHoldsTheDepth) {
    EXPECT_GE(rd_, 3);
    EXPECT_GE(wr_, 3);
    // Ten 4-byte messages at 28 bytes each: at least 280 bytes.
    EXPECT_GE(fcntl(static_cast<int>(wr_), F_GETPIPE_SZ), 280);
}

TEST_F(OsMailbox, WaitingMessagesAreCountedByTheMessageSize) {
    EXPECT_EQ(OsApi_MBAvailMsgs(rd_, 4), 0u);
    ASSERT_EQ(Send(1), 1);
    ASSERT_EQ(Send(2), 1);
    struct Row {
        uint32_t msgSize;
        uint32_t count;
    };
    // Eight bytes are waiting. Counts round down, so size 3 gives 8 / 3 = 2 and size 9 gives 0;
    // size 0 must answer 0 instead of dividing.
    constexpr Row kRows[] = {{4, 2}, {8, 1}, {3, 2}, {9, 0}, {0, 0}};
    for (const Row& row : kRows) {
        EXPECT_EQ(OsApi_MBAvailMsgs(rd_, row.msgSize), row.count) << "size " << row.msgSize;
    }
    EXPECT_EQ(OsApi_MBAvailMsgs(0, 4), 0u);
}

TEST_F(OsMailbox, MessagesArriveWholeAndInOrder) {
    ASSERT_EQ(Send(0x11223344), 1);
    ASSERT_EQ(Send(0x55667788), 1);
    for (uint32_t expected : {0x11223344u, 0x55667788u}) {
        uint32_t value = 0;
        uint32_t got = 0;
        ASSERT_EQ(OsApi_RcvMsg(rd_, 0, reinterpret_cast<uint8_t*>(&value), 4, &got), 1);
        EXPECT_EQ(got, 4u);
        EXPECT_EQ(value, expected);
    }
    EXPECT_EQ(OsApi_MBAvailMsgs(rd_, 4), 0u);
}

TEST_F(OsMailbox, ReceiveWaitsForTheSender) {
    // Atomic because the test reads it while the reader may be writing; value is plain and is read
    // after the join.
    std::atomic<bool> received{false};
    uint32_t value = 0;
    std::thread reader([&] {
        uint32_t got = 0;
        received = OsApi_RcvMsg(rd_, 0, reinterpret_cast<uint8_t*>(&value), 4, &got) == 1;
    });
    // Gives the reader time to reach the receive. A reader that is late also leaves the flag
    // false, so a slow machine cannot fail the next check.
    OsApi_TaskDelay(30);
    EXPECT_FALSE(received.load()) << "the receive does not wait";
    ASSERT_EQ(Send(42), 1);
    reader.join();
    EXPECT_TRUE(received.load());
    EXPECT_EQ(value, 42u);
}

TEST_F(OsMailbox, ReceiveFailsOnceTheWriteEndIsClosed) {
    close(static_cast<int>(wr_));
    // Zeroed so that TearDown does not close the same descriptor number a second time.
    wr_ = 0;
    uint8_t buf[4];
    // Starts at 99 to show that a failed receive sets the length to 0.
    uint32_t got = 99;
    EXPECT_EQ(OsApi_RcvMsg(rd_, 0, buf, sizeof(buf), &got), 0);
    EXPECT_EQ(got, 0u);
}

// With SIGPIPE at its default disposition a signal would end the test process.
TEST_F(OsMailbox, SendingToAClosedReadEndFailsWithoutASignal) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    struct sigaction before {};
    sigaction(SIGPIPE, &dfl, &before);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t mask;
    // A blocked SIGPIPE would stay pending unnoticed, so it is unblocked here; the sigpending
    // check below covers one that a send left behind.
    pthread_sigmask(SIG_UNBLOCK, &pipe, &mask);

    close(static_cast<int>(rd_));
    rd_ = 0;
    EXPECT_EQ(Send(1), 0);
    EXPECT_EQ(Send(2), 0);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
    sigset_t after;
    // Restores the saved mask and fetches the one in force after the sends, where SIGPIPE must
    // still be unblocked.
    pthread_sigmask(SIG_SETMASK, &mask, &after);
    EXPECT_EQ(sigismember(&after, SIGPIPE), 0);  // the caller's mask is as it was
    sigaction(SIGPIPE, &before, nullptr);
    close(static_cast<int>(wr_));
}

TEST(OsMailboxArgs, NullArgumentsAndNoEndFail) {
    OS_MAILBOX rd = 0;
    OS_MAILBOX wr = 0;
    EXPECT_EQ(OsApi_CreateMailbox("mb", 1, 4, nullptr, &wr), 0);
    EXPECT_EQ(OsApi_CreateMailbox("mb", 1, 4, &rd, nullptr), 0);
    const uint8_t data[4] = {};
    uint8_t buf[4];
    EXPECT_EQ(OsApi_SndMsg(0, data, sizeof(data)), 0);
    EXPECT_EQ(OsApi_RcvMsg(0, 0, buf, sizeof(buf), nullptr), 0);
    // A null name is accepted, unlike a null pointer for either end.
    ASSERT_EQ(OsApi_CreateMailbox(nullptr, 1, 4, &rd, &wr), 1);
    EXPECT_EQ(OsApi_SndMsg(wr, nullptr, 4), 0);
    EXPECT_EQ(OsApi_RcvMsg(rd, 0, nullptr, 4, nullptr), 0);
    EXPECT_EQ(OsApi_CloseMailbox(rd, wr), 1);
    EXPECT_EQ(OsApi_CloseMailbox(0, 0), 0);
}

}  // namespace
