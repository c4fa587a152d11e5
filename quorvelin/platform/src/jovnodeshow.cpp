// The node pool and dispatch pool listings of the shell.
#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

#include "jov/jovlog.h"
#include "jov/jovnode.h"
#include "jov/jovos.h"
#include "src/jovcontext.h"
#include "src/jovnodepool.h"
#include "src/jovtelnet.h"

namespace {

// Prints two listings through JovPrintf, one of the node pool and one of the dispatch pool. The
// node listing works in two phases: under the pool lock it copies the sockets and the entries in
// use into a vector, then it releases the lock and prints from that copy, looking up addresses by
// id on the way. Long node listings rest briefly after a run of lines. The dispatch listing is
// short and prints while it holds the counter lock.
constexpr uint32_t kLinesPerPause = 20;
constexpr uint32_t kPauseMs = 20;

// Takes the address in network byte order, as inet_ntop expects, so callers must not swap it
// first. The zeroed buffer makes a failed conversion come out as an empty string.
std::string IpText(uint32_t ipNet) {
    char buf[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = ipNet;
    inet_ntop(AF_INET, &a, buf, sizeof(buf));
    return buf;
}

// What the listing shows of one node, copied under the pool lock.
struct TNodeView {
    // JovNodeShow fills these members by position, so their order must match its initializer list.
    uint32_t dwId;
    SOCKHANDLE sock;
    uint32_t dwCompress;
    uint32_t dwSent;
    uint32_t dwRecv;
    uint32_t dwCbNum;
    uint16_t wHbInterval;
    uint8_t byHbTries;
    uint32_t dwMaxSendMs;
    uint16_t wMaxSendEvent;
    uint16_t wMaxSendLen;
    TJovNodeCallback atCb[JOV_NODE_DISC_CB_NUM];
};

}  // namespace

extern "C" {

void JovNodeShow(void) {
    CNodePool& pool = JovNodePool();
    JovPrintf(1, 0, "print CNodePool info:\n");
    JovPrintf(1, 0, "-----------------------\n");
    JovPrintf(1, 0, "Jov MSG compression supported\n");
    JovPrintf(1, 0, "current max message waiting %d\n",
              static_cast<int>(JovCtx().m_dwMaxMsgWaiting.load()));
    JovPrintf(1, 0, "current max send interval %d\n", static_cast<int>(pool.dwMaxSendMs.load()));
    // The longest time in milliseconds that one ReadNode call of the post daemon has taken.
    JovPrintf(1, 0, "current max recv interval %d\n", static_cast<int>(pool.dwMaxRecvMs.load()));
    JovPrintf(1, 0, "current max instance interval %d\n",
              static_cast<int>(JovCtx().m_dwMaxHandlerMs.load()));
    JovPrintf(1, 0, "current max node num = %d\n", static_cast<int>(pool.dwMaxNodes));
    JovPrintf(1, 0, "current max fdset size = %d\n", 512);
    std::vector<TNodeView> nodes;
    SOCKHANDLE server = INVALID_SOCKET;
    uint16_t serverPort = 0;
    SOCKHANDLE wakeRead = INVALID_SOCKET;
    SOCKHANDLE wakeWrite = INVALID_SOCKET;
    {
        // Only copying happens under this lock. The post daemon needs the same lock to read any
        // node socket, so printing or pausing inside this block would hold up message reception.
        std::lock_guard<std::mutex> guard(pool.lock);
        server = pool.serverSock.Get();
        serverPort = pool.wServerPort;
        wakeRead = pool.wakeRead.Get();
        wakeWrite = pool.wakeWrite.Get();
        // Node ids run from 1 to dwMaxNodes inclusive; RegistNode returns 0 for failure, so 0 is
        // no valid id.
        for (uint32_t id = 1; id <= pool.dwMaxNodes; ++id) {
            const CNodeEntry& e = pool.At(id);
            if (e.dwInUse == 0) {
                continue;
            }
            TNodeView v{id,
                        e.sock.Get(),
                        e.dwCompress,
                        e.dwMsgSent,
                        e.dwMsgRecv,
                        e.byCallbackNum,
                        e.wHbInterval,
                        e.byHbTriesLimit,
                        e.dwMaxSendMs,
                        e.wMaxSendEvent,
                        e.wMaxSendLen,
                        {}};
            // An array member cannot be initialised from another array, so it starts empty above
            // and is copied here.
            std::memcpy(v.atCb, e.atCallback, sizeof(v.atCb));
            nodes.push_back(v);
        }
    }
    JovPrintf(1, 0, "node server listen Sock = %d\n", server);
    JovPrintf(1, 0, "node server listen Port = %d\n", static_cast<int>(serverPort));
    JovPrintf(1, 0, "node server localInSock = %d\n", wakeRead);
    JovPrintf(1, 0, "node server localOutSock = %d\n", wakeWrite);
    JovPrintf(1, 0, "telnetserver sock = %d\n", -1);
    JovPrintf(1, 0, "telnetserver Port = %d\n", static_cast<int>(JovTelnetPort()));
    JovPrintf(1, 0, "telnetserver client sock = %d\n", -1);
    uint32_t lines = 0;
    for (const TNodeView& v : nodes) {
        JovPrintf(1, 0, "node=%d,sock=%d,", static_cast<int>(v.dwId), v.sock);
        JovPrintf(1, 0, "msg compression=%s,", v.dwCompress != 0 ? "TRUE" : "FALSE");
        TJovNodeAddr addr{};
        // The addresses are not in the copy. They are looked up now, after the lock was released,
        // and are left out when the lookup fails.
        if (JovGetNodeAddr(v.dwId, &addr)) {
            JovPrintf(1, 0, "localAddr(%s@%d),", IpText(addr.dwLocalIp).c_str(),
                      static_cast<int>(addr.wLocalPort));
            JovPrintf(1, 0, "peerAddr(%s@%d)\n", IpText(addr.dwPeerIp).c_str(),
                      static_cast<int>(addr.wPeerPort));
        }
        JovPrintf(1, 0, "\tmsgSend=%d,msgRecv=%d,discCBNum=%d,discTime=%d,discHBs=%d\n",
                  static_cast<int>(v.dwSent), static_cast<int>(v.dwRecv),
                  static_cast<int>(v.dwCbNum), static_cast<int>(v.wHbInterval),
                  static_cast<int>(v.byHbTries));
        // May be null, and passing null to %s is undefined, so the print below puts an empty
        // string in its place.
        const char* name = JovEventDesc(v.wMaxSendEvent);
        JovPrintf(1, 0, "\tMaxSendTime=%dms(%luticks), MaxSendEvent=%d(%s), MaxSendMsgLength=%d\n",
                  static_cast<int>(v.dwMaxSendMs), static_cast<unsigned long>(v.dwMaxSendMs),
                  static_cast<int>(v.wMaxSendEvent), name != nullptr ? name : "",
                  static_cast<int>(v.wMaxSendLen));
        // A node counts as 4 lines, or 5 with a callback line. Five nodes without callbacks reach
        // 5 * 4 = 20 and trigger the pause, as do four nodes with them.
        lines += 4;
        if (v.dwCbNum > 0) {
            JovPrintf(1, 0, "Disconnect inform apps: ");
            // The second bound keeps the index inside atCb even if the copied count exceeds the
            // array.
            for (uint32_t i = 0; i < v.dwCbNum && i < JOV_NODE_DISC_CB_NUM; ++i) {
                JovPrintf(1, 0, "%d,%d ", static_cast<int>(v.atCb[i].wAppId),
                          static_cast<int>(v.atCb[i].wInsId));
            }
            JovPrintf(1, 0, "\n");
            ++lines;
        }
        if (lines >= kLinesPerPause) {
            lines = 0;
            JovTaskDelay(kPauseMs);
        }
    }
    // Read after the listing, so these totals may include disconnects that happened while it was
    // printing, whereas the listed number is the size of the earlier copy.
    const jov::TNodeDiscStats s = jov::NodeDiscStats();
    JovPrintf(1, 0,
              "Total node num listed is %d\nTotal node disconnect times is %d\nnode disconnect by "
              "ConnEcho is %d\nnode disconnect by app is %d\nnode disconnect by send fail is "
              "%d\nnode disconnect by recv fail is %d\n",
              static_cast<int>(nodes.size()), static_cast<int>(s.dwTotal),
              static_cast<int>(s.dwByEcho), static_cast<int>(s.dwByApp),
              static_cast<int>(s.dwBySendFail), static_cast<int>(s.dwByRecvFail));
}

void JovDispatchShow(void) {
    CDispatchPool& pool = JovDispatchPool();
    // Held until the function returns, so all the values below are read under one hold of the
    // lock.
    std::lock_guard<std::mutex> guard(pool.counterLock);
    JovPrintf(1, 0, "print CDispatchPool state:\n");
    JovPrintf(1, 0, "---------------------------------\n");
    JovPrintf(1, 0, "current dipatchtask id %d\n", 0);
    JovPrintf(1, 0, "current send message to node %d\n", static_cast<int>(pool.dwLastNode));
    JovPrintf(1, 0, "maxMsgWaiting %d\n", static_cast<int>(pool.maxMsgWaiting));
    JovPrintf(1, 0, "msgIncome %d\n", static_cast<int>(pool.msgIncome));
    JovPrintf(1, 0, "msgProcessed %d\n", static_cast<int>(pool.msgProcessed));
    JovPrintf(1, 0, "msgWaitingTop %d\n", static_cast<int>(pool.msgWaitingTop));
}

}  // extern "C"
