#pragma once
// The thread-name table's life, driven by the OS layer's start and end, and a view of its lists.
#include <cstdint>
#include <vector>

#include "vopkit/osapi.h"

// Builds the table (all entries on the free list, in index order) and marks the OS layer
// started. The layer is marked started even when the entries cannot be had; the result says
// whether they exist (without them the table's operations return 0).
bool OsThreadTableCreate();
// Frees the entries and clears the started mark.
void OsThreadTableFree();
// The started mark, read under the table's semaphore.
bool OsThreadTableStarted();

// A copy of the table's lists, taken in one step: the used entries newest first, and the
// entry indexes of the free list in list order. Both empty when the layer is not started or
// has no table.
struct OsThreadTableView {
    std::vector<TThreadInfo> used;
    std::vector<uint32_t> freeIndexes;
};
OsThreadTableView OsThreadTableSnapshot();
