#pragma once
// Internals of the telnet debug shell: the command-line parser, the command registry, the
// module table and the shell's state, shared by the shell's files and the tests.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compat/thunk.h"
#include "vopkit/osapi.h"

#define OS_CMD_NAME_LEN 32
#define OS_CMD_USAGE_LEN 200
#define OS_CMD_TABLE_SIZE 512
#define OS_LINE_LEN 255
#define OS_MAX_ARGS 10

// One parsed command line: the name and ten argument words. Text arguments point into texts.
struct TCmdLine {
    std::string name;
    intptr_t args[OS_MAX_ARGS] = {};
    std::vector<std::string> texts;  // storage of the text arguments (stable: reserved up front)
};

enum class ECmdParse { Empty, InputError, Ok };

// Splits one typed line into a command and its arguments.
ECmdParse ParseCmdLine(std::string_view line, TCmdLine* out);

// Runs one line as the shell does (bye, help, exports, commands) and prints what it prints.
void OsRunCmdLine(std::string_view line);

struct TCmdEntry {
    char name[OS_CMD_NAME_LEN];
    OS_CMD_FUNC func;
    char usage[OS_CMD_USAGE_LEN];
};

// The registry's entries in table order.
const TCmdEntry* OsCmdTable(uint32_t* count);

// The thunk of an exported function of a registered module, in registration order, or null.
compat::ThunkFn OsFindModuleExport(const char* name);
// Empties the module table (the layer's end).
void OsClearModules();

// The shell's listening socket and port (-1 / 0 while it does not listen).
OS_SOCKET OsShellListenSocket();
uint16_t OsShellPort();
// Closes the connected client, if any.
void OsShellCloseClient();
