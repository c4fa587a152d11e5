// The formatting calls, the level and trace-flag setters and the small print commands. Every
// text becomes one record for the log task.
#include "jov/jovlog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "jov/jovapp.h"
#include "src/jovcontext.h"
#include "src/jovlogsys.h"
#include "src/jovstdout.h"

namespace {

constexpr const char* kJovVersion = "COMPRESS VYKV7 JOV_20151124";
// Counts the terminating zero: paths of up to 199 characters are accepted.
constexpr size_t kMaxCatPath = 200;
constexpr int kCatPiece = 80;  // the line reader keeps one byte for the zero: 79 characters
constexpr uint16_t kTrcAll = JOV_TRC_STATE | JOV_TRC_MSG | JOV_TRC_TIMER;

CJovLogSys& LogSys() {
    return JovCtx().m_tLogSys;
}

bool IsAppId(uint16_t appId) {
    return appId >= 1 && appId <= JOV_MAX_APP_NUM;
}

// The application appId (1..512), or null when it does not exist.
CApp* AppOf(uint16_t appId) {
    return JovCtx().FindApp(appId);
}

// Formats into a buffer of MAX_LOG_MSG_LEN bytes and queues the text. An empty text, a failed
// format and a text that does not fit are reported on standard output and not queued.
__attribute__((format(printf, 5, 0))) void FormatAndPut(const char* caller, uint8_t kind,
                                                        BOOL toScreen, BOOL toFile, const char* fmt,
                                                        va_list ap) {
    char buf[MAX_LOG_MSG_LEN];
    // vsnprintf returns the length the whole text would need, without the zero, so a result equal
    // to the buffer size already means the text was cut. The longest text queued from here has
    // MAX_LOG_MSG_LEN - 1 characters.
    const int n = std::vsnprintf(buf, sizeof(buf), fmt, ap);
    if (n == 0) {
        jov::StdoutPrintf("Jov: _vsnprintf() failed in %s().\n", caller);
        return;
    }
    if (n < 0 || n >= MAX_LOG_MSG_LEN) {
        jov::StdoutPrintf("Jov: msg's length is over MAX_LOG_MSG_LEN in %s().\n", caller);
        return;
    }
    LogSys().Put(kind, toScreen, toFile, buf, static_cast<uint32_t>(n));
}

}  // namespace

