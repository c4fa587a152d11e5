// Trace output of the RTSP stack: filtered by level and type, prefixed with the local time and
// printed through the OS layer to the connected shell client.
#include "rtsp/rtsp_trace.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "rtsp/rtsp_session.h"
#include "vopkit/osapi.h"

namespace {
constexpr int kTraceArea = 8192;
}  // namespace

void RsTrace(uint32_t type, uint32_t level, const char* fmt, ...) {
    const TRsStack& st = RsStack();
    if (level < st.traceLevel.load() ||
        (type != st.traceType.load() && type != RTSP_TRACE_ALWAYS)) {
        return;
    }
    char text[kTraceArea];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    if (n < 1 || n >= kTraceArea) {
        return;
    }
    const time_t now = std::time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    OsApi_Printf(1, 0, "%d-%d-%d %2d:%2d:%2d %s", local.tm_year + 1900, local.tm_mon + 1,
                 local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, text);
}

void RsStdout(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
    std::fflush(stdout);
}
