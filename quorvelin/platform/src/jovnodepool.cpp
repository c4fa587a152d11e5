// The node table: registering and deleting nodes, their disconnect callbacks and the exported
// queries and settings of single nodes.
#include "src/jovnodepool.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "jov/jovapp.h"
#include "jov/jovlog.h"
#include "jov/jovmem.h"
#include "jov/jovmsg.h"
#include "jov/jovnode.h"

namespace {

// Separate from the pool lock, so settings can be read whether or not the caller holds that one.
std::mutex g_settingsLock;
jov::TNodeSettings g_settings;

// App id 0 lies outside the range that registration accepts, so a cleared slot cannot match a real
// pair.
void ClearCallbacks(CNodeEntry& e) {
    for (TJovNodeCallback& cb : e.atCallback) {
        cb = {0, JOV_NODE_CB_FREE_INS};
    }
    e.byCallbackNum = 0;
}

// Closes a node's socket; one the dispatch task is sending on is only shut down, and the
// dispatch task closes it when its send returns. While it still holds one back, any later socket
// of the entry is not the one it sends on and closes at once.
void DropSocket(CNodeEntry& e) {
    if (!e.sock) {
        return;
    }
    // shutdown() comes first because it ends a send or receive that another task is blocked in;
    // closing the descriptor alone would not wake that task.
    shutdown(e.sock.Get(), SHUT_RDWR);
    if (e.bSending && !e.closeLater) {
        e.closeLater = std::move(e.sock);
    } else {
        e.sock.Reset();
    }
}

// The caller holds the pool lock. The peer address stays for JovNodeLastIpGet, and dwGen stays so
// that numbers remembered from an earlier connection keep being refused. bSending and closeLater
// also stay, as they belong to a send that may still be running.
void ResetEntry(CNodeEntry& e) {
    DropSocket(e);
    e.dwInUse = 0;
    e.dwConnected = 0;
    ClearCallbacks(e);
    e.dwEchoAnswered = 0;
    e.dwCompress = 0;
    e.dwMsgRecv = 0;
    e.dwMsgSent = 0;
    e.dwMaxSendMs = 0;
    e.wMaxSendEvent = 0;
    e.wMaxSendLen = 0;
    e.rx.clear();
    // clear() alone keeps the capacity, so a free entry would go on holding the receive memory of
    // its last connection.
    e.rx.shrink_to_fit();
    e.rxFill = 0;
    e.pRxMsg.reset();
    e.rxMsgFill = 0;
}

bool IsAppId(uint32_t appId) {
    return appId >= 1 && appId <= JOV_MAX_APP_NUM;
}

// Checks the node id of the node-check functions.
bool CheckNodeId(uint32_t node) {
    if (!JovNodePool().IsId(node)) {
        JovPrintf(1, 0, "Jov: Node ID %d invalid.\n", static_cast<int>(node));
        return false;
    }
    return true;
}

}  // namespace

CNodePool& JovNodePool() {
    static CNodePool pool;
    return pool;
}

BOOL CNodePool::Init(uint32_t maxNodes, uint32_t maxDispatchMsgs) {
    if (maxNodes < 1 || maxNodes > JOV_MAX_NODE_NUM || maxDispatchMsgs < 1 ||
        maxDispatchMsgs > JOV_MAX_NODE_NUM) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(lock);
    // With an unchanged size the entries are left as they are, registered nodes included. A new
    // size closes the node sockets and starts with fresh entries, whose registration numbers begin
    // at 0 again.
    if (entries.size() != maxNodes) {
        for (CNodeEntry& e : entries) {
            ResetEntry(e);
        }
        entries = std::vector<CNodeEntry>(maxNodes);
        // Default entries hold the pair {0, 0}; this puts the free marker in its place.
        for (CNodeEntry& e : entries) {
            ClearCallbacks(e);
        }
    }
    dwMaxNodes = maxNodes;
    dwMaxDispatchMsgs = maxDispatchMsgs;
    return 1;
}

void CNodePool::ResetAll() {
    std::lock_guard<std::mutex> guard(lock);
    for (CNodeEntry& e : entries) {
        ResetEntry(e);
        // Unlike DeleteNode, this closes a held-back socket at once and forgets the running send,
        // so the dispatch task must not be sending when it is called. It neither posts callbacks
        // nor counts disconnects.
        e.closeLater.Reset();
        e.bSending = false;
    }
    dwAwaitNode = 0;
    wAwaitSeq = 0;
}