extern "C" {

// A smaller level passes more easily: with both limits at 20, level 20 is logged and level 21 is
// not. Only the global limits count here, not those of an application, and nothing is formatted
// when both refuse.
void JovLog(uint8_t level, const char* fmt, ...) {
    if (fmt == nullptr) {
        return;
    }
    CJovLogSys& sys = LogSys();
    const BOOL toScreen = sys.globScrnLogLevel.load() >= level ? 1 : 0;
    const BOOL toFile = sys.globFileLogLevel.load() >= level ? 1 : 0;
    if (toScreen == 0 && toFile == 0) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    FormatAndPut("JovLog", JOV_LOG_KIND_LOG, toScreen, toFile, fmt, ap);
    va_end(ap);
}

// Queued as the print kind, which the log task shows even after JovStopScrnLog. Once m_dwQuit is
// set, nothing more is queued from here.
void JovPrintf(BOOL toScreen, BOOL toFile, const char* fmt, ...) {
    if (JovCtx().m_dwQuit.load() != 0 || fmt == nullptr || (toScreen == 0 && toFile == 0)) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    FormatAndPut("JovPrintf", JOV_LOG_KIND_PRINT, toScreen, toFile, fmt, ap);
    va_end(ap);
}

// Applies no level or flag of its own: the caller has already picked the outputs, as TraceTimer
// does from the application's flags. Being of the log kind, its screen part is held back by
// JovStopScrnLog.
void JovTrcPrintf(BOOL toScreen, BOOL toFile, const char* fmt, ...) {
    if (fmt == nullptr || (toScreen == 0 && toFile == 0)) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    FormatAndPut("JovTrcPrintf", JOV_LOG_KIND_LOG, toScreen, toFile, fmt, ap);
    va_end(ap);
}

void JovDumpPrintf(BOOL toScreen, BOOL toFile, const char* fmt, ...) {
    if (fmt == nullptr || (toScreen == 0 && toFile == 0)) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    FormatAndPut("JovDumpPrintf", JOV_LOG_KIND_LOG, toScreen, toFile, fmt, ap);
    va_end(ap);
}

// Returns 1 only when the record reached the mailbox. Put does the remaining checks: it refuses a
// null text, length 0 and anything above MAX_LOG_MSG_LEN.
BOOL JovMsgTrace(BOOL toScreen, BOOL toFile, const char* text, uint32_t len) {
    if (toScreen == 0 && toFile == 0) {
        return 0;
    }
    // The text is already formatted: it is queued as it is, never read as a format. An empty
    // text is not queued, since a record of length 0 would stop the log task.
    return LogSys().Put(JOV_LOG_KIND_LOG, toScreen, toFile, text, len);
}

// Number 0 means the global limit, 1 to JOV_MAX_APP_NUM one application; other numbers and
// applications that do not exist are ignored.
void JovSetScrnLogLevel(uint16_t appId, uint8_t level) {
    if (appId == 0) {
        LogSys().globScrnLogLevel = level;
    } else if (IsAppId(appId)) {
        if (CApp* app = AppOf(appId)) {
            // LogLevelSet takes the file level first and sets both, so the current file level is
            // passed back to keep it.
            app->LogLevelSet(app->FileLogLevel(), level);
        }
    }
}

void JovSetFileLogLevel(uint16_t appId, uint8_t level) {
    if (appId == 0) {
        LogSys().globFileLogLevel = level;
    } else if (IsAppId(appId)) {
        if (CApp* app = AppOf(appId)) {
            app->LogLevelSet(level, app->ScrnLogLevel());
        }
    }
}

void JovSetLogLevel(uint16_t appId, uint8_t fileLevel, uint8_t scrnLevel) {
    JovSetFileLogLevel(appId, fileLevel);
    JovSetScrnLogLevel(appId, scrnLevel);
}

void JovSetScrnTrcFlag(uint16_t appId, uint16_t flags) {
    if (appId == 0) {
        LogSys().m_wScrnTrcFlag = flags;
    } else if (IsAppId(appId)) {
        if (CApp* app = AppOf(appId)) {
            // The file flags come first here too and are handed back unchanged.
            app->TrcFlagSet(app->FileTrcFlag(), flags);
        }
    }
}

void JovSetFileTrcFlag(uint16_t appId, uint16_t flags) {
    if (appId == 0) {
        LogSys().m_wFileTrcFlag = flags;
    } else if (IsAppId(appId)) {
        if (CApp* app = AppOf(appId)) {
            app->TrcFlagSet(flags, app->ScrnTrcFlag());
        }
    }
}

void JovSetTrcFlag(uint16_t appId, uint16_t fileFlags, uint16_t scrnFlags) {
    JovSetFileTrcFlag(appId, fileFlags);
    JovSetScrnTrcFlag(appId, scrnFlags);
}

// The loop starts at 0 to include the global flags. The result is the fixed limit, not the number
// of applications found.
uint32_t JovTrcAllOn(void) {
    for (uint16_t appId = 0; appId <= JOV_MAX_APP_NUM; ++appId) {
        JovSetTrcFlag(appId, kTrcAll, kTrcAll);
    }
    return JOV_MAX_APP_NUM;
}

// Clears the whole flag words, not just the three bits that JovTrcAllOn sets.
uint32_t JovTrcAllOff(void) {
    for (uint16_t appId = 0; appId <= JOV_MAX_APP_NUM; ++appId) {
        JovSetTrcFlag(appId, 0, 0);
    }
    return JOV_MAX_APP_NUM;
}

void JovSendTrcOn(void) {
    LogSys().m_dwSendDump = 1;
}
void JovSendTrcOff(void) {
    LogSys().m_dwSendDump = 0;
}
void JovRcvTrcOn(void) {
    LogSys().m_dwRcvDump = 1;
}
void JovRcvTrcOff(void) {
    LogSys().m_dwRcvDump = 0;
}

// The log task reads the switch when it handles a record, so records already queued are affected
// too. They are still counted, and their file part is still written.
void JovStopScrnLog(void) {
    LogSys().scrnLogEnable = 0;
}
void JovResumeScrnLog(void) {
    LogSys().scrnLogEnable = 1;
}

uint32_t JovScrnLogNum(void) {
    return LogSys().scrnLogNum.load();
}
// Counts records that reached the file step, including those that came while no file was open.
uint32_t JovFileLogNum(void) {
    return LogSys().fileLogNum.load();
}
uint32_t JovLogFileNo(void) {
    return LogSys().FileNo();
}

void JovSetCallBackRecFlag(uint16_t appId, BOOL on) {
    if (CApp* app = AppOf(appId)) {
        app->SetCallBackInfoRecordFlag(on != 0 ? 1 : 0);
    }
}

// The text is queued as a print record, so it appears when the log task reaches it, even while
// screen logging is stopped.
void JovLogShow(void) {
    LogSys().Show();
}

void JovCat(const char* path) {
    if (path == nullptr || std::strlen(path) >= kMaxCatPath) {
        return;
    }
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        JovPrintf(1, 0, "Jov: open file %s failed.\n", path);
        return;
    }
    char piece[kCatPiece];
    // Lines longer than a piece are split: 200 characters and a newline become records of 79, 79
    // and 43 characters.
    while (std::fgets(piece, sizeof(piece), file) != nullptr) {
        // A piece that starts with a zero byte would format to an empty text, which FormatAndPut
        // reports as a failure.
        if (piece[0] != '\0') {
            // Passed as an argument, so percent signs in the file are not read as a format.
            JovPrintf(1, 0, "%s", piece);
        }
    }
    std::fclose(file);
}

void jovver(void) {
    // The date and time are those at which this source file was compiled, so rebuilding other
    // files does not change them.
    JovPrintf(1, 0, "Jov version: %s  compile time: %s %s\n", kJovVersion, __DATE__, __TIME__);
}

BOOL LogSysInit(void) {
    return LogSys().Init();
}

void* LogTask(void* param) {
    (void)param;
    // Returns only after the loop has run its stop path, when the mailbox and the log lock are
    // already gone.
    LogSys().TaskLoop();
    return nullptr;
}

}  // extern "C"
