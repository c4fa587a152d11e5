// The shell's command registry: names, functions and usage texts, searched in table order.
#include <cstring>

#include "core/os/osshell.h"

namespace {
TCmdEntry g_cmds[OS_CMD_TABLE_SIZE];
uint32_t g_cmdCount = 0;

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
    *count = g_cmdCount;
    return g_cmds;
}

extern "C" {

int OsApi_RegCommand(const char* name, OS_CMD_FUNC func, const char* usage) {
    if (g_cmdCount >= OS_CMD_TABLE_SIZE) {
        return OS_CMD_TABLE_SIZE;
    }
    TCmdEntry& e = g_cmds[g_cmdCount];
    CopyCut(e.name, sizeof(e.name), name);
    CopyCut(e.usage, sizeof(e.usage), usage);
    e.func = func;
    return static_cast<int>(++g_cmdCount);
}

OS_CMD_FUNC FindCommand(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < g_cmdCount; ++i) {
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
