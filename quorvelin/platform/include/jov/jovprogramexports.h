#pragma once
// The program's own exported functions for the telnet shell. The program hands the shell a finder
// of its typed thunks; the shell asks it for a name after the library's own table.
#include "compat/thunk.h"

using JovExportFinder = compat::ThunkFn (*)(const char* name);

// Sets (or with null removes) the program's finder.
void JovSetProgramExports(JovExportFinder finder);
