#pragma once
#include <cstddef>

#include "compat/thunk.h"

// The thunk of an exported function of the library, or null.
compat::ThunkFn VykFindExport(const char* name);
size_t VykExportCount();
