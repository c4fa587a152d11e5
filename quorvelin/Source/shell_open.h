#pragma once
// Opening documents and web addresses with the desktop's handler for them: xdg-open, started
// with an argument vector, so no shell ever reads the target.
#include <functional>
#include <string>
#include <vector>

// Starts xdg-open with the target as its one argument and returns at once; true when it could be
// started (whether a handler is found is xdg-open's business). An empty target, or one that
// begins with '-', is refused.
bool ShellOpen(const std::string& target);

// What starts a program from an argument vector; by default RunCommandLine. Tests install one
// that records the vector and starts nothing. Installing an empty one restores the default;
// the one before is returned.
using ShellCommandRunner = std::function<bool(const std::vector<std::string>& args)>;
ShellCommandRunner SetShellCommandRunner(ShellCommandRunner runner);
