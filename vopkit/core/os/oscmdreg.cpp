// The shell's command registry: names, functions and usage texts, searched in table order.
// Entries are only ever appended: a registration fills the next slot and then publishes the
// new count, so the shell thread reads the table while commands are still being registered.
#include <atomic>
#include <cstring>
#include <mutex>

#include "core/os/osshell.h"

namespace {
TCmdEntry g_cmds[OS_CMD_TABLE_SIZE];
std::atomic<uint32_t> g_cmdCount{0};
std::mutex g_regLock;  // one registration at a time

void CopyCut(char* dst, size_t size, const char* src) {
    if (src == nullptr) {
        dst[0] = '\0';
        return;
    }
    std::strncpy(dst, src, size - 1);
    dst[size - 1] = '\0';
}
}  // namespace

const TCmdEntry* OsCmdTable(uint32_t* count) {
    *count = g_cmdCount.load(std::memory_order_acquire);
    return g_cmds;
}

extern "C" {

int OsApi_RegCommand(const char* name, OS_CMD_FUNC func, const char* usage) {
    std::lock_guard lock(g_regLock);
    const uint32_t n = g_cmdCount.load(std::memory_order_relaxed);
    if (n >= OS_CMD_TABLE_SIZE) {
        return OS_CMD_TABLE_SIZE;
    }
    TCmdEntry& e = g_cmds[n];
    CopyCut(e.name, sizeof(e.name), name);
    CopyCut(e.usage, sizeof(e.usage), usage);
    e.func = func;
    g_cmdCount.store(n + 1, std::memory_order_release);
    return static_cast<int>(n + 1);
}

OS_CMD_FUNC FindCommand(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    const uint32_t count = g_cmdCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i) {
        if (std::strcmp(g_cmds[i].name, name) == 0) {
            return g_cmds[i].func;
        }
    }
    return nullptr;
}

int set_echo(void) {
    return 1;
}

}  // extern "C"
