#pragma once
// Marks a function the executable exports: C linkage and default visibility. The executable's
// export list (made from the tables) decides which of them reach its dynamic symbol table.
#define QV_EXPORT extern "C" __attribute__((visibility("default")))
