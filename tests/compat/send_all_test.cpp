// Writing whole buffers: slow readers, readers that never read, stops, gone peers and bad
// descriptors, on sockets and pipes.
#include "compat/send_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "compat/unique_fd.h"

namespace {

using compat::SendLimits;
using compat::SendResult;
using compat::UniqueFd;

struct Ends {
    UniqueFd writer;
    UniqueFd reader;
};

// A stream socket pair with small buffers; the writing end non-blocking when asked.
Ends SocketPair(bool nonBlocking) {
    int fds[2] = {-1, -1};
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    const int small = 4096;
    setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    if (nonBlocking) {
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
    }
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// A pipe whose writing end is non-blocking.
Ends Pipe() {
    int fds[2] = {-1, -1};
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    return {UniqueFd(fds[1]), UniqueFd(fds[0])};
}

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = static_cast<uint8_t>((i * 131 + i / 251) & 0xFF);
    }
    return v;
}

// Everything the reader holds until its writer is closed.
std::vector<uint8_t> ReadToEnd(int fd) {
    std::vector<uint8_t> out;
    uint8_t chunk[1024];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof(chunk));
        if (n <= 0) {
            return out;
        }
        out.insert(out.end(), chunk, chunk + n);
    }
}

struct Kind {
    const char* name;
    std::function<Ends()> make;
    std::function<SendResult(int, const void*, size_t, const SendLimits&)> write;
};

const Kind kKinds[] = {
    {"socket", [] { return SocketPair(true); }, compat::SendAll},
    {"pipe", [] { return Pipe(); }, compat::WriteAll},
};

TEST(SendAll, ASlowReaderGetsEveryByteInOrder) {
    struct Limit {
        const char* name;
        SendLimits limits;
    } const limits[] = {
        // Plenty of time for a loaded machine: the reader always takes bytes again.
        {"a stall limit", {.stallMs = 60000}},
        // A message once begun is never cut short by the limit of its first byte.
        {"a first-byte limit", {.firstByteMs = 0}},
    };
    for (const Kind& k : kKinds) {
        for (const Limit& l : limits) {
            SCOPED_TRACE(std::string(k.name) + ", " + l.name);
            Ends e = k.make();
            const std::vector<uint8_t> data = Pattern(1 << 20);
            std::vector<uint8_t> received;
            std::thread reader([&] { received = ReadToEnd(e.reader.Get()); });
            const SendResult r = k.write(e.writer.Get(), data.data(), data.size(), l.limits);
            e.writer.Reset();
            reader.join();
            EXPECT_TRUE(r.Complete()) << r.error;
            EXPECT_EQ(r.sent, data.size());
            EXPECT_TRUE(received == data) << received.size() << " bytes";
        }
    }
}

TEST(SendAll, AReaderThatNeverReadsEndsTheWriteAtItsLimit) {
    struct Limit {
        const char* name;
        SendLimits limits;
    } const limits[] = {
        {"no wait", {.stallMs = 0}},
        {"no total time", {.totalMs = 0}},
        {"a short stall", {.stallMs = 20}},
        {"a short total", {.totalMs = 20}},
    };
    for (const Kind& k : kKinds) {
        for (const Limit& l : limits) {
            SCOPED_TRACE(std::string(k.name) + ", " + l.name);
            Ends e = k.make();
            const std::vector<uint8_t> data = Pattern(4 << 20);
            const SendResult r = k.write(e.writer.Get(), data.data(), data.size(), l.limits);
            EXPECT_EQ(r.error, EAGAIN);
            ASSERT_GT(r.sent, 0u);
            ASSERT_LT(r.sent, data.size());
            // What went out is the start of the data, each byte once.
            e.writer.Reset();
            const std::vector<uint8_t> received = ReadToEnd(e.reader.Get());
            EXPECT_EQ(received.size(), r.sent);
            EXPECT_TRUE(std::equal(received.begin(), received.end(), data.begin()));
        }
    }
}

TEST(SendAll, AFirstByteLimitEndsAWriteThatCannotBegin) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        Ends e = k.make();
        const std::vector<uint8_t> filler = Pattern(4 << 20);
        k.write(e.writer.Get(), filler.data(), filler.size(), SendLimits{.stallMs = 0});
        const uint8_t byte = 1;
        const SendResult r = k.write(e.writer.Get(), &byte, 1, SendLimits{.firstByteMs = 20});
        EXPECT_EQ(r.error, EAGAIN);
        EXPECT_EQ(r.sent, 0u);
    }
}

TEST(SendAll, AStopEventEndsTheWait) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        Ends e = k.make();
        UniqueFd stop(eventfd(1, EFD_CLOEXEC));
        const std::vector<uint8_t> data = Pattern(4 << 20);
        const SendResult r =
            k.write(e.writer.Get(), data.data(), data.size(), SendLimits{.stopFd = stop.Get()});
        EXPECT_EQ(r.error, ECANCELED);
        EXPECT_LT(r.sent, data.size());
    }
}

TEST(SendAll, ABlockingSocketWaitsWithinTheLimitsWhenAskedNotToBlock) {
    Ends e = SocketPair(false);
    const std::vector<uint8_t> data = Pattern(4 << 20);
    const SendResult r = compat::SendAll(e.writer.Get(), data.data(), data.size(),
                                         SendLimits{.stallMs = 0, .dontWait = true});
    EXPECT_EQ(r.error, EAGAIN);
    EXPECT_LT(r.sent, data.size());
}

TEST(SendAll, FailuresReportTheirErrorWithoutASignal) {
    // The peer has gone: EPIPE, and the process lives on (SIGPIPE would end it).
    Ends gone = SocketPair(false);
    gone.reader.Reset();
    const uint8_t byte = 1;
    const SendResult r = compat::SendAll(gone.writer.Get(), &byte, 1);
    EXPECT_EQ(r.error, EPIPE);
    EXPECT_EQ(r.sent, 0u);

    EXPECT_EQ(compat::SendAll(-1, &byte, 1).error, EBADF);
    EXPECT_EQ(compat::WriteAll(-1, &byte, 1).error, EBADF);
    // A file is no socket.
    Ends pipe = Pipe();
    EXPECT_EQ(compat::SendAll(pipe.writer.Get(), &byte, 1).error, ENOTSOCK);
    // Nothing to write is done at once.
    EXPECT_TRUE(compat::SendAll(-1, &byte, 0).Complete());
}

}  // namespace
