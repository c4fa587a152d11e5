// The library frame: start and release of the library, and its version texts.
//
// The start brings the parts up in order (OS layer, request buffers, socket layer, interface
// object, login manager, connection detection, RTSP stack, relay locks) and the release takes
// them down in the order that keeps each part's users stopped before it goes. Start and release
// run alone: the caller runs no other export at the same time.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/cgiversion.h"
#include "core/connectmgr.h"
#include "core/httpsession.h"
#include "core/interfacenormal.h"
#include "core/loginmgr.h"
#include "core/memslot.h"
#include "core/relaylocks.h"
#include "core/releasehooks.h"
#include "core/vykstate.h"
#include "rtsp/rtsp_stack.h"
#include "vopkit/osapi.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykinit.h"

namespace {

constexpr char kLibraryVersion[] = "7.1(2015-07-3)";
static_assert(sizeof(kLibraryVersion) == VYK_VERSION_BYTES, "the version text and its zero");

// A line of the start and release on standard output.
void PrintLine(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

void SetError(int* error, int code) {
    if (error != nullptr) {
        *error = code;
    }
}

}  // namespace

extern "C" {

int VYK_InitDll(int telnetPort, uint8_t openShellClient, int* error) {
    if (VykIsStarted()) {
        PrintLine("VYK_InitDll success");
        return VYK_OK;
    }
    // A layer that someone else started stays as it is.
    if (IsOsApi_Initd() == 0) {
        OsApi_Init(openShellClient, static_cast<uint16_t>(telnetPort));
        OsApi_RegistModule("vopkit.dll");
        OsApi_SetPrompt("vopkit");
    }

    PrintLine("CMemeryManager Init");
    TraceInfo("CMemeryManager Init");
    if (CMemeryManager::IsReady()) {
        TraceDebug("CMemeryManager is Init");
    } else if (const int result = CMemeryManager::Init(); result != 1) {
        SetError(error, result);
        return 0;
    }

    PrintLine("CHttpPro Init");
    CHttpPro::Init();

    PrintLine("CInterfaceNormal Init");
    if (InterfaceNormal_Ensure() == nullptr) {
        SetError(error, VYK_ERR_NO_INSTANCE);
        return 0;
    }

    PrintLine("CAucManager Init");
    if (const int result = LoginMgrStart(); result != 1) {
        SetError(error, result);
        return 0;
    }

    PrintLine("CConnectMgr Init");
    if (const int result = ConnectMgrStart(); result != 1) {
        SetError(error, result);
        return 0;
    }

    // The RTSP stack's start, with the lock of the video relay table; its failure leaves the
    // rest of the library usable.
    if (rtsp_init() != 0) {
        TraceError("VYK_InitDll: the RTSP stack did not start");
    }
    RelayLocks_CreateVideo();
    RelayLocks_CreateMeta();

    VykSetStarted(true);
    PrintLine("VYK_InitDll success");
    return VYK_OK;
}

int VYK_ReleaseDll(void) {
    if (!VykIsStarted()) {
        return VYK_OK;
    }
    // What the request families started (the upgrade workers) uses the login, the buffers and
    // the sockets: it ends first.
    ReleaseHooks_RunAll();
    ConnectMgrStop();
    LoginMgrStop();
    // Cached versions belong to handles that do not survive the release.
    CgiVersion_ClearAll();
    CHttpPro::Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    InterfaceNormal_Delete();
    CMemeryManager::Release();
    rtsp_release();
    RelayLocks_DeleteAll();
    if (IsOsApi_Initd() != 0) {
        OsApi_Quit();
    }
    VykSetStarted(false);
    return VYK_OK;
}

int VYK_GetVersion(char* buffer, unsigned size) {
    if (buffer == nullptr || size < VYK_VERSION_BYTES) {
        return VYK_ERR_BUILD;
    }
    std::memcpy(buffer, kLibraryVersion, sizeof(kLibraryVersion));
    return VYK_OK;
}

int VYK_GetCompileTime(char* buffer) {
    if (buffer != nullptr) {
        std::snprintf(buffer, VYK_COMPILE_TIME_BYTES, "Compile Time:(%s %s)", __DATE__, __TIME__);
    }
    return VYK_OK;
}

}  // extern "C"
