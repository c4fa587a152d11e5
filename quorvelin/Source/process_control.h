#pragma once
// Starting other programs.
#include <string>
#include <vector>

// Starts the program args[0] (looked up in PATH when it names no folder) with the arguments
// args[1..] exactly as given: no shell reads them, so blanks, quotes and shell characters
// reach the program unchanged. The program gets this process's environment and current folder,
// none of its descriptors beyond standard input, output and error, an empty signal mask and the
// default action for SIGPIPE. Returns at once without waiting for it; the program is reaped
// in the background when it ends. False when it could not be started.
bool RunCommandLine(const std::vector<std::string>& args);
