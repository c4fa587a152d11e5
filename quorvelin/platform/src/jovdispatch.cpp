// The dispatch queue: messages for remote nodes are queued by the posting tasks and written to
// the nodes' sockets by the one task "JovDispatchTask".
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "jov/jovlog.h"
#include "jov/jovmem.h"
#include "jov/jovos.h"
#include "jovcontext.h"
#include "jovdispatchbatch.h"
#include "jovdispatchzip.h"
#include "jovmsgpost.h"
#include "jovmsgzip.h"
#include "jovnodepool.h"

namespace {

constexpr uint8_t kDispatchPriority = 70;
constexpr uint32_t kDispatchStack = 40960;
constexpr uint32_t kDumpBuf = 6000;

void LogHead(const CMessage* msg) {
    JovLog(1, "pMsg srcnode(%d) dstnode(%d) dstid(%d) srcid(%d) type(%d) event(%d) length(%d)\n",
           static_cast<int>(msg->srcnode), static_cast<int>(msg->dstnode),
           static_cast<int>(msg->dstid), static_cast<int>(msg->srcid), static_cast<int>(msg->type),
           static_cast<int>(msg->event), static_cast<int>(msg->length));
}

// Waits for the queue and takes whatever it holds, up to max message pointers, in one read.
// False after logging a failed read.
bool ReceiveQueued(MAILBOXID mailbox, CMessage** msgs, size_t max, uint32_t* count) {
    auto* bytes = reinterpret_cast<uint8_t*>(msgs);
    const auto want = static_cast<uint32_t>(max * sizeof(CMessage*));
    uint32_t got = 0;
    BOOL ret = JovRcvMsg(mailbox, JOV_WAIT_FOREVER, bytes, want, &got);
    // Pointers enter the queue whole; should a read ever end inside one, its rest follows.
    while (ret != 0 && got % sizeof(CMessage*) != 0) {
        uint32_t more = 0;
        ret = JovRcvMsg(mailbox, JOV_WAIT_FOREVER, bytes + got,
                        static_cast<uint32_t>(sizeof(CMessage*) - got % sizeof(CMessage*)), &more);
        got += more;
    }
    if (ret == 0 || got == 0) {
        JovLog(1, "Jov: dispatch task JovRevMsg fail, ret=%d, lenrcv=%d.\n", ret,
               static_cast<int>(got));
        return false;
    }
    *count = got / static_cast<uint32_t>(sizeof(CMessage*));
    return true;
}

uint64_t NowNs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// A message that is not plainly bound for a node: the quit request, a length beyond the limit
// or a node id outside the table. Handles it and says whether it was one.
bool RefuseOdd(CMessage* msg) {
    if (msg->length > JOV_MAX_MSG_LEN) {
        const TIpParts ip = IpParts(JovNodeLastIpGet(msg->dstnode));
        JovLog(1,
               "Jov: dispatch task to node %d (%u.%u.%u.%u) message length error, message "
               "length=%d, alias length=%d.\n",
               static_cast<int>(msg->dstnode), ip.a, ip.b, ip.c, ip.d,
               static_cast<int>(msg->length), static_cast<int>(msg->dstaliaslen));
        JovFreeMsg(msg);
        return true;
    }
    if (!JovNodePool().IsId(msg->dstnode)) {
        JovLog(1, "Jov: system error: internal message to out dispatch queue\n");
        LogHead(msg);
        JovFreeMsg(msg);
        return true;
    }
    return false;
}

// Compression state of each node, kept by the dispatch task alone; a node id taken by a new
// connection starts afresh.
struct TNodeZip {
    uint32_t dwGen = 0;
    CNodeZipPolicy policy;
};

// Writes the queued messages of one node at a time: consecutive messages for the same node go
// out together in one gathered write, compressed where the node accepts it and it pays.
class CNodeWriter {
public:
    explicit CNodeWriter(uint32_t maxNodes) : m_zip(maxNodes) {}
    CNodeWriter(const CNodeWriter&) = delete;
    CNodeWriter& operator=(const CNodeWriter&) = delete;

    // Starts on a batch taken from the queue; busy: more than one message had been waiting.
    void Begin(bool busy) { m_bBusy = busy; }

    // Takes one message for its node (an id of the table); the writer frees it.
    void Take(CMessage* msg) {
        if (msg->dstnode != m_dwNode) {
            Flush();
            Open(msg->dstnode);
        }
        if (m_sock == INVALID_SOCKET) {
            NotExists(msg);
            return;
        }
        if (m_batch.Full()) {
            Flush();
            if (m_sock == INVALID_SOCKET) {
                NotExists(msg);
                return;
            }
        }
        Add(msg);
    }

