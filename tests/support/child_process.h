#pragma once
// A child process for tests, started without a shell: its standard input and output are pipes
// of the test, its standard error is the test's own. Waits are bounded so a hung child fails
// the test instead of blocking it; a child still running at the end is killed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "compat/send_all.h"
#include "compat/unique_fd.h"

namespace testsupport {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() {
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, SIGKILL);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Start(const std::vector<std::string>& argv) {
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0) {
            return false;
        }
        compat::UniqueFd inRead(in[0]);
        compat::UniqueFd inWrite(in[1]);
        if (pipe2(out, O_CLOEXEC) != 0) {
            return false;
        }
        compat::UniqueFd outRead(out[0]);
        compat::UniqueFd outWrite(out[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, inRead.Get(), STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, outWrite.Get(), STDOUT_FILENO);
        const int rc = posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        m_in = std::move(inWrite);
        m_out = std::move(outRead);
        if (rc != 0) {
            m_pid = -1;
            return false;
        }
        return true;
    }

    pid_t Pid() const { return m_pid; }

    // Reads the child's output until a line containing text shows up after the first `skip`
    // such lines, the output ends or the wait runs out.
    bool WaitForLine(const std::string& text, int skip = 0, int ms = 30000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (CountLines(text) <= skip) {
            if (!ReadSome(deadline)) {
                return CountLines(text) > skip;
            }
        }
        return true;
    }

    // Lines of the output read so far that contain text.
    int CountLines(const std::string& text) const {
        int count = 0;
        size_t start = 0;
        while (start < m_output.size()) {
            size_t end = m_output.find('\n', start);
            if (end == std::string::npos) {
                break;  // an unfinished line is not counted yet
            }
            if (m_output.substr(start, end - start).find(text) != std::string::npos) {
                ++count;
            }
            start = end + 1;
        }
        return count;
    }

    const std::string& Output() const { return m_output; }

    bool Send(const std::string& text) {
        return m_in && compat::WriteAll(m_in.Get(), text.data(), text.size()).Complete();
    }

    void Signal(int sig) {
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, sig);
        }
    }

    // Waits for the child to end and reads the rest of its output. The exit status, 128 + the
    // signal number for a child ended by a signal, or -1 when it did not end in time (it is
    // killed then).
    int Wait(int ms = 30000) {
        if (m_pid <= 0) {
            return -1;
        }
        if (!m_exited) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            int status = 0;
            while (true) {
                const pid_t done = waitpid(m_pid, &status, WNOHANG);
                if (done == m_pid) {
                    break;
                }
                if (std::chrono::steady_clock::now() > deadline) {
                    kill(m_pid, SIGKILL);
                    waitpid(m_pid, &status, 0);
                    m_exited = true;
                    m_status = -1;
                    return -1;
                }
                if (!ReadSome(std::chrono::steady_clock::now() + std::chrono::milliseconds(10))) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
            m_exited = true;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status)
                                         : (WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1);
        }
        while (ReadSome(std::chrono::steady_clock::now() + std::chrono::milliseconds(100))) {
        }
        return m_status;
    }

private:
    // Reads what the child wrote; false at the end of its output or when the deadline passed.
    bool ReadSome(std::chrono::steady_clock::time_point deadline) {
        if (!m_out) {
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{m_out.Get(), POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char buf[4096];
        const ssize_t n = read(m_out.Get(), buf, sizeof(buf));
        if (n <= 0) {
            m_out.Reset();
            return false;
        }
        m_output.append(buf, static_cast<size_t>(n));
        return true;
    }

    pid_t m_pid = -1;
    compat::UniqueFd m_in;
    compat::UniqueFd m_out;
    bool m_exited = false;
    int m_status = -1;
    std::string m_output;
};

}  // namespace testsupport