uint32_t CNodePool::RegistNode(compat::UniqueFd sock, uint32_t peerIp, uint16_t hbInterval,
                               uint8_t hbTries) {
    std::lock_guard<std::mutex> guard(lock);
    for (uint32_t k = 1; k <= dwMaxNodes; ++k) {
        // The search starts after the id given out last and wraps round, so a freed id is not
        // reused right away. With 4 entries and last id 2 the order is 3, 4, 1, 2. An empty table
        // skips the loop, so there is no division by zero.
        const uint32_t id = (dwLastId + k - 1) % dwMaxNodes + 1;
        CNodeEntry& e = At(id);
        if (e.dwInUse != 0) {
            continue;
        }
        if (e.rxFill != 0) {
            JovLog(1, "Jov: Found an corrupted node!\n");
        }
        // Must come before the new socket is stored, since the reset drops whatever socket the
        // entry holds.
        ResetEntry(e);
        e.dwInUse = 1;
        e.dwConnected = 1;
        e.dwPeerIp = peerIp;
        e.sock = std::move(sock);
        e.wHbInterval = hbInterval;
        e.byHbTriesLimit = hbTries;
        e.wHbCounter = 0;
        e.byHbTries = 0;
        e.dwNodeCheck = 1;
        // Counts as an answer already received, so the first heartbeat interval sends an echo
        // instead of a missed try.
        e.dwEchoAnswered = 1;
        e.dwCompress = 0;
        // Marks a new connection under the same id. It makes the number at least 1 here, which
        // matters because DeleteNode takes 0 as no check.
        ++e.dwGen;
        dwLastId = id;
        return id;
    }
    return 0;
}

// Works in two halves. Under the lock it copies the callbacks, frees the entry and counts; after
// releasing it, it posts JOV_DISCONNECT to each registered instance and wakes the post daemon. Of
// two tasks deleting the same connection, one gets 1 and posts, the other gets 0.
BOOL CNodePool::DeleteNode(uint32_t id, uint32_t reason, uint32_t gen) {
    TJovNodeCallback callbacks[JOV_NODE_DISC_CB_NUM];
    uint32_t count = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!IsId(id)) {
            return 0;
        }
        CNodeEntry& e = At(id);
        if (e.dwInUse == 0 || (gen != 0 && e.dwGen != gen)) {
            return 0;
        }
        count = e.byCallbackNum;
        // Copied before ResetEntry, which wipes the list.
        std::memcpy(callbacks, e.atCallback, sizeof(callbacks));
        ResetEntry(e);
        // Ends the wait for a reply from this node, so that it does not carry over to a later
        // connection with the same id.
        if (dwAwaitNode == id) {
            dwAwaitNode = 0;
        }
        // Counted with the entry's reset, so that whoever sees the node gone sees it counted.
        ++dwDiscTotal;
        // The array has five slots and the reason is the index, so slot 0 stays unused. Other
        // reasons count in the total alone.
        if (reason >= 1 && reason <= 4) {
            ++adwDiscByReason[reason];
        }
    }
    JovPrintf(1, 0, "[jov]: node(%u) discon.reason is %u.\n", id, reason);
    for (uint32_t i = 0; i < count && i < JOV_NODE_DISC_CB_NUM; ++i) {
        NodeDiscCallBack(id, callbacks[i].wAppId, callbacks[i].wInsId);
    }
    SockChangeNotify();
    return 1;
}

