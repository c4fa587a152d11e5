// Start and end of the OS layer, the version and help commands, the local-host test and the
// module table through which the shell finds exported functions.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "core/os/osexports.h"
#include "core/os/osshell.h"
#include "core/os/osthreadinfo.h"
#include "vopkit/osapi.h"

namespace {

constexpr char kOsApiVersion[] = "VYKV7 OSAPI 7.1.0";
constexpr int kModuleSlots = 20;
constexpr uint32_t kTimerNodes = 100;

// A registered module: its handle, and its call-by-name table when it is this library.
struct TModule {
    void* handle = nullptr;
    bool isSelf = false;
};
TModule g_modules[kModuleSlots];
std::mutex g_modulesLock;  // modules register while the shell thread looks functions up

// The shell commands of the layer take the shell's ten words and ignore them.
#define OS_SHELL_ADAPTER(fn)                                                                     \
    int Cmd_##fn(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, \
                 intptr_t, intptr_t) {                                                           \
        fn();                                                                                    \
        return 0;                                                                                \
    }
OS_SHELL_ADAPTER(ostimerstate)
OS_SHELL_ADAPTER(OsApi_help)
OS_SHELL_ADAPTER(OsApi_PrintTimerStatus)
#undef OS_SHELL_ADAPTER

struct TDefaultCmd {
    const char* name;
    OS_CMD_FUNC func;
    const char* usage;
};
const TDefaultCmd kDefaultCmds[] = {
    {"ostimerstate", Cmd_ostimerstate, "ostimerstate"},
    {"help", Cmd_OsApi_help, " - Display this help and exit"},
    {"TimerStatus", Cmd_OsApi_PrintTimerStatus, " - Display this current timers status"},
};

// Whether a loaded module is the one that holds this code (the library itself).
bool IsSelf(void* handle) {
    return dlsym(handle, "OsApi_RegistModule") == reinterpret_cast<void*>(&OsApi_RegistModule);
}

// A module loaded in the process under the given name: "X.dll" also names libX.so.
void* LoadedModule(const char* name) {
    std::string candidates[3] = {name, name, name};
    std::string base = name;
    const size_t slash = base.find_last_of('/');
    if (slash != std::string::npos) {
        base = base.substr(slash + 1);
    }
    const size_t dot = base.find('.');
    const std::string stem = base.substr(0, dot);
    candidates[1] = "lib" + stem + ".so";
    candidates[2] = stem;
    for (const std::string& c : candidates) {
        if (void* h = dlopen(c.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
            dlclose(h);
            return h;
        }
    }
    return nullptr;
}

}  // namespace

compat::ThunkFn OsFindModuleExport(const char* name) {
    std::lock_guard lock(g_modulesLock);
    for (const TModule& m : g_modules) {
        if (m.handle != nullptr && m.isSelf) {
            if (compat::ThunkFn f = VykFindExport(name)) {
                return f;
            }
        }
    }
    return nullptr;
}

void OsClearModules() {
    std::lock_guard lock(g_modulesLock);
    for (TModule& m : g_modules) {
        m = TModule{};
    }
}

extern "C" {

int OsApi_Init(uint8_t openClient, uint16_t telnetPort) {
    if (OsThreadTableStarted()) {
        OsApi_Printf(1, 0, "OsApi has been intiated before!");
        return 0;
    }
    OsThreadTableCreate();
    if (!OsApi_SockInit()) {
        return 0;
    }
    OsApi_TimerInit(kTimerNodes);
    telnetInit(openClient, telnetPort);
    OsApi_Printf(1, 0, "OsApi: initial success!\n");
    // A later start finds its commands still registered and does not add them twice.
    for (const TDefaultCmd& c : kDefaultCmds) {
        if (FindCommand(c.name) == nullptr) {
            OsApi_RegCommand(c.name, c.func, c.usage);
        }
    }
    return 1;
}

int IsOsApi_Initd(void) {
    return OsThreadTableStarted() ? 1 : 0;
}

void OsApi_Quit(void) {
    telnetEnd();
    OsApi_Printf(1, 0, "call jov small timer end func\n");
    OsApi_TimerEnd();
    OsThreadTableFree();
    OsApi_SockCleanup();
    // Modules register again at the next start.
    OsClearModules();
    std::printf("OsApi: quit success!\n");
    std::fflush(stdout);
}

void OsApi_ver(void) {
    OsApi_Printf(1, 0, "OsApi version: %s  compile time: %s %s\n", kOsApiVersion, __DATE__,
                 __TIME__);
}

void OsApi_help(void) {
    OsApi_Printf(1, 0, "OsApi version %s, the shell commands:\n", kOsApiVersion);
    uint32_t count = 0;
    const TCmdEntry* table = OsCmdTable(&count);
    for (uint32_t i = 0; i < count; ++i) {
        OsApi_Printf(1, 0, "Command: %s\n", table[i].name);
        OsApi_Printf(1, 0, "Usage:\n  %s\n", table[i].usage);
    }
}

int OsApi_IsLocalHost(uint32_t addrNetOrder) {
    if (addrNetOrder == htonl(INADDR_LOOPBACK)) {
        return 1;
    }
    uint32_t addrs[64];
    const uint16_t n = OsApi_AddrListGet(addrs, 64);
    for (uint16_t i = 0; i < n; ++i) {
        if (addrs[i] == addrNetOrder) {
            return 1;
        }
    }
    return 0;
}

int OsApi_RegistModule(const char* moduleName) {
    if (moduleName == nullptr) {
        return 0;
    }
    void* h = LoadedModule(moduleName);
    if (h == nullptr) {
        return 0;
    }
    const bool isSelf = IsSelf(h);
    std::lock_guard lock(g_modulesLock);
    for (TModule& m : g_modules) {
        if (m.handle == nullptr) {
            m.handle = h;
            m.isSelf = isSelf;
            return 1;
        }
    }
    return 0;
}

}  // extern "C"
