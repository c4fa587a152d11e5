/*
 * Runs telnet against a loopback port on the slave side of a pseudo-terminal, while the test holds
 * the master side as keyboard and screen. Everything read is kept in one growing transcript, and a
 * mark in it separates output already matched from output still to be searched.
 */
#pragma once
// The real telnet client in a pseudo-terminal, typed at key by key, for end-to-end shell tests.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "compat/unique_fd.h"

namespace testsupport {

class TelnetPty {
public:
    explicit TelnetPty(uint16_t port) {
        // Built before the fork, so the child only has to exec.
        const std::string portText = std::to_string(port);
        int master = -1;
        m_pid = forkpty(&master, nullptr, nullptr, nullptr);
        if (m_pid == 0) {
            execlp("telnet", "telnet", "127.0.0.1", portText.c_str(), static_cast<char*>(nullptr));
            // Leaves without running the test process's exit handlers in the forked copy;
            // Started() still reports true in this case.
            _exit(127);
        }
        m_master.Reset(master);
    }
    ~TelnetPty() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    TelnetPty(const TelnetPty&) = delete;
    TelnetPty& operator=(const TelnetPty&) = delete;

    bool Started() const { return m_pid > 0 && m_master.Valid(); }

    void Type(const std::string& text) {
        for (char c : text) {
            if (write(m_master.Get(), &c, 1) != 1) {
                return;
            }
            // Spaces the bytes out so they tend to arrive as separate keystrokes.
            usleep(2000);
        }
    }

    // Reads until text shows up after what earlier calls found (a safety net of 30 s).
    bool ReadUntil(const std::string& text, int ms = 30000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (m_seen.find(text, m_mark) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) {
                return false;
            }
            pollfd p{m_master.Get(), POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) {
                // A timeout or an interrupting signal both land here; the time left decides at the
                // top.
                continue;
            }
            char buf[1024];
            const ssize_t n = read(m_master.Get(), buf, sizeof(buf));
            // Linux fails this read with EIO once the slave side is closed, so an error also means
            // the end.
            if (n <= 0) {
                return m_seen.find(text, m_mark) != std::string::npos;
            }
            m_seen.append(buf, static_cast<size_t>(n));
        }
        // With "$ ls\r\n$ " seen, waiting for "$ " twice moves the mark to 2, then 8; a failed
        // wait leaves it alone.
        m_mark = m_seen.find(text, m_mark) + text.size();
        return true;
    }

    const std::string& Seen() const { return m_seen; }

private:
    pid_t m_pid = -1;
    compat::UniqueFd m_master;
    std::string m_seen;
    size_t m_mark = 0;
};

}  // namespace testsupport