    // Writes what is gathered and lets go of the node.
    void Finish() {
        Flush();
        Close();
    }

private:
    // Takes the node's socket for the following messages.
    void Open(uint32_t node) {
        CNodePool& pool = JovNodePool();
        std::lock_guard<std::mutex> guard(pool.lock);
        CNodeEntry& e = pool.At(node);
        m_dwNode = node;
        m_dwPeer = e.dwPeerIp;
        m_sock = INVALID_SOCKET;
        if (e.dwInUse != 0 && e.sock != INVALID_SOCKET) {
            m_sock = e.sock;
            m_dwGen = e.dwGen;
            m_bCompress = e.dwCompress != 0;
            e.bSending = true;
        }
    }

    // Gives the socket back: a deletion meanwhile left closing it to this task.
    void Close() {
        if (m_dwNode == 0) {
            return;
        }
        if (m_sock != INVALID_SOCKET) {
            CNodePool& pool = JovNodePool();
            std::lock_guard<std::mutex> guard(pool.lock);
            CNodeEntry& e = pool.At(m_dwNode);
            e.bSending = false;
            if (e.closeLater != INVALID_SOCKET) {
                close(e.closeLater);
                e.closeLater = INVALID_SOCKET;
            }
        }
        m_dwNode = 0;
        m_sock = INVALID_SOCKET;
    }

    void NotExists(CMessage* msg) {
        const TIpParts ip = IpParts(m_dwPeer);
        JovFreeMsg(msg);
        JovLog(255, "Jov: dispatch task to node %d (%u.%u.%u.%u) not exists.\n",
               static_cast<int>(m_dwNode), ip.a, ip.b, ip.c, ip.d);
        ++JovCtx().dwGloFailDispNode;
    }

    CNodeZipPolicy& Policy() {
        TNodeZip& z = m_zip[m_dwNode - 1];
        if (z.dwGen != m_dwGen) {
            z.dwGen = m_dwGen;
            z.policy.Reset();
        }
        return z.policy;
    }

    // Compresses msg into the batch when the node accepts it and it pays. The header the frame
    // travels with, or null when it goes as it is.
    bool AddZipped(const CMessage& msg, CMessage* sent) {
        if (msg.length == 0 || msg.event == JOV_NETBRAECHO || msg.event == JOV_NETBRAECHOACK) {
            return false;
        }
        if (!m_bCompress) {
            JovLog(21, "Node %u compress not supported\n", m_dwNode);
            return false;
        }
        CNodeZipPolicy& policy = Policy();
        uint8_t* room = m_batch.ZipRoom(JovZipRoom(msg.length), msg.dstaliaslen);
        if (room == nullptr || !policy.Try(m_bBusy)) {
            return false;
        }
        const uint64_t start = NowNs();
        const uint32_t zipLen =
            JovZipContent(Z_BEST_SPEED, msg.event, msg.content, msg.length, room);
        policy.Zipped(msg.length, zipLen, NowNs() - start);
        if (zipLen == 0) {
            JovLog(21,
                   "Jov: compress msg fail or the compressed msg size is even large. use "
                   "origin msg\n");
            return false;
        }
        *sent = m_batch.AddZipped(msg, zipLen);
        return true;
    }

    void Add(CMessage* msg) {
        CMessage sent{};
        if (!AddZipped(*msg, &sent)) {
            m_batch.AddPlain(*msg);
            sent = *msg;
        }
        if (JovCtx().m_tLogSys.m_dwSendDump.load() != 0) {
            JovPrintf(1, 0, "Jov : Start Send a massage to node %d\r\n",
                      static_cast<int>(m_dwNode));
            char text[kDumpBuf];
            const int32_t n = MsgDump2Buf(text, sizeof(text), &sent);
            JovTrcPrintf(1, 1, "\nJov: message send to node %d\n%.*s", static_cast<int>(m_dwNode),
                         static_cast<int>(n), text);
        }
        const auto total =
            static_cast<uint32_t>(JOV_WIRE_HEAD_LEN + sent.length + sent.dstaliaslen);
        if (total >= m_dwLongest) {
            m_dwLongest = total;
            m_wLongestEvent = JovGetOriginEvent(&sent);
        }
        m_msgs.push_back(msg);
    }

