// The dispatch queue: messages for remote nodes are queued by the posting tasks and written to
// the nodes' sockets by the one task "JovDispatchTask".
#include <array>
#include <cstdio>
#include <cstring>

#include "jov/jovlog.h"
#include "jov/jovmem.h"
#include "jov/jovos.h"
#include "src/jovcontext.h"
#include "src/jovdispatchwriter.h"
#include "src/jovmsgpost.h"
#include "src/jovnodepool.h"
#include "src/jovstdout.h"

namespace {

constexpr uint8_t kDispatchPriority = 70;
constexpr uint32_t kDispatchStack = 40960;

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

// A message that cannot go to a node: a length beyond the limit or a node id outside the table.
// Logs it and says whether it was one.
bool IsOdd(const CMessage& msg) {
    if (msg.length > JOV_MAX_MSG_LEN) {
        const TIpParts ip = IpParts(JovNodeLastIpGet(msg.dstnode));
        JovLog(1,
               "Jov: dispatch task to node %d (%u.%u.%u.%u) message length error, message "
               "length=%d, alias length=%d.\n",
               static_cast<int>(msg.dstnode), ip.a, ip.b, ip.c, ip.d, static_cast<int>(msg.length),
               static_cast<int>(msg.dstaliaslen));
        return true;
    }
    if (!JovNodePool().IsId(msg.dstnode)) {
        JovLog(1, "Jov: system error: internal message to out dispatch queue\n");
        LogHead(&msg);
        return true;
    }
    return false;
}

}  // namespace

CDispatchPool& JovDispatchPool() {
    static CDispatchPool pool;
    return pool;
}

uint32_t CDispatchPool::NodeMsgPost(uint32_t node, JovMsgPtr msg, uint32_t totalLen) {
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
    if (hMbWrite == 0 || !JovMailboxPut(hMbWrite, msg, jov::NodeSettings().dwQueueTimeoutMs)) {
        JovLog(1, "Jov: send message failed in CDispatchPool::NodeMsgPost().\n");
        std::lock_guard<std::mutex> guard(counterLock);
        --msgIncome;
        return JOV_POST_FAIL;
    }
    return JOV_POST_OK;
}

uint32_t JovNodeRemotePost(JovMsgPtr msg, uint32_t totalLen) {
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
        const TIpParts ip = IpParts(peer);
        JovLog(255, "Jov: postmsg failed due to dstNode %d (%u.%u.%u.%u) not exist.\n",
               static_cast<int>(node), ip.a, ip.b, ip.c, ip.d);
        ++JovCtx().dwGloFailPostNode;
        return JOV_POST_FAIL;
    }
    // Compression, where the node accepts it, is the dispatch task's: it costs the posting task
    // nothing.
    return JovDispatchPool().NodeMsgPost(node, std::move(msg), totalLen);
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
    JovMsgPtr quit = JovAllocMsg(sizeof(CMessage));
    if (!quit) {
        return;
    }
    std::memset(quit.get(), 0, sizeof(CMessage));
    quit->event = JOV_QUIT;
    if (!JovMailboxPut(pool.hMbWrite, quit, jov::NodeSettings().dwQueueTimeoutMs)) {
        jov::StdoutPrintf("Jov: send message to mailbox failed in JovQuit().\n");
    }
}

extern "C" void* DispatchTaskEntry(void* param) {
    auto* pool = static_cast<CDispatchPool*>(param);
    CNodeWriter writer(JovNodePool().dwMaxNodes);
    std::array<CMessage*, CNodeWriter::kMaxTake> taken{};
    bool quit = false;
    while (!quit) {
        // Whatever is queued, up to a batch, in one read.
        uint32_t count = 0;
        if (!ReceiveQueued(pool->hMbRead, taken.data(), taken.size(), &count)) {
            JovTaskDelay(10);
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(pool->counterLock);
            pool->msgProcessed += count;
        }
        writer.Begin(count > 1);
        for (uint32_t i = 0; i < count; ++i) {
            JovMsgPtr msg(taken[i]);
            if (quit || !msg) {
                continue;  // queued behind the quit request: dropped
            }
            if (msg->event == JOV_QUIT && msg->dstnode == 0) {
                quit = true;
                continue;
            }
            if (!IsOdd(*msg)) {
                writer.Take(std::move(msg));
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
    JovDrainMailbox(pool.hMbRead);
    JovCloseMailbox(pool.hMbRead, pool.hMbWrite);
    pool.hMbRead = 0;
    pool.hMbWrite = 0;
    pool.hTask = nullptr;
}
