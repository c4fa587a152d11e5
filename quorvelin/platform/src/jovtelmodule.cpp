// Where the shell finds a command: the program (its typed tables) or the module named at
// JovInit, then the modules registered with JovRegistModule, then the library itself. A
// module's exported function is looked up with dlsym and called with the ten argument words as
// they are.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <strings.h>

#include <cstring>
#include <mutex>
#include <string>

#include "jov/jovtelnet.h"
#include "src/jovcontext.h"
#include "src/jovtelnet.h"

namespace {

constexpr size_t kModuleSlots = 20;

// An exported function of a module, called with ten pointer-sized words.
using ModuleFn = intptr_t (*)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                              intptr_t, intptr_t, intptr_t);

struct TModuleSlots {
    std::mutex lock;
    void* handles[kModuleSlots] = {};
};

TModuleSlots& Slots() {
    static TModuleSlots slots;
    return slots;
}

// A new reference to a module that is already loaded, or null. A logical name "X.dll" is the
// library libX.so.
void* OpenLoadedModule(const char* name) {
    void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
    const size_t len = std::strlen(name);
    if (handle == nullptr && len > 4 && strcasecmp(name + len - 4, ".dll") == 0) {
        const std::string soName = "lib" + std::string(name, len - 4) + ".so";
        handle = dlopen(soName.c_str(), RTLD_NOW | RTLD_NOLOAD);
    }
    return handle;
}

// The function the module itself exports under name: not one of the libraries it depends on,
// and not a variable. Null when there is none.
void* FunctionOf(void* handle, const char* name) {
    void* sym = dlsym(handle, name);
    link_map* own = nullptr;
    if (sym == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0) {
        return nullptr;
    }
    Dl_info info{};
    void* where = nullptr;
    void* entry = nullptr;
    if (dladdr1(sym, &info, &where, RTLD_DL_LINKMAP) == 0 || where != own ||
        dladdr1(sym, &info, &entry, RTLD_DL_SYMENT) == 0 || entry == nullptr) {
        return nullptr;
    }
    const unsigned type = ELF64_ST_TYPE(static_cast<const ElfW(Sym)*>(entry)->st_info);
    return type == STT_FUNC || type == STT_GNU_IFUNC ? sym : nullptr;
}

std::string InitModuleName() {
    const char* name = JovCtx().m_achModuleName;
    return std::string(name, strnlen(name, JOV_MODULE_NAME_LEN));
}

}  // namespace

CTeleCommand::CTeleCommand(CTeleCommand&& other) noexcept
    : m_thunk(other.m_thunk), m_pFunction(other.m_pFunction), m_pModule(other.m_pModule) {
    other.m_thunk = nullptr;
    other.m_pFunction = nullptr;
    other.m_pModule = nullptr;
}

CTeleCommand& CTeleCommand::operator=(CTeleCommand&& other) noexcept {
    if (this != &other) {
        if (m_pModule != nullptr) {
            dlclose(m_pModule);
        }
        m_thunk = other.m_thunk;
        m_pFunction = other.m_pFunction;
        m_pModule = other.m_pModule;
        other.m_thunk = nullptr;
        other.m_pFunction = nullptr;
        other.m_pModule = nullptr;
    }
    return *this;
}

CTeleCommand::~CTeleCommand() {
    if (m_pModule != nullptr) {
        dlclose(m_pModule);
    }
}

int32_t CTeleCommand::Call(const compat::ThunkWord* w) const {
    if (m_thunk != nullptr) {
        return m_thunk(w);
    }
    const auto fn = reinterpret_cast<ModuleFn>(m_pFunction);
    return static_cast<int32_t>(fn(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9]));
}

CTeleCommand CTeleCommand::Find(const char* name) {
    CTeleCommand cmd;
    if (name == nullptr || name[0] == '\0') {
        return cmd;
    }
    const std::string module = InitModuleName();
    if (module.empty()) {
        if ((cmd.m_thunk = JovFindExport(name)) != nullptr) {
            return cmd;
        }
    } else if (void* handle = OpenLoadedModule(module.c_str())) {
        // The reference keeps the module loaded until the command has run.
        cmd.m_pModule = handle;
        if ((cmd.m_pFunction = FunctionOf(handle, name)) != nullptr) {
            return cmd;
        }
        dlclose(handle);
        cmd.m_pModule = nullptr;
    }
    {
        TModuleSlots& slots = Slots();
        std::lock_guard<std::mutex> lock(slots.lock);
        for (void* handle : slots.handles) {
            if (handle != nullptr && (cmd.m_pFunction = FunctionOf(handle, name)) != nullptr) {
                return cmd;  // registered modules stay loaded
            }
        }
    }
    // The library's own functions, wherever it was linked.
    cmd.m_thunk = JovFindLibraryExport(name);
    return cmd;
}

extern "C" {

BOOL JovRegistModule(const char* moduleName) {
    if (moduleName == nullptr || moduleName[0] == '\0') {
        return 0;
    }
    void* handle = OpenLoadedModule(moduleName);
    if (handle == nullptr) {
        return 0;
    }
    TModuleSlots& slots = Slots();
    std::lock_guard<std::mutex> lock(slots.lock);
    for (void*& slot : slots.handles) {
        if (slot == nullptr) {
            slot = handle;  // the slot keeps the module's reference
            return 1;
        }
    }
    dlclose(handle);
    return 0;
}

}  // extern "C"