    // Writes the gathered frames; a failure deletes the node.
    void Flush() {
        if (m_batch.Frames() == 0) {
            return;
        }
        const bool dump = JovCtx().m_tLogSys.m_dwSendDump.load() != 0;
        const size_t bytes = m_batch.Bytes();
        bool waited = false;
        const uint64_t start = NowNs();
        const bool ok = m_batch.Write(m_sock, &waited);
        const int err = errno;
        const uint64_t ns = NowNs() - start;
        const auto spent = static_cast<uint32_t>(ns / 1000000);
        for (CMessage* msg : m_msgs) {
            JovFreeMsg(msg);
        }
        const size_t frames = m_msgs.size();
        m_msgs.clear();
        CNodePool& pool = JovNodePool();
        if (ok) {
            Policy().Wrote(bytes, ns, waited);
            {
                std::lock_guard<std::mutex> guard(pool.lock);
                CNodeEntry& e = pool.At(m_dwNode);
                if (e.dwGen == m_dwGen && spent >= e.dwMaxSendMs) {
                    e.dwMaxSendMs = spent;
                    e.wMaxSendEvent = m_wLongestEvent;
                    e.wMaxSendLen = static_cast<uint16_t>(m_dwLongest);
                }
            }
            m_dwLongest = 0;
            if (dump) {
                for (size_t i = 0; i < frames; ++i) {
                    JovPrintf(1, 0, "Jov : End Send a massage to node %d\r\n",
                              static_cast<int>(m_dwNode));
                }
            }
            uint32_t seen = pool.dwMaxSendMs.load();
            while (spent > seen && !pool.dwMaxSendMs.compare_exchange_weak(seen, spent)) {
            }
            return;
        }
        m_dwLongest = 0;
        const TIpParts ip = IpParts(m_dwPeer);
        JovLog(1, "Jov:  Dispatchtask send message to node %d (%u.%u.%u.%u) fail.\n",
               static_cast<int>(m_dwNode), ip.a, ip.b, ip.c, ip.d);
        JovLog(1, "\nJov: send errno = %d\n", err);
        if (dump) {
            JovPrintf(1, 0, "Jov : End Send a massage to node %d error\r\n",
                      static_cast<int>(m_dwNode));
        }
        const uint32_t node = m_dwNode;
        const uint32_t gen = m_dwGen;
        Close();
        pool.DeleteNode(node, JOV_DISC_SEND_FAIL, gen);
        // The following messages for the node find it gone.
        m_dwNode = node;
        m_sock = INVALID_SOCKET;
    }

    std::vector<TNodeZip> m_zip;
    CFrameBatch m_batch;
    std::vector<CMessage*> m_msgs;
    uint32_t m_dwNode = 0;
    uint32_t m_dwGen = 0;
    uint32_t m_dwPeer = 0;
    SOCKHANDLE m_sock = INVALID_SOCKET;
    bool m_bCompress = false;
    bool m_bBusy = false;
    // The longest frame of the batch: its total length and origin event (statistics).
    uint32_t m_dwLongest = 0;
    uint16_t m_wLongestEvent = 0;
};

}  // namespace

CDispatchPool& JovDispatchPool() {
    static CDispatchPool pool;
    return pool;
}

uint32_t CDispatchPool::NodeMsgPost(uint32_t node, CMessage* msg, uint32_t totalLen) {
    (void)totalLen;
    CNodePool& nodes = JovNodePool();
    {
        std::lock_guard<std::mutex> guard(nodes.lock);
        if (nodes.IsId(node) && nodes.At(node).dwInUse != 0) {
            ++nodes.At(node).dwMsgSent;
        }
    }
    {
        std::lock_guard<std::mutex> guard(counterLock);
        ++msgIncome;
        if (msgIncome - msgProcessed > msgWaitingTop) {
            msgWaitingTop = msgIncome - msgProcessed;
        }
        dwLastNode = node;
    }
    if (hMbWrite == 0 || !JovSndMsg(hMbWrite, reinterpret_cast<const uint8_t*>(&msg), sizeof(msg),
                                    jov::NodeSettings().dwQueueTimeoutMs)) {
        JovFreeMsg(msg);
        JovLog(1, "Jov: send message failed in CDispatchPool::NodeMsgPost().\n");
        std::lock_guard<std::mutex> guard(counterLock);
        --msgIncome;
        return 1;
    }
    return 0;
}

