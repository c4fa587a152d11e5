// The thread-name table: 100 entries in one block with two singly linked lists through their
// link fields, which hold entry indexes. The free list starts in index order and freed entries
// return to its end; the used list has the newest entry first. One semaphore of one unit guards
// both lists and the OS layer's started mark.
#include "core/os/osthreadinfo.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "compat/semaphore.h"

namespace {

// Link of the last entry of a list, and the head of an empty list.
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;

using Entries = std::array<TThreadInfo, OS_THREAD_TABLE_SIZE>;

struct ThreadTable {
    // The semaphore lives as long as the process, so the started mark can be read under it
    // before the first start and after the end.
    compat::Semaphore lock{1, 1};
    bool started = false;
    std::unique_ptr<Entries> entries;
    uint32_t freeHead = kNoEntry;
    uint32_t freeTail = kNoEntry;
    uint32_t usedHead = kNoEntry;
};

ThreadTable& Table() {
    static ThreadTable table;
    return table;
}

class TableLock {
public:
    explicit TableLock(ThreadTable& t) : t_(t) { t_.lock.Take(); }
    ~TableLock() { t_.lock.Give(); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

private:
    ThreadTable& t_;
};

void AppendFree(ThreadTable& t, uint32_t index) {
    TThreadInfo& e = (*t.entries)[index];
    e.link = kNoEntry;
    if (t.freeTail == kNoEntry) {
        t.freeHead = index;
    } else {
        (*t.entries)[t.freeTail].link = index;
    }
    t.freeTail = index;
}

// Copies a name of at most 99 characters; the rest of the field is zeros.
void SetName(TThreadInfo& e, const char* name) {
    std::memset(e.name, 0, sizeof(e.name));
    std::memcpy(e.name, name, strnlen(name, sizeof(e.name) - 1));
}

}  // namespace

bool OsThreadTableCreate() {
    ThreadTable& t = Table();
    TableLock lock(t);
    t.started = true;
    if (t.entries != nullptr) {
        return true;
    }
    t.freeHead = t.freeTail = t.usedHead = kNoEntry;
    try {
        t.entries = std::make_unique<Entries>();
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (uint32_t i = 0; i < OS_THREAD_TABLE_SIZE; ++i) {
        AppendFree(t, i);
    }
    return true;
}

void OsThreadTableFree() {
    ThreadTable& t = Table();
    TableLock lock(t);
    t.entries.reset();
    t.freeHead = t.freeTail = t.usedHead = kNoEntry;
    t.started = false;
}

bool OsThreadTableStarted() {
    ThreadTable& t = Table();
    TableLock lock(t);
    return t.started;
}

namespace {

// Copies the lists; false (and nothing copied) when the layer is not started or has no table.
bool Snapshot(OsThreadTableView* view) {
    ThreadTable& t = Table();
    TableLock lock(t);
    if (!t.started || t.entries == nullptr) {
        return false;
    }
    for (uint32_t i = t.usedHead; i != kNoEntry; i = (*t.entries)[i].link) {
        view->used.push_back((*t.entries)[i]);
    }
    for (uint32_t i = t.freeHead; i != kNoEntry; i = (*t.entries)[i].link) {
        view->freeIndexes.push_back(i);
    }
    return true;
}

}  // namespace

OsThreadTableView OsThreadTableSnapshot() {
    OsThreadTableView view;
    Snapshot(&view);
    return view;
}

extern "C" {

VYK_API int OsApi_AddThreadInfo(const TThreadInfo* info) {
    if (info == nullptr) {
        return 0;
    }
    TThreadInfo given;
    std::memcpy(&given, info, sizeof(given));
    ThreadTable& t = Table();
    TableLock lock(t);
    if (!t.started || t.entries == nullptr) {
        return 0;
    }
    Entries& e = *t.entries;
    for (uint32_t i = t.usedHead; i != kNoEntry; i = e[i].link) {
        if (e[i].threadId == given.threadId) {
            SetName(e[i], given.name);
            return 1;
        }
    }
    const uint32_t index = t.freeHead;
    if (index == kNoEntry) {
        return 0;
    }
    t.freeHead = e[index].link;
    if (t.freeHead == kNoEntry) {
        t.freeTail = kNoEntry;
    }
    SetName(e[index], given.name);
    e[index].threadId = given.threadId;
    e[index].link = t.usedHead;
    t.usedHead = index;
    return 1;
}

VYK_API int OsApi_DelThreadInfo(uint32_t threadId) {
    ThreadTable& t = Table();
    TableLock lock(t);
    if (!t.started) {
        return 1;
    }
    if (t.entries == nullptr) {
        return 0;
    }
    Entries& e = *t.entries;
    uint32_t previous = kNoEntry;
    for (uint32_t i = t.usedHead; i != kNoEntry; previous = i, i = e[i].link) {
        if (e[i].threadId != threadId) {
            continue;
        }
        if (previous == kNoEntry) {
            t.usedHead = e[i].link;
        } else {
            e[previous].link = e[i].link;
        }
        std::memset(e[i].name, 0, sizeof(e[i].name));
        e[i].threadId = 0;
        AppendFree(t, i);
        return 1;
    }
    return 0;
}

VYK_API void OsApi_PrintThreadInfo(void) {
    // The lists are copied under the semaphore and printed after it is given back, so that no
    // thread waits for the table while the shell sends to a slow client.
    OsThreadTableView view;
    if (!Snapshot(&view)) {
        return;
    }
    OsApi_Printf(1, 0, "\nThe thread table is listed as below:\n");
    OsApi_Printf(1, 0, "\nThread ID         Thread Name\n");
    for (const TThreadInfo& info : view.used) {
        const std::string name(info.name, strnlen(info.name, sizeof(info.name)));
        OsApi_Printf(1, 0, "%6d            %s\n", static_cast<int>(info.threadId), name.c_str());
    }
}

}  // extern "C"
