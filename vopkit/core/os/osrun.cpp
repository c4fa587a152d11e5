// Runs one typed line: the built-in bye and help, then the exported functions of the registered
// modules, then the registered commands.
#include <cstdio>

#include "core/os/osshell.h"
#include "vopkit/osapi.h"

void OsRunCmdLine(std::string_view line) {
    TCmdLine cmd;
    switch (ParseCmdLine(line, &cmd)) {
        case ECmdParse::Empty:
            return;
        case ECmdParse::InputError:
            OsApi_TelePrint("input error.\n");
            return;
        case ECmdParse::Ok:
            break;
    }
    if (cmd.name == "bye") {
        OsApi_TelePrint("\n  bye......\n");
        OsShellCloseClient();
        return;
    }
    if (cmd.name == "help") {
        OsApi_help();
        return;
    }
    int32_t result = 0;
    if (compat::ThunkFn thunk = OsFindModuleExport(cmd.name.c_str())) {
        std::printf("\n");
        std::fflush(stdout);
        result = thunk(cmd.args);
    } else if (OS_CMD_FUNC func = FindCommand(cmd.name.c_str())) {
        std::printf("\n");
        std::fflush(stdout);
        const intptr_t* a = cmd.args;
        result = func(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
    } else {
        // The name came from the client: it is printed as data.
        OsApi_Printf(1, 0, "Function '%s' doesn't exist!\n", cmd.name.c_str());
        return;
    }
    OsApi_Printf(1, 0, "\nvalue = %d\n", result);
}