namespace jov {

// Returns a copy, so a caller's values stay consistent with each other while another task changes
// the settings.
TNodeSettings NodeSettings() {
    std::lock_guard<std::mutex> guard(g_settingsLock);
    return g_settings;
}

// Stores the settings, then brings them into range: 40 allowed peers become 16, and a tick of 0 ms
// becomes 1. A listening socket that is already open keeps its bind address, because that is
// chosen when it is created.
void SetNodeSettings(const TNodeSettings& settings) {
    std::lock_guard<std::mutex> guard(g_settingsLock);
    g_settings = settings;
    if (g_settings.dwAllowedPeerNum > 16) {
        g_settings.dwAllowedPeerNum = 16;
    }
    if (g_settings.dwTickMs == 0) {
        g_settings.dwTickMs = 1;
    }
}

void ResetNodeSettings() {
    SetNodeSettings(TNodeSettings{});
}

// The counters are loaded one after another without the lock, so a deletion in between can leave
// the total and the single reasons slightly apart.
TNodeDiscStats NodeDiscStats() {
    CNodePool& pool = JovNodePool();
    return {pool.dwDiscTotal.load(), pool.adwDiscByReason[1].load(), pool.adwDiscByReason[2].load(),
            pool.adwDiscByReason[3].load(), pool.adwDiscByReason[4].load()};
}

uint16_t NodeServerPort() {
    CNodePool& pool = JovNodePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    // Tests the socket and not just the number, since wServerPort by itself does not tell whether
    // a server is open.
    return pool.serverSock ? pool.wServerPort : 0;
}

BOOL NodeCompressOn(uint32_t node) {
    CNodePool& pool = JovNodePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    return pool.IsId(node) && pool.At(node).dwInUse != 0 && pool.At(node).dwCompress != 0 ? 1 : 0;
}

}  // namespace jov

extern "C" {

// Passes no registration number, so it ends whichever connection holds the id at that moment.
BOOL JovDisconnectTcpNode(uint32_t node) {
    return JovNodePool().DeleteNode(node, JOV_DISC_BY_APP);
}

BOOL JovIsValidTcpNode(uint32_t node) {
    CNodePool& pool = JovNodePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    // A snapshot: the node may be gone as soon as the lock is released, so later calls still have
    // to cope with an invalid id.
    return pool.IsId(node) && pool.At(node).dwInUse != 0 ? 1 : 0;
}

uint32_t JovNodeIpGet(uint32_t node) {
    CNodePool& pool = JovNodePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    return pool.IsId(node) && pool.At(node).dwInUse != 0 ? pool.At(node).dwPeerIp : 0;
}

uint32_t JovNodeLastIpGet(uint32_t node) {
    CNodePool& pool = JovNodePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    // Differs from JovNodeIpGet in leaving out the in-use test: it gives the address of the last
    // connection until the entry is registered again.
    return pool.IsId(node) ? pool.At(node).dwPeerIp : 0;
}

uint32_t JovNodeLocalIpGet(uint32_t node) {
    CNodePool& pool = JovNodePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    if (!pool.IsId(node) || pool.At(node).dwInUse == 0 || !pool.At(node).sock) {
        return 0;
    }
    sockaddr_in local{};
    socklen_t len = sizeof(local);
    if (getsockname(pool.At(node).sock.Get(), reinterpret_cast<sockaddr*>(&local), &len) != 0) {
        // Tells a failed query apart from 0, which stands for a bad id, a free entry or a missing
        // socket.
        return 0xFFFFFFFFu;
    }
    return local.sin_addr.s_addr;
}

BOOL JovGetNodeAddr(uint32_t node, TJovNodeAddr* addr) {
    if (addr == nullptr) {
        return 0;
    }
    CNodePool& pool = JovNodePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    if (!pool.IsId(node) || pool.At(node).dwInUse == 0 || !pool.At(node).sock) {
        return 0;
    }
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t localLen = sizeof(local);
    socklen_t peerLen = sizeof(peer);
    const SOCKHANDLE sock = pool.At(node).sock.Get();
    // Both queries must succeed before addr is touched, so on 0 the caller's structure is
    // unchanged. Addresses are handed out in network order, ports in host order.
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&local), &localLen) != 0 ||
        getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) {
        return 0;
    }
    addr->dwLocalIp = local.sin_addr.s_addr;
    addr->wLocalPort = ntohs(local.sin_port);
    addr->dwPeerIp = peer.sin_addr.s_addr;
    addr->wPeerPort = ntohs(peer.sin_port);
    return 1;
}

