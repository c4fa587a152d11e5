// The descriptor owner: what it closes, and when it does not.
#include "compat/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

namespace {

bool IsOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

int NewFd() {
    int ends[2] = {-1, -1};
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    close(ends[1]);
    return ends[0];
}

TEST(UniqueFd, ClosesWhatItOwnsExactlyOnce) {
    const int a = NewFd();
    {
        compat::UniqueFd owner(a);
        EXPECT_EQ(owner.Get(), a);
        EXPECT_TRUE(owner);
    }
    EXPECT_FALSE(IsOpen(a));

    // A move hands the descriptor over: the source closes nothing.
    const int b = NewFd();
    compat::UniqueFd target;
    {
        compat::UniqueFd source(b);
        target = std::move(source);
        EXPECT_FALSE(source.Valid());
    }
    EXPECT_TRUE(IsOpen(b));
    // Moving onto itself keeps it.
    compat::UniqueFd& same = target;
    target = std::move(same);
    EXPECT_EQ(target.Get(), b);

    // Reset closes the old one and takes the new one; resetting to the same keeps it open.
    const int c = NewFd();
    target.Reset(c);
    EXPECT_FALSE(IsOpen(b));
    target.Reset(c);
    EXPECT_TRUE(IsOpen(c));

    // Release gives it up unclosed.
    const int released = target.Release();
    EXPECT_EQ(released, c);
    EXPECT_EQ(target.Get(), -1);
    EXPECT_TRUE(IsOpen(c));
    close(c);

    // Every negative value is "none".
    EXPECT_EQ(compat::UniqueFd(-7).Get(), -1);
}

}  // namespace
