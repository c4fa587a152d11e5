#pragma once
// The owner of one POSIX descriptor: it closes the descriptor when it goes, moves but never
// copies, and gives the descriptor up on request.
#include <unistd.h>

#include <utility>

namespace compat {

class UniqueFd {
public:
    UniqueFd() noexcept = default;
    // Takes fd; any negative value means none.
    explicit UniqueFd(int fd) noexcept : m_fd(fd < 0 ? -1 : fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    // The descriptor, -1 when none is held.
    int Get() const noexcept { return m_fd; }
    bool Valid() const noexcept { return m_fd >= 0; }
    explicit operator bool() const noexcept { return Valid(); }

    // Gives the descriptor up without closing it; -1 when none was held.
    [[nodiscard]] int Release() noexcept { return std::exchange(m_fd, -1); }

    // Closes the descriptor held (unless it is fd itself) and takes fd. Linux releases a
    // descriptor even when close reports EINTR, so the close is never repeated.
    void Reset(int fd = -1) noexcept {
        const int old = std::exchange(m_fd, fd < 0 ? -1 : fd);
        if (old >= 0 && old != m_fd) {
            ::close(old);
        }
    }

private:
    int m_fd = -1;
};

}  // namespace compat
