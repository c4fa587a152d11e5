// Formatted printing to the telnet client and the library's traces with their levels.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vopkit/osapi.h"

namespace {

// Counts the terminating zero, so the longest text PrintV passes on is 22999 characters. A longer
// one is refused as a whole, not cut.
constexpr size_t kPrintArea = 23000;

// Switched from the shell; read without a lock by every tracing thread.
std::atomic<uint32_t> g_traceOn{1};
// Zero lies below every threshold, so nothing is traced until sdklogon raises the level, although
// g_traceOn starts at 1.
std::atomic<uint8_t> g_traceLevel{0};

// The thresholds are ordered, not bits: level 2 lets errors and debug lines through but not info,
// and the CGI texts need 4 or more.
enum : uint8_t { kError = 1, kDebug = 2, kInfo = 3, kCgi = 4 };

// The two settings are read separately, so a trace that runs during sdklogon or sdklogoff may see
// one old and one new value. Relaxed order is enough because no other data depends on them.
bool TraceWanted(uint8_t threshold) {
    return g_traceOn.load(std::memory_order_relaxed) != 0 &&
           g_traceLevel.load(std::memory_order_relaxed) >= threshold;
}

// The area is allocated for each call, which keeps 23000 bytes off the calling thread's stack and
// lets threads format at the same time without a lock.
VYK_PRINTF(1, 0) int PrintV(const char* fmt, va_list ap) {
    std::vector<char> area(kPrintArea);
    const int n = std::vsnprintf(area.data(), area.size(), fmt, ap);
    // vsnprintf returns the length the full text needs, so a value of kPrintArea or more means it
    // was cut. An empty result is refused with the same code.
    if (n <= 0 || static_cast<size_t>(n) >= kPrintArea) {
        return OSAPI_ERR_NULL_TEXT;
    }
    return OsApi_TelePrint(area.data());
}

VYK_PRINTF(2, 0) void TraceV(uint8_t threshold, const char* fmt, va_list ap) {
    // Checked before any formatting, so a closed trace costs no print area. The null check here
    // serves TraceError, TraceDebug and TraceInfo alike.
    if (fmt == nullptr || !TraceWanted(threshold)) {
        return;
    }
    PrintV(fmt, ap);
}

// Element contents whose element name ends in "password" are replaced by asterisks, so that
// no password or login proof reaches a trace.
std::string MaskPasswords(const char* text) {
    std::string out = text;
    static const char kKey[] = "password>";
    size_t pos = 0;
    // In "<password>abc</password>" the key is found at 1 and the content starts at 10. Positions
    // 10 to 12 become asterisks and the search goes on at 13, where the closing tag is skipped.
    while ((pos = out.find(kKey, pos)) != std::string::npos) {
        const size_t tagStart = out.rfind('<', pos);
        const size_t contentStart = pos + sizeof(kKey) - 1;
        // Only an opening tag: "<...password>" without a slash right after the "<".
        if (tagStart == std::string::npos || out.compare(tagStart, 2, "</") == 0 ||
            out.find('>', tagStart) < pos) {
            // Moving past the key is what ends the loop; otherwise the same match would be found
            // again.
            pos = contentStart;
            continue;
        }
        const size_t contentEnd = out.find('<', contentStart);
        // Content with no following tag, as in a text that was cut off, is masked up to its end.
        const size_t end = contentEnd == std::string::npos ? out.size() : contentEnd;
        for (size_t i = contentStart; i < end; ++i) {
            // One asterisk for each character keeps the length, so the positions found before stay
            // valid.
            out[i] = '*';
        }
        pos = end;
    }
    return out;
}

void PrintLine(int level, const char* text) {
    OsApi_Printf(1, level, "%s", text);
}

// The help lines after the version, in GBK as the shell has always shown them.
constexpr char kHelp2[] = "* sdkver       ------- \xCF\xD4\xCA\xBEsdk\xB0\xE6\xB1\xBE\xBA\xC5\n";
constexpr char kHelp3[] =
    "* sdkhelp      ------- \xCF\xD4\xCA\xBEsdk\xB5\xF7\xCA\xD4\xB0\xEF\xD6\xFA\xD0\xC5\xCF\xA2("
    "\xB5\xB1\xC7\xB0\xCF\xD4\xCA\xBE\xB5\xC4\xD0\xC5\xCF\xA2)\n";
constexpr char kHelp4[] =
    "* sdklogon nLevel,nType   ------- \xB4\xF2\xBF\xAAsdk\xB5\xF7\xCA\xD4\xD0\xC5\xCF\xA2\xCA\xE4"
    "\xB3\xF6,\n";
constexpr char kHelp5[] =
    "*                         nLevel\xCE\xAA\xCA\xE4\xB3\xF6ID\xBA\xC5,\xC8\xE7\xB9\xFB\xD2\xAA"
    "\xB4\xF2\xBF\xAA\xB5\xF7\xCA\xD4\xD0\xC5\xCF\xA2\xCA\xE4\xB3\xF6,\xBF\xC9\xBD\xAB\xB8\xF7ID"
    "\xCF\xE0\xBC\xD3\xD6\xB5\xB4\xAB\xC8\xEB\xA1\xA3\xBE\xDF\xCC\xE5\xBA\xAC\xD2\xE2\xC8\xE7\xCF"
    "\xC2\xA3\xBA\n";
// The literal is split before "255" because a hex escape takes in every hex digit that follows it;
// joined, the digits would become part of the escape.
constexpr char kHelp6[] =
    "*                         nType \xCE\xAA\xB4\xF2\xD3\xA1\xC4\xA3\xBF\xE9\xA3\xAC"
    "255\xCE\xAA\xCB\xF9\xD3\xD0\xA1\xA3\xBE\xDF\xCC\xE5\xBA\xAC\xD2\xE2\xC8\xE7\xCF\xC2\xA3\xBA\n";

}  // namespace