uint32_t JovNodeRemotePost(CMessage* msg, uint32_t totalLen) {
    CNodePool& pool = JovNodePool();
    const uint32_t node = msg->dstnode;
    bool inUse = false;
    uint32_t peer = 0;
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        if (pool.IsId(node)) {
            const CNodeEntry& e = pool.At(node);
            inUse = e.dwInUse != 0;
            peer = e.dwPeerIp;
            if (inUse && msg->type == JOV_MSG_GLOBAL_SEND) {
                // The reply of this send may come from this node only.
                pool.dwAwaitNode = node;
                pool.wAwaitSeq = msg->reserved;
            }
        }
    }
    if (!inUse) {
        JovFreeMsg(msg);
        const TIpParts ip = IpParts(peer);
        JovLog(255, "Jov: postmsg failed due to dstNode %d (%u.%u.%u.%u) not exist.\n",
               static_cast<int>(node), ip.a, ip.b, ip.c, ip.d);
        ++JovCtx().dwGloFailPostNode;
        return 1;
    }
    // Compression, where the node accepts it, is the dispatch task's: it costs the posting task
    // nothing.
    return JovDispatchPool().NodeMsgPost(node, msg, totalLen);
}

BOOL DispatchSysInit() {
    CDispatchPool& pool = JovDispatchPool();
    const uint32_t depth = JovNodePool().dwMaxDispatchMsgs;
    {
        std::lock_guard<std::mutex> guard(pool.counterLock);
        pool.msgIncome = 0;
        pool.msgProcessed = 0;
        pool.msgWaitingTop = 0;
        pool.maxMsgWaiting = depth;
        pool.dwLastNode = 0;
    }
    if (!JovCreateMailbox("JovDispatchMailBox", depth, sizeof(CMessage*), &pool.hMbRead,
                          &pool.hMbWrite)) {
        pool.hMbRead = 0;
        pool.hMbWrite = 0;
        return 0;
    }
    TASKID taskId = 0;
    pool.hTask = JovTaskCreate(DispatchTaskEntry, "JovDispatchTask", kDispatchPriority,
                               kDispatchStack, &pool, 0, &taskId);
    if (pool.hTask == nullptr) {
        JovCloseMailbox(pool.hMbRead, pool.hMbWrite);
        pool.hMbRead = 0;
        pool.hMbWrite = 0;
        return 0;
    }
    JovCtx().m_tTaskList.Add(pool.hTask, taskId, "JovDispatchTask");
    return 1;
}

void DispatchSysExit() {
    CDispatchPool& pool = JovDispatchPool();
    if (pool.hMbWrite == 0) {
        return;
    }
    auto* quit = static_cast<CMessage*>(JovAllocMem(sizeof(CMessage)));
    if (quit == nullptr) {
        return;
    }
    std::memset(quit, 0, sizeof(CMessage));
    quit->event = JOV_QUIT;
    if (!JovSndMsg(pool.hMbWrite, reinterpret_cast<const uint8_t*>(&quit), sizeof(quit),
                   jov::NodeSettings().dwQueueTimeoutMs)) {
        JovFreeMem(quit);
        std::printf("Jov: send message to mailbox failed in JovQuit().\n");
        std::fflush(stdout);
    }
}

extern "C" void* DispatchTaskEntry(void* param) {
    auto* pool = static_cast<CDispatchPool*>(param);
    CNodeWriter writer(JovNodePool().dwMaxNodes);
    std::array<CMessage*, CFrameBatch::kMaxFrames> msgs{};
    bool quit = false;
    while (!quit) {
        // Whatever is queued, up to a batch, in one read.
        uint32_t count = 0;
        if (!ReceiveQueued(pool->hMbRead, msgs.data(), msgs.size(), &count)) {
            JovTaskDelay(10);
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(pool->counterLock);
            pool->msgProcessed += count;
        }
        writer.Begin(count > 1);
        for (uint32_t i = 0; i < count; ++i) {
            CMessage* msg = msgs[i];
            if (quit || msg == nullptr) {
                JovFreeMsg(msg);  // queued behind the quit request
                continue;
            }
            if (msg->event == JOV_QUIT && msg->dstnode == 0) {
                JovFreeMsg(msg);
                quit = true;
                continue;
            }
            if (!RefuseOdd(msg)) {
                writer.Take(msg);
            }
        }
        writer.Finish();
    }
    // The queue stays open until every task has ended (NodeLayerQuitEnd): a late poster must
    // not write into a closed descriptor.
    return nullptr;
}

void DispatchSysClose() {
    CDispatchPool& pool = JovDispatchPool();
    if (pool.hMbRead != 0) {
        for (;;) {
            CMessage* msg = nullptr;
            uint32_t got = 0;
            if (!JovRcvMsg(pool.hMbRead, 0, reinterpret_cast<uint8_t*>(&msg), sizeof(msg), &got) ||
                got != sizeof(msg)) {
                break;
            }
            JovFreeMsg(msg);
        }
    }
    JovCloseMailbox(pool.hMbRead, pool.hMbWrite);
    pool.hMbRead = 0;
    pool.hMbWrite = 0;
    pool.hTask = nullptr;
}
