/*
 * Spawns ftp_host with pipes as its standard input and output, and the constructor blocks until
 * the child has printed a line or closed its output. The input pipe is held open for the object's
 * life: with --stdin-watch the child stops when it closes, even if the test process dies. After a
 * failed start Port() is 0, which callers must check.
 */
#pragma once
// Runs ftp_host as a child process for a test: started with its arguments, its port read from
// its first output line, stopped (SIGTERM to this child) when the object goes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "compat/unique_fd.h"

namespace ftptest {

class FtpHostProcess {
public:
    explicit FtpHostProcess(const std::vector<std::string>& extraArgs) {
        int out[2];
        int in[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) {
            return;
        }
        std::vector<std::string> argv = {FTP_HOST_PATH, "--stdin-watch"};
        argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
        std::vector<char*> args;
        for (std::string& a : argv) {
            // These pointers lead into argv's strings, so argv must not change before the spawn.
            args.push_back(a.data());
        }
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        // With this write end left open, the read below would not see the end of output if the
        // child died before printing.
        close(out[1]);
        m_stdin.Reset(in[1]);
        // The first line is "port <n>".
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        close(out[0]);
        unsigned port = 0;
        if (std::sscanf(line.c_str(), "port %u", &port) == 1) {
            m_port = static_cast<uint16_t>(port);
        }
    }
    ~FtpHostProcess() {
        m_stdin.Reset();
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            // Waits for the child to exit, so no zombie remains.
            waitpid(m_pid, &status, 0);
        }
    }
    FtpHostProcess(const FtpHostProcess&) = delete;
    FtpHostProcess& operator=(const FtpHostProcess&) = delete;

    uint16_t Port() const { return m_port; }
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    compat::UniqueFd m_stdin;
    uint16_t m_port = 0;
};

}  // namespace ftptest