extern "C" {

int OsApi_Printf(int on, int level, const char* fmt, ...) {
    // The call is refused only when both values are zero. The trace level is not consulted, so the
    // shell's version and help lines print even while traces are closed.
    if (fmt == nullptr || (on == 0 && level == 0)) {
        return OSAPI_ERR_NULL_TEXT;
    }
    va_list ap;
    va_start(ap, fmt);
    const int result = PrintV(fmt, ap);
    va_end(ap);
    return result;
}

void TraceError(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    TraceV(kError, fmt, ap);
    va_end(ap);
}

void TraceDebug(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    TraceV(kDebug, fmt, ap);
    va_end(ap);
}

void TraceInfo(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    TraceV(kInfo, fmt, ap);
    va_end(ap);
}

void TraceCgiInfo(const char* text) {
    if (text == nullptr || !TraceWanted(kCgi)) {
        return;
    }
    // The text is printed as it is, never read as a format.
    OsApi_TelePrint(MaskPasswords(text).c_str());
}

void sdkver(void) {
    PrintLine(0, "\nVYKV7SDK:\n");
    OsApi_Printf(1, 0, "VYKV7SDK: %s compile time: %s %s\n", "v7.1.0", __DATE__, __TIME__);
}

void sdkhelp(void) {
    sdkver();
    PrintLine(1, "sdkhelp:\n");
    for (const char* line : {kHelp2, kHelp3, kHelp4, kHelp5, kHelp6}) {
        PrintLine(0, line);
    }
    OsApi_Printf(1, 0, "*nLevel=   %3d ------- %s\n", 255, "open all print level");
    OsApi_Printf(1, 0, "*nLevel=   %3d  ------- %s\n", 1, "open error print level");
    OsApi_Printf(1, 0, "*nLevel=   %3d  ------- %s\n", 2, "open debug print level");
    OsApi_Printf(1, 0, "*nLevel=   %3d  ------- %s\n", 3, "open info print level");
}

void sdklogon(int level) {
    g_traceOn.store(1);
    // Only the low byte counts: 256 becomes 0 and closes the traces, while -1 becomes 255 and
    // opens them all.
    g_traceLevel.store(static_cast<uint8_t>(level & 0xFF));
    sdkhelp();
}

int sdklogoff(void) {
    g_traceOn.store(0);
    g_traceLevel.store(0);
    return 0;
}

}  // extern "C"
