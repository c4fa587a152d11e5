#pragma once
// The library's own lines on the standard streams. A reader of the program's output that has
// gone away makes the write fail; it never raises SIGPIPE in the process.

namespace jov {

// printf to stdout, flushed at once.
void StdoutPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// printf to stderr.
void StderrPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace jov
