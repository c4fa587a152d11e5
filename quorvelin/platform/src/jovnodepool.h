#pragma once
// The node table and the dispatch queue: internal state of the node layer, shared by the
// connecting and accepting code, the post daemon, the dispatch task and the node manager.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "compat/unique_fd.h"
#include "jov/jovapi.h"
#include "jov/jovmsg.h"
#include "jov/jovnode.h"
#include "src/jovblockptr.h"

// An unused disconnect-callback pair.
#define JOV_NODE_CB_FREE_INS 0xFFFB

struct TJovNodeCallback {
    uint16_t wAppId;
    uint16_t wInsId;
};

// One node. Guarded by the pool lock.
struct CNodeEntry {
    uint32_t dwInUse = 0;
    uint32_t dwConnected = 0;
    uint32_t dwPeerIp = 0;  // network order; kept after deletion
    compat::UniqueFd sock;
    TJovNodeCallback atCallback[JOV_NODE_DISC_CB_NUM] = {};
    uint8_t byCallbackNum = 0;
    uint32_t dwMsgRecv = 0;
    uint32_t dwMsgSent = 0;
    uint16_t wHbInterval = 0;
    uint16_t wHbCounter = 0;
    uint32_t dwNodeCheck = 1;
    uint32_t dwEchoAnswered = 0;
    uint8_t byHbTriesLimit = 0;
    uint8_t byHbTries = 0;
    uint32_t dwCompress = 0;
    uint32_t dwMaxSendMs = 0;
    uint16_t wMaxSendEvent = 0;
    uint16_t wMaxSendLen = 0;

    // Registration number: tells a task that let go of the lock whether the entry it worked on
    // is still the same connection.
    uint32_t dwGen = 0;
    // Bytes received and not yet taken as a whole message (the post daemon's receive state).
    std::vector<uint8_t> rx;
    size_t rxFill = 0;
    // A long message being received straight into its block, and the body bytes it has.
    JovMsgPtr pRxMsg;
    size_t rxMsgFill = 0;
    // The dispatch task is sending on the socket: a deletion meanwhile shuts the socket down
    // and leaves closing it to the dispatch task, so the number is not reused under its send.
    bool bSending = false;
    compat::UniqueFd closeLater;
};

struct CNodePool {
    // Sizes the table (1..10240 entries, 1..10240 dispatch messages). 0 when out of range.
    BOOL Init(uint32_t maxNodes, uint32_t maxDispatchMsgs);
    // Every entry free, sockets closed, receive state dropped.
    void ResetAll();
    // Registers a connected socket, which the entry then owns; the node id, or 0 when no entry
    // is free (the socket is closed).
    uint32_t RegistNode(compat::UniqueFd sock, uint32_t peerIp, uint16_t hbInterval,
                        uint8_t hbTries);
    // Deletes node id for the reason; with gen not 0 only while the entry still holds that
    // registration. 1 when deleted.
    BOOL DeleteNode(uint32_t id, uint32_t reason, uint32_t gen = 0);
    bool IsId(uint32_t id) const { return id >= 1 && id <= dwMaxNodes; }
    // The entry of id 1..maxNodes (caller holds the lock or reads a single word).
    CNodeEntry& At(uint32_t id) { return entries[id - 1]; }

    std::mutex lock;
    std::vector<CNodeEntry> entries;
    uint32_t dwMaxNodes = 0;
    uint32_t dwMaxDispatchMsgs = 0;
    uint32_t dwLastId = 0;

    compat::UniqueFd serverSock;
    uint16_t wServerPort = 0;
    // The post daemon's wake-up pair: the daemon waits on the read end.
    compat::UniqueFd wakeRead;
    compat::UniqueFd wakeWrite;

    std::atomic<uint32_t> dwDiscTotal{0};
    std::atomic<uint32_t> adwDiscByReason[5] = {};

    std::atomic<uint32_t> dwMaxSendMs{0};
    std::atomic<uint32_t> dwMaxRecvMs{0};

    // The global synchronous send waiting for a reply from a node: its node and sequence.
    uint32_t dwAwaitNode = 0;
    uint16_t wAwaitSeq = 0;
};

CNodePool& JovNodePool();

struct CDispatchPool {
    MAILBOXID hMbRead = 0;
    MAILBOXID hMbWrite = 0;
    TASKHANDLE hTask = nullptr;
    std::mutex counterLock;
    uint32_t msgIncome = 0;
    uint32_t msgProcessed = 0;
    uint32_t maxMsgWaiting = 0;
    uint32_t msgWaitingTop = 0;
    uint32_t dwLastNode = 0;

    // Queues a message for its node: JOV_POST_OK, or JOV_POST_FAIL (the message is freed).
    uint32_t NodeMsgPost(uint32_t node, JovMsgPtr msg, uint32_t totalLen);
};

CDispatchPool& JovDispatchPool();

// Start and stop pieces called by JovInit and JovQuit, in this order.
BOOL DispatchSysInit();
void DispatchSysExit();
// Closes the dispatch queue once its task has ended, freeing what was left in it.
void DispatchSysClose();
// Opens the post daemon's wake-up pair. 1 / 0.
BOOL NodeWakePairOpen();
BOOL PostDaemonStart();
// Creates the node manager application and starts it. 1 / 0.
BOOL NodeManStart();
// Quitting: closes the writing end of the wake-up pair (the post daemon ends on it) and shuts
// every node socket down so that no task stays blocked on one.
void NodeLayerQuitBegin();
// After every task has ended: closes what is left and empties the node table.
void NodeLayerQuitEnd();

// The remote path of posting: msg (of totalLen bytes) to its dstnode. JOV_POST_OK queued,
// JOV_POST_FAIL refused (the message is freed).
uint32_t JovNodeRemotePost(JovMsgPtr msg, uint32_t totalLen);

// Prints "[a.b.c.d]" parts of a network-order IPv4 address.
struct TIpParts {
    unsigned a, b, c, d;
};
inline TIpParts IpParts(uint32_t ipNet) {
    const auto* p = reinterpret_cast<const uint8_t*>(&ipNet);
    return {p[0], p[1], p[2], p[3]};
}
