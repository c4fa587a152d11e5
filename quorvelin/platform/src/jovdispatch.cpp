// The dispatch queue: messages for remote nodes are queued by the posting tasks and written to
// the nodes' sockets by the one task "JovDispatchTask".
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "compat/clock.h"
#include "jov/jovlog.h"
#include "jov/jovmem.h"
#include "jov/jovos.h"
#include "jovcontext.h"
#include "jovmsgpost.h"
#include "jovnodepool.h"
#include "jovnodewire.h"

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

// Writes the wire header, the content and the alias in one go. False on a send failure.
bool SendFrame(SOCKHANDLE sock, const CMessage* msg) {
    TJovWireHead head{};
    JovWireEncode(*msg, &head);
    const auto* body = reinterpret_cast<const uint8_t*>(msg) + sizeof(CMessage);
    const size_t bodyLen = static_cast<size_t>(msg->length) + msg->dstaliaslen;
    // Content and alias follow the header in the block (JovPostMsg and the compression build
    // them that way).
    iovec iov[2] = {{&head, sizeof(head)}, {const_cast<uint8_t*>(body), bodyLen}};
    size_t done = 0;
    const size_t total = sizeof(head) + bodyLen;
    while (done < total) {
        iovec part[2];
        int count = 0;
        size_t skip = done;
        for (const iovec& v : iov) {
            if (skip >= v.iov_len) {
                skip -= v.iov_len;
                continue;
            }
            part[count++] = {static_cast<uint8_t*>(v.iov_base) + skip, v.iov_len - skip};
            skip = 0;
        }
        msghdr mh{};
        mh.msg_iov = part;
        mh.msg_iovlen = static_cast<size_t>(count);
        const ssize_t n = sendmsg(sock, &mh, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void SendToNode(CMessage* msg) {
    CNodePool& pool = JovNodePool();
    CJovLogSys& log = JovCtx().m_tLogSys;
    const uint32_t node = msg->dstnode;
    SOCKHANDLE sock = INVALID_SOCKET;
    uint32_t gen = 0;
    uint32_t peer = 0;
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        CNodeEntry& e = pool.At(node);
        peer = e.dwPeerIp;
        if (e.dwInUse != 0 && e.sock != INVALID_SOCKET) {
            sock = e.sock;
            gen = e.dwGen;
            e.bSending = true;
        }
    }
    const TIpParts ip = IpParts(peer);
    if (sock == INVALID_SOCKET) {
        JovFreeMsg(msg);
        JovLog(255, "Jov: dispatch task to node %d (%u.%u.%u.%u) not exists.\n",
               static_cast<int>(node), ip.a, ip.b, ip.c, ip.d);
        ++JovCtx().dwGloFailDispNode;
        return;
    }
    const bool dump = log.m_dwSendDump.load() != 0;
    if (dump) {
        JovPrintf(1, 0, "Jov : Start Send a massage to node %d\r\n", static_cast<int>(node));
        char text[kDumpBuf];
        const int32_t n = MsgDump2Buf(text, sizeof(text), msg);
        JovTrcPrintf(1, 1, "\nJov: message send to node %d\n%.*s", static_cast<int>(node),
                     static_cast<int>(n), text);
    }
    const uint64_t start = compat::RealMonotonicMs();
    const bool ok = SendFrame(sock, msg);
    const int err = errno;
    const auto spent = static_cast<uint32_t>(compat::RealMonotonicMs() - start);
    const uint16_t event = JovGetOriginEvent(msg);
    const auto total = static_cast<uint16_t>(JOV_WIRE_HEAD_LEN + msg->length + msg->dstaliaslen);
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        CNodeEntry& e = pool.At(node);
        e.bSending = false;
        if (e.closeLater != INVALID_SOCKET) {
            close(e.closeLater);
            e.closeLater = INVALID_SOCKET;
        }
        if (ok && e.dwGen == gen && spent >= e.dwMaxSendMs) {
            e.dwMaxSendMs = spent;
            e.wMaxSendEvent = event;
            e.wMaxSendLen = total;
        }
    }
    JovFreeMsg(msg);
    if (ok) {
        if (dump) {
            JovPrintf(1, 0, "Jov : End Send a massage to node %d\r\n", static_cast<int>(node));
        }
        uint32_t seen = pool.dwMaxSendMs.load();
        while (spent > seen && !pool.dwMaxSendMs.compare_exchange_weak(seen, spent)) {
        }
        return;
    }
    JovLog(1, "Jov:  Dispatchtask send message to node %d (%u.%u.%u.%u) fail.\n",
           static_cast<int>(node), ip.a, ip.b, ip.c, ip.d);
    JovLog(1, "\nJov: send errno = %d\n", err);
    if (dump) {
        JovPrintf(1, 0, "Jov : End Send a massage to node %d error\r\n", static_cast<int>(node));
    }
    pool.DeleteNode(node, JOV_DISC_SEND_FAIL, gen);
}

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
    bool compress = false;
    uint32_t peer = 0;
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        if (pool.IsId(node)) {
            const CNodeEntry& e = pool.At(node);
            inUse = e.dwInUse != 0;
            compress = e.dwCompress != 0;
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
    if (msg->length > 0 && msg->event != JOV_NETBRAECHO && msg->event != JOV_NETBRAECHOACK) {
        if (compress) {
            if (!JovCompressMessagePack(&msg, &totalLen)) {
                JovLog(21,
                       "Jov: compress msg fail or the compressed msg size is even large. use "
                       "origin msg\n");
            }
        } else {
            JovLog(21, "Node %u compress not supported\n", node);
        }
    }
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
    CNodePool& nodes = JovNodePool();
    for (;;) {
        CMessage* msg = nullptr;
        uint32_t got = 0;
        const BOOL ret = JovRcvMsg(pool->hMbRead, JOV_WAIT_FOREVER,
                                   reinterpret_cast<uint8_t*>(&msg), sizeof(msg), &got);
        if (ret == 0 || got != sizeof(msg) || msg == nullptr) {
            JovLog(1, "Jov: dispatch task JovRevMsg fail, ret=%d, lenrcv=%d.\n", ret,
                   static_cast<int>(got));
            JovTaskDelay(10);
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(pool->counterLock);
            ++pool->msgProcessed;
        }
        if (msg->event == JOV_QUIT && msg->dstnode == 0) {
            JovFreeMsg(msg);
            break;
        }
        if (msg->length > JOV_MAX_MSG_LEN) {
            const TIpParts ip = IpParts(JovNodeLastIpGet(msg->dstnode));
            JovLog(1,
                   "Jov: dispatch task to node %d (%u.%u.%u.%u) message length error, message "
                   "length=%d, alias length=%d.\n",
                   static_cast<int>(msg->dstnode), ip.a, ip.b, ip.c, ip.d,
                   static_cast<int>(msg->length), static_cast<int>(msg->dstaliaslen));
            JovFreeMsg(msg);
            continue;
        }
        if (!nodes.IsId(msg->dstnode)) {
            JovLog(1, "Jov: system error: internal message to out dispatch queue\n");
            LogHead(msg);
            JovFreeMsg(msg);
            continue;
        }
        SendToNode(msg);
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