BOOL JovSetHBParam(uint32_t node, uint16_t interval, uint8_t tries) {
    CNodePool& pool = JovNodePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    if (!pool.IsId(node) || pool.At(node).dwInUse == 0) {
        return 0;
    }
    CNodeEntry& e = pool.At(node);
    e.wHbInterval = interval;
    e.byHbTriesLimit = tries;
    // Counting starts again, so the old count is not measured against the new interval. Interval 0
    // turns the heartbeat off for this node, and the next registration of the entry overwrites
    // both values.
    e.wHbCounter = 0;
    e.byHbTries = 0;
    return 1;
}

BOOL JovIsNodeCheckEnable(uint32_t node) {
    if (!CheckNodeId(node)) {
        return 0;
    }
    CNodePool& pool = JovNodePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    return pool.At(node).dwNodeCheck != 0 ? 1 : 0;
}

BOOL JovEnableNodeCheck(uint32_t node) {
    if (!CheckNodeId(node)) {
        return 0;
    }
    CNodePool& pool = JovNodePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.At(node).dwNodeCheck = 1;
    return 1;
}

// Stops the answers to this node's echoes; the heartbeats sent from here go on. Registration sets
// the flag back to 1, so disabling it on a free entry does not last into the next connection.
BOOL JovDisableNodeCheck(uint32_t node) {
    if (!CheckNodeId(node)) {
        return 0;
    }
    CNodePool& pool = JovNodePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.At(node).dwNodeCheck = 0;
    return 1;
}

// Makes this instance the sole one to be told, replacing any registered before. If the node is
// already gone, JOV_DISCONNECT is posted right away, so an instance that registers too late still
// gets the message along with JOV_NODE_CB_NODE_GONE.
uint32_t JovNodeDiscCBReg(uint32_t node, uint16_t appId, uint16_t insId) {
    CNodePool& pool = JovNodePool();
    if (!pool.IsId(node) || !IsAppId(appId)) {
        return JOV_NODE_CB_BAD_ARG;
    }
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        CNodeEntry& e = pool.At(node);
        if (e.dwInUse != 0) {
            ClearCallbacks(e);
            e.atCallback[0] = {appId, insId};
            e.byCallbackNum = 1;
            return JOV_NODE_CB_OK;
        }
    }
    NodeDiscCallBack(node, appId, insId);
    return JOV_NODE_CB_NODE_GONE;
}

// Adds to the list, where JovNodeDiscCBReg replaces it. A pair that is already present returns
// JOV_NODE_CB_FULL, the same code as a full list, so the caller cannot tell the two apart.
uint32_t JovNodeDiscCBRegQ(uint32_t node, uint16_t appId, uint16_t insId) {
    CNodePool& pool = JovNodePool();
    if (!pool.IsId(node) || !IsAppId(appId)) {
        return JOV_NODE_CB_BAD_ARG;
    }
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        CNodeEntry& e = pool.At(node);
        if (e.dwInUse != 0) {
            for (uint32_t i = 0; i < e.byCallbackNum; ++i) {
                if (e.atCallback[i].wAppId == appId && e.atCallback[i].wInsId == insId) {
                    JovPrintf(1, 0, "Jov: curr inst(%d:%d) has already been registered.\n",
                              static_cast<int>(appId), static_cast<int>(insId));
                    return JOV_NODE_CB_FULL;
                }
            }
            // Stops one short of the array size, so the last slot is not filled.
            if (e.byCallbackNum >= JOV_NODE_DISC_CB_NUM - 1) {
                JovPrintf(1, 0, "Jov: Callback instance number has reached maximum.\n");
                return JOV_NODE_CB_FULL;
            }
            e.atCallback[e.byCallbackNum++] = {appId, insId};
            return JOV_NODE_CB_OK;
        }
    }
    NodeDiscCallBack(node, appId, insId);
    return JOV_NODE_CB_NODE_GONE;
}

void NodeDiscCallBack(uint32_t node, uint16_t appId, uint16_t insId) {
    JovPrintf(1, 0, "Jov: post JOV_DISCONNECT message to apps: %d,%d for node: %d\n",
              static_cast<int>(appId), static_cast<int>(insId), static_cast<int>(node));
    // The message stays in this process (destination node 0), and the number of the lost node
    // travels as its 4-byte content.
    JovPost(MAKEIID(appId, insId), JOV_DISCONNECT, &node, sizeof(node), 0, CInstance::BY_ALIAS, 0,
            2000);
}

}  // extern "C"
