// The stack's debug functions: trace settings, version and status printing. They are exports of
// the library and commands of its telnet shell.
#include "rtsp/rtsp_debug.h"

#include <mutex>

#include "rtsp/rtsp_session.h"
#include "vopkit/osapi.h"
#include "vopkit/vykrtsp.h"

namespace {

constexpr char kRtspVersion[] = "RTSP 0.0.1 20091202";
constexpr int kDiscoverPort = 4022;

// Shell adapters: a command receives the shell's ten words.
#define RS_CMD_NOARG(fn)                                                                         \
    int Cmd_##fn(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, \
                 intptr_t, intptr_t) {                                                           \
        fn();                                                                                    \
        return 0;                                                                                \
    }
// Like the form above, but the shell's first word is handed on as the number, cut to 32 bits; the
// other nine are ignored. The ten parameters are there so that the adapter fits OS_CMD_FUNC.
#define RS_CMD_NUMBER(fn)                                                                          \
    int Cmd_##fn(intptr_t a, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, \
                 intptr_t, intptr_t) {                                                             \
        fn(static_cast<uint32_t>(a));                                                              \
        return 0;                                                                                  \
    }
// Each line defines one adapter, named Cmd_ plus the function's name, which kCommands below refers
// to. The functions themselves stay plain exports that can also be called without the shell.
RS_CMD_NUMBER(rtsp_debug)
RS_CMD_NOARG(rtsp_ver)
RS_CMD_NUMBER(rtsp_type)
RS_CMD_NOARG(rtsp_help)
RS_CMD_NOARG(rtsp_status)
RS_CMD_NOARG(rtsp_session_status)
RS_CMD_NOARG(rtsp_dev_status)
RS_CMD_NOARG(rtsp_sock_status)
RS_CMD_NOARG(rtsp_media_status)
#undef RS_CMD_NOARG
#undef RS_CMD_NUMBER

struct TRsCommand {
    const char* name;
    OS_CMD_FUNC func;
};
// A new command needs an adapter above and a row here; RsRegisterCommands picks it up from the
// table. The rows last as long as the process, so the name pointers given to the shell stay valid.
const TRsCommand kCommands[] = {
    {"rtspdbg", Cmd_rtsp_debug},        {"rtspver", Cmd_rtsp_ver},
    {"rtsptype", Cmd_rtsp_type},        {"rtsphelp", Cmd_rtsp_help},
    {"rtstack", Cmd_rtsp_status},       {"rtsession", Cmd_rtsp_session_status},
    {"rtdev", Cmd_rtsp_dev_status},     {"rtsock", Cmd_rtsp_sock_status},
    {"rtmedia", Cmd_rtsp_media_status},
};

}  // namespace

void RsRegisterCommands() {
    for (const TRsCommand& c : kCommands) {
        // Looked up one by one, so a repeated call adds only the names that the shell does not
        // know yet and never registers one twice.
        if (FindCommand(c.name) == nullptr) {
            OsApi_RegCommand(c.name, c.func, "");
        }
    }
}

extern "C" {

// Replaces the level in the one stack record, so it holds for all sessions at once; the former
// value is not returned.
void rtsp_debug(uint32_t level) {
    RsStack().traceLevel = level;
}

void rtsp_ver(void) {
    OsApi_Printf(1, 0, "%s\n", kRtspVersion);
    // The compiler fills in both texts when this source is compiled, so they tell the age of this
    // object and not of the whole library.
    OsApi_Printf(1, 0, " compile time: %s,%s \n", __TIME__, __DATE__);
}

void rtsp_type(uint32_t type) {
    RsStack().traceType = type;
}

void rtsp_help(void) {
    OsApi_Printf(1, 0, "%s\n", kRtspVersion);
}

void rtsp_status(void) {
    OsApi_Printf(1, 0, "++++++++stack status+++++++++\n\n");
    // The callback is loaded once from its atomic and printed as a hexadecimal address; 0 means
    // that no callback is set and RsRaise drops events.
    OsApi_Printf(
        1, 0, "rtsp CB fun %lx\n",
        static_cast<unsigned long>(reinterpret_cast<uintptr_t>(RsStack().callback.load())));
    OsApi_Printf(1, 0, "rtsp discorver local port %d\n", kDiscoverPort);
    OsApi_Printf(1, 0, "rtsp discorver remote port %d\n", kDiscoverPort);
}

void rtsp_session_status(void) {
    OsApi_Printf(1, 0, "++++++++ rtsp session status +++++++++++\n\n");
    OsApi_Printf(1, 0, "rtsp MAX session num %d\n", RTSP_MAX_SESSION);
    for (TRsSession& s : RsStack().sessions) {
        // Taken for one session at a time and held while it is printed, so that its lines belong
        // together and the other sessions are not held up. The state must be read under it too, as
        // a slot can be freed or taken by another thread.
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        if (s.state == RTSP_STATE_FREE) {
            continue;
        }
        const int n = s.handle;
        OsApi_Printf(1, 0, "rtsp session%d\n", n);
        OsApi_Printf(1, 0, "[session%d] URL :%s\n", n, s.url);
        // The address is printed as one signed decimal number, not in dotted form, so it can
        // appear negative.
        OsApi_Printf(1, 0, "[session%d] Remote IP %d\n", n, static_cast<int>(s.remoteAddress));
        OsApi_Printf(1, 0, "[session%d] Msg sock %d\n", n, s.msgSock.Get());
        OsApi_Printf(1, 0, "[session%d] Session State %d\n", n, static_cast<int>(s.state));
        OsApi_Printf(1, 0, "[session%d] SessionID %s\n", n, s.tSessionID);
        OsApi_Printf(1, 0, "[session%d] Rtsp port %d\n", n, s.rtspPort);
        // Goes through the whole media array, so entries that no medium has filled are printed as
        // well.
        for (const TRsMediaSock& m : s.media) {
            OsApi_Printf(1, 0, "[session%d] DataType:%d Trans data RTP port %d IP %d sock %d\n", n,
                         static_cast<int>(m.mediaType), m.targetPort,
                         static_cast<int>(m.targetAddress), m.sock.Get());
        }
    }
}

void rtsp_dev_status(void) {
    OsApi_Printf(1, 0, "++++++++ rtsp dev status +++++++++++\n\n");
    OsApi_Printf(1, 0, "rtsp dev num %d\n", 0);
}

void rtsp_sock_status(void) {}

void rtsp_media_status(void) {}

void set_speed(void) {}

}  // extern "C"
