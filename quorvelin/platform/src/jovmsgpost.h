#pragma once
// Internal pieces of messaging shared by the posting, receiving and sending files.
#include <atomic>
#include <cstdint>

#include "jov/jovapi.h"
#include "jov/jovmsg.h"
#include "jov/jovos.h"
#include "src/jovblockptr.h"

// JovPostMsg / JovPostMsgByAlias with the header's send sequence (`reserved`) set: a
// synchronous request carries the sequence of its send, a reply the sequence of its request.
uint32_t JovPostMsgSeq(uint32_t dstid, uint16_t event, const void* content, uint16_t length,
                       uint32_t dstnode, uint32_t srcid, uint32_t srcnode, BOOL droppable,
                       uint8_t type, uint16_t seq);
uint32_t JovPostMsgByAliasSeq(const char* alias, uint8_t aliasLen, uint16_t dstApp,
                              uint32_t dstnode, uint16_t event, const void* content,
                              uint16_t length, uint32_t srcid, uint32_t srcnode, BOOL droppable,
                              uint8_t type, uint16_t seq);

// Traces title (already formatted) followed by the message dump of msg (MsgDump2Buf), as one
// record.
void JovMsgTraceDump(BOOL toScreen, BOOL toFile, const char* title, const CMessage* msg);
// The header a trace dumps for a message about to be built from these parts; content and alias
// are borrowed.
CMessage JovTraceHead(uint32_t dstid, uint32_t dstnode, uint32_t srcid, uint32_t srcnode,
                      uint16_t event, const void* content, uint16_t length, uint8_t type,
                      const char* alias, uint8_t aliasLen);
// Traces a message of a library-wide post or send (JovPost, JovSend and their alias forms) when
// the global message trace bit is on; fmt names the destination application ("%s = %d").
void JovTraceGlobal(const char* fmt, const CMessage& head);

// Hands a local reply to the waiting JovSend: taken only when seq is the sequence of the send
// that is waiting now; a late or unsolicited reply is dropped. 1 when taken.
BOOL JovGlobalReplyPut(uint16_t seq, const void* data, uint16_t len);

// Frees every message waiting in a mailbox, without waiting for more.
void JovDrainMailbox(MAILBOXID readEnd);

struct CApp;

// An application's message counters are changed by the posting tasks, its own task and the
// timer task and read by the show commands: each is one atomic word, changed without a lock.
inline std::atomic_ref<uint32_t> JovAppCounter(uint32_t& counter) {
    return std::atomic_ref<uint32_t>(counter);
}

// Counts one message in at app (CApp::MsgIncomeNumInc) and returns the number waiting, this
// message included.
uint32_t JovAppCountIn(CApp* app);
// Counts one message of app dropped.
void JovAppCountDropped(CApp* app);

// Holds a library semaphore (the application lock, the library lock) for one scope.
class CJovSemGuard {
public:
    explicit CJovSemGuard(SEMHANDLE sem) : m_hSem(sem) { m_bHeld = JovSemTake(m_hSem) != 0; }
    ~CJovSemGuard() {
        if (m_bHeld) {
            JovSemGive(m_hSem);
        }
    }
    CJovSemGuard(const CJovSemGuard&) = delete;
    CJovSemGuard& operator=(const CJovSemGuard&) = delete;

private:
    SEMHANDLE m_hSem;
    bool m_bHeld = false;
};
