/*
 * Passes screen text to one installable sink and prints formatted text to stdout and stderr.
 * Installing and calling the sink share one mutex, so once SetScreenSink returns, the previous
 * sink and ctx are out of use here. A sink must not call either function, since that mutex is not
 * recursive.
 */
#include "jov/jovscreen.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "compat/sigpipe.h"
#include "src/jovstdout.h"

namespace jov {
namespace {
std::mutex g_sinkLock;
ScreenSink g_sink = nullptr;
void* g_sinkCtx = nullptr;
}  // namespace

void SetScreenSink(ScreenSink sink, void* ctx) {
    std::lock_guard<std::mutex> lock(g_sinkLock);
    g_sink = sink;
    g_sinkCtx = ctx;
}

void ScreenWrite(const char* text, uint32_t len) {
    std::lock_guard<std::mutex> lock(g_sinkLock);
    if (g_sink != nullptr && text != nullptr) {
        g_sink(text, len, g_sinkCtx);
    }
}

void StdoutPrintf(const char* fmt, ...) {
    const compat::SigpipeGuard noSigpipe;
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
    // Flushed while the guard is still in scope, so the buffered write happens under it.
    std::fflush(stdout);
}

void StderrPrintf(const char* fmt, ...) {
    const compat::SigpipeGuard noSigpipe;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
}

}  // namespace jov
