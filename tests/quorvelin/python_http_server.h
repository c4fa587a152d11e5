/*
 * Starts a python3 child in the constructor, learns its port from the first line it prints, and
 * ends it in the destructor. The constructor blocks until that line arrives or the output ends, so
 * the addresses built from the port are usable as soon as the object exists. A failed start shows
 * only as Port() returning 0, which callers have to check.
 */
#pragma once
// Python's http.server on 127.0.0.1 at a port the system picks, serving one folder, for as long
// as the object lives. With a script, that script runs in place of the plain module; it takes
// the folder as its argument and prints the same banner ("... port N ...").
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

namespace testsupport {

class PythonHttpServer {
public:
    explicit PythonHttpServer(const std::string& folder, const std::string& script = {},
                              const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args =
            script.empty() ? std::vector<std::string>{"python3",     "-u",          "-m",
                                                      "http.server", "0",           "--bind",
                                                      "127.0.0.1",   "--directory", folder}
                           : std::vector<std::string>{"python3", "-u", script, folder};
        args.insert(args.end(), extra.begin(), extra.end());
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (std::string& a : args) {
            // The pointers reach into args, which must stay unchanged until the spawn call
            // returns.
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, "python3", &actions, nullptr, argv.data(), environ) != 0) {
            // The destructor must not see a leftover value here: it signals whatever positive pid
            // it finds.
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // While the parent held this end open, read would never report the end of output if the
        // child died before its banner.
        close(out[1]);
        // "Serving HTTP on 127.0.0.1 port N (http://127.0.0.1:N/) ..."
        std::string banner;
        static const std::regex portPattern("port (\\d+)");
        std::smatch m;
        char c;
        while (m_pid > 0 && read(out[0], &c, 1) == 1) {
            banner.push_back(c);
            if (c == '\n') {
                if (std::regex_search(banner, m, portPattern)) {
                    m_port = static_cast<uint16_t>(std::stoi(m[1]));
                }
                break;
            }
        }
        close(out[0]);
    }
    ~PythonHttpServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            // Waiting reaps the child, so no zombie stays behind and its port is released before
            // the test goes on.
            waitpid(m_pid, &status, 0);
        }
    }
    PythonHttpServer(const PythonHttpServer&) = delete;
    PythonHttpServer& operator=(const PythonHttpServer&) = delete;

    uint16_t Port() const { return m_port; }
    std::string HostPort() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::string Url(const std::string& path) const { return "http://" + HostPort() + path; }
    std::string HttpsUrl(const std::string& path) const { return "https://" + HostPort() + path; }

private:
    pid_t m_pid = -1;
    uint16_t m_port = 0;
};

}  // namespace testsupport
