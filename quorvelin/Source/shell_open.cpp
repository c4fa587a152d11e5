#include "shell_open.h"

#include <mutex>
#include <utility>

#include "process_control.h"

namespace {

std::mutex g_runnerLock;
ShellCommandRunner g_runner;  // empty: RunCommandLine

}  // namespace

bool ShellOpen(const std::string& target) {
    // A target that begins with '-' would be read as one of xdg-open's options.
    if (target.empty() || target[0] == '-') {
        return false;
    }
    const std::vector<std::string> args{"xdg-open", target};
    ShellCommandRunner runner;
    {
        std::lock_guard<std::mutex> lock(g_runnerLock);
        runner = g_runner;
    }
    return runner ? runner(args) : RunCommandLine(args);
}

ShellCommandRunner SetShellCommandRunner(ShellCommandRunner runner) {
    std::lock_guard<std::mutex> lock(g_runnerLock);
    return std::exchange(g_runner, std::move(runner));
}
