#pragma once
// Owners of the library's pool blocks. A message or a log record taken from a pool or read from a
// mailbox is held by one of these until it is handed on (its pointer written into a mailbox, the
// message given to a node's queue or to the dispatch batch); every path that drops it on the way
// returns it to its pool. They are a single pointer wide and add nothing to a block's journey:
// handing on is a release, dropping is the one free call it always was.
#include <cstdint>
#include <memory>

#include "jov/jovmem.h"
#include "jov/jovmsg.h"
#include "jov/jovos.h"

// Frees a message block together with the reply data a handler attached to it.
void JovFreeMsg(CMessage* msg);

struct TJovBlockFree {
    void operator()(void* block) const noexcept { JovFreeMem(block); }
};

struct TJovMsgFree {
    void operator()(CMessage* msg) const noexcept { JovFreeMsg(msg); }
};

// A block of JovAllocMem, seen as a T.
template <typename T>
using JovBlockPtr = std::unique_ptr<T, TJovBlockFree>;

// A message block, and the reply attached to it while it is being handled.
using JovMsgPtr = std::unique_ptr<CMessage, TJovMsgFree>;

// A block of size bytes from the pools, or an empty owner when none is left.
template <typename T>
JovBlockPtr<T> JovAllocBlock(uint32_t size) {
    return JovBlockPtr<T>(static_cast<T*>(JovAllocMem(size)));
}

// A message block of size bytes (header, content and alias), or an empty owner.
inline JovMsgPtr JovAllocMsg(uint32_t size) {
    return JovMsgPtr(static_cast<CMessage*>(JovAllocMem(size)));
}

// Writes the pointer of owned's block into a mailbox. On success the mailbox's reader owns the
// block and owned is empty; on failure owned still holds it.
template <typename T, typename D>
bool JovMailboxPut(MAILBOXID writeEnd, std::unique_ptr<T, D>& owned, uint32_t timeoutMs) {
    T* block = owned.get();
    if (!JovSndMsg(writeEnd, reinterpret_cast<const uint8_t*>(&block), sizeof(block), timeoutMs)) {
        return false;
    }
    (void)owned.release();
    return true;
}

// Reads one block pointer from a mailbox into the empty owner out (a null pointer read stays an
// empty owner). False when the mailbox failed or nothing came within the time-out. A pointer is
// written in one piece; should it ever arrive split, the rest follows at once.
template <typename T, typename D>
bool JovMailboxTake(MAILBOXID readEnd, uint32_t timeoutMs, std::unique_ptr<T, D>* out) {
    T* block = nullptr;
    auto* bytes = reinterpret_cast<uint8_t*>(&block);
    uint32_t got = 0;
    if (!JovRcvMsg(readEnd, timeoutMs, bytes, sizeof(block), &got)) {
        return false;
    }
    while (got < sizeof(block)) {
        uint32_t more = 0;
        if (!JovRcvMsg(readEnd, JOV_WAIT_FOREVER, bytes + got,
                       static_cast<uint32_t>(sizeof(block) - got), &more)) {
            return false;
        }
        got += more;
    }
    out->reset(block);
    return true;
}
