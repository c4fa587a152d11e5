// Writes under SigpipeGuard fail with EPIPE and raise no SIGPIPE, with the signal at its default
// disposition (which would end the test process): a pipe whose reader is gone and sendfile to a
// socket that can no longer send.
#include "compat/sigpipe.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>

namespace {

// Puts SIGPIPE at its default action and unblocks it for each test, then restores both, so neither
// the test runner's settings nor an earlier test can hide a stray signal.
class SigpipeGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigaction(SIGPIPE, &dfl, &m_before);
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        pthread_sigmask(SIG_UNBLOCK, &m_pipe, &m_mask);
    }
    void TearDown() override {
        pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
        sigaction(SIGPIPE, &m_before, nullptr);
    }

    bool Pending() const {
        sigset_t pending;
        sigpending(&pending);
        return sigismember(&pending, SIGPIPE) == 1;
    }
    bool Blocked() const {
        sigset_t now;
        // With a null set the call changes nothing and just reads the thread's mask.
        pthread_sigmask(SIG_BLOCK, nullptr, &now);
        return sigismember(&now, SIGPIPE) == 1;
    }

    struct sigaction m_before {};
    sigset_t m_pipe;
    sigset_t m_mask;
};

TEST_F(SigpipeGuardTest, WritesToAClosedPeerFailWithEpipeAndNoSignal) {
    FILE* source = tmpfile();
    ASSERT_NE(source, nullptr);
    ASSERT_GE(fputs("package", source), 0);
    // sendfile reads the descriptor, not the stdio buffer, so the seven bytes must reach the file
    // first.
    fflush(source);
    const struct {
        const char* name;
        std::function<void(int* fd)> open;  // a descriptor whose peer can take nothing
        std::function<ssize_t(int fd)> write;
    } cases[] = {
        {"pipe without reader",
         [](int* fd) {
             int ends[2];
             ASSERT_EQ(pipe(ends), 0);
             close(ends[0]);
             *fd = ends[1];
         },
         [](int fd) { return write(fd, "x", 1); }},
        {"sendfile to a socket shut for sending",
         [](int* fd) {
             int ends[2];
             ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
             close(ends[1]);
             shutdown(ends[0], SHUT_WR);
             *fd = ends[0];
         },
         [source](int fd) {
             // The explicit offset makes sendfile start at byte 0, although writing has left the
             // file position at the end.
             off_t offset = 0;
             return sendfile(fd, fileno(source), &offset, 7);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int fd = -1;
        c.open(&fd);
        // A failed ASSERT in the lambda leaves only the lambda, so fd would still be -1 here.
        ASSERT_GE(fd, 0);
        {
            // The guard has its own scope because the checks after it need its destructor to have
            // run: a SIGPIPE still pending when the mask is restored would end the process.
            const compat::SigpipeGuard guard;
            EXPECT_TRUE(Blocked());
            errno = 0;
            EXPECT_EQ(c.write(fd), -1);
            EXPECT_EQ(errno, EPIPE);
        }
        EXPECT_FALSE(Pending());
        EXPECT_FALSE(Blocked());
        close(fd);
    }
    fclose(source);
}

TEST_F(SigpipeGuardTest, AThreadThatBlocksTheSignalKeepsItsMaskAndItsSignal) {
    pthread_sigmask(SIG_BLOCK, &m_pipe, nullptr);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    {
        const compat::SigpipeGuard guard;
        EXPECT_EQ(write(ends[1], "x", 1), -1);
    }
    EXPECT_TRUE(Blocked());
    EXPECT_TRUE(Pending());  // the thread's own business, as without the guard
    const timespec now{0, 0};
    // Takes the pending signal off the thread. Left there, it could be delivered when TearDown
    // restores the mask, with the default action still in place.
    EXPECT_EQ(sigtimedwait(&m_pipe, nullptr, &now), SIGPIPE);
    close(ends[1]);
}

}  // namespace
