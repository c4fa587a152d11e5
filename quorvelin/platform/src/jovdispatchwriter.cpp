/*
 * Gathers consecutive messages for one node into a batch and writes them to its socket together.
 * Take opens the node's socket when the destination changes, Add puts each message into the batch,
 * compressed or plain, and Flush writes the batch. Finish must end a run, since it writes what is
 * left and gives the socket back. The node entry is touched only under the pool lock, while the
 * write itself runs without it and relies on the bSending mark.
 */
#include "src/jovdispatchwriter.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <mutex>

#include "jov/jovlog.h"
#include "jov/jovnode.h"
#include "src/jovcontext.h"
#include "src/jovmsgpost.h"
#include "src/jovmsgzip.h"
#include "src/jovnodepool.h"

namespace {

constexpr uint32_t kDumpBuf = 6000;

uint64_t NowNs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace

void CNodeWriter::Take(JovMsgPtr msg) {
    // Only neighbouring messages share a batch: destinations 3, 3, 5, 3 make three batches and
    // open node 3 twice.
    if (msg->dstnode != m_dwNode) {
        Finish();
        Open(msg->dstnode);
    }
    if (m_sock == INVALID_SOCKET) {
        NotExists();
        return;
    }
    // The check comes before Add because the batch has fixed arrays of 64 frames and does not test
    // for room itself. A failed Flush invalidates the socket, hence the second test.
    if (m_batch.Full()) {
        Flush();
        if (m_sock == INVALID_SOCKET) {
            NotExists();
            return;
        }
    }
    Add(std::move(msg));
}

void CNodeWriter::Finish() {
    Flush();
    Close();
}

// Takes the node's socket for the following messages.
void CNodeWriter::Open(uint32_t node) {
    CNodePool& pool = JovNodePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    CNodeEntry& e = pool.At(node);
    m_dwNode = node;
    m_dwPeer = e.dwPeerIp;
    m_sock = INVALID_SOCKET;
    if (e.dwInUse != 0 && e.sock) {
        m_sock = e.sock.Get();
        m_dwGen = e.dwGen;
        m_bCompress = e.dwCompress != 0;
        // Set under the lock together with taking the socket, so that a deletion during the
        // unlocked write leaves the descriptor open until Close.
        e.bSending = true;
    }
}

// Gives the socket back: a deletion meanwhile left closing it to this task.
void CNodeWriter::Close() {
    if (m_dwNode == 0) {
        return;
    }
    if (m_sock != INVALID_SOCKET) {
        CNodePool& pool = JovNodePool();
        std::lock_guard<std::mutex> guard(pool.lock);
        CNodeEntry& e = pool.At(m_dwNode);
        e.bSending = false;
        e.closeLater.Reset();
    }
    m_dwNode = 0;
    m_sock = INVALID_SOCKET;
}

// Logs a message for a node that is gone; the caller drops it.
void CNodeWriter::NotExists() {
    const TIpParts ip = IpParts(m_dwPeer);
    JovLog(255, "Jov: dispatch task to node %d (%u.%u.%u.%u) not exists.\n",
           static_cast<int>(m_dwNode), ip.a, ip.b, ip.c, ip.d);
    ++JovCtx().dwGloFailDispNode;
}

// Node ids start at 1. A changed generation means the id now stands for another connection, so
// what was learned about the old one is reset.
CNodeZipPolicy& CNodeWriter::Policy() {
    TNodeZip& z = m_zip[m_dwNode - 1];
    if (z.dwGen != m_dwGen) {
        z.dwGen = m_dwGen;
        z.policy.Reset();
    }
    return z.policy;
}

// Compresses msg into the batch when the node accepts it and it pays, and gives the header the
// frame travels with; false when it goes as it is.
bool CNodeWriter::AddZipped(const CMessage& msg, CMessage* sent) {
    if (msg.length == 0 || msg.event == JOV_NETBRAECHO || msg.event == JOV_NETBRAECHOACK) {
        return false;
    }
    if (!m_bCompress) {
        JovLog(21, "Node %u compress not supported\n", m_dwNode);
        return false;
    }
    CNodeZipPolicy& policy = Policy();
    uint8_t* room = m_batch.ZipRoom(JovZipRoom(msg.length), msg.dstaliaslen);
    // Without room the message goes plain and the policy is not asked.
    if (room == nullptr || !policy.Try(m_bBusy)) {
        return false;
    }
    const uint64_t start = NowNs();
    const uint32_t zipLen = JovZipContent(Z_BEST_SPEED, msg.event, msg.content, msg.length, room);
    policy.Zipped(msg.length, zipLen, NowNs() - start);
    // Nothing has to be undone here: the batch counts the room as used only in its own AddZipped,
    // so the next message gets the same room.
    if (zipLen == 0) {
        JovLog(21,
               "Jov: compress msg fail or the compressed msg size is even large. use "
               "origin msg\n");
        return false;
    }
    *sent = m_batch.AddZipped(msg, zipLen);
    return true;
}

void CNodeWriter::Add(JovMsgPtr msg) {
    CMessage sent{};
    if (!AddZipped(*msg, &sent)) {
        m_batch.AddPlain(*msg);
        sent = *msg;
    }
    if (JovCtx().m_tLogSys.m_dwSendDump.load() != 0) {
        JovPrintf(1, 0, "Jov : Start Send a massage to node %d\r\n", static_cast<int>(m_dwNode));
        char text[kDumpBuf];
        const int32_t n = MsgDump2Buf(text, sizeof(text), &sent);
        JovTrcPrintf(1, 1, "\nJov: message send to node %d\n%.*s", static_cast<int>(m_dwNode),
                     static_cast<int>(n), text);
    }
    const auto total = static_cast<uint32_t>(JOV_WIRE_HEAD_LEN + sent.length + sent.dstaliaslen);
    // On equal lengths the later message wins. The event is looked up through JovGetOriginEvent
    // because a compressed header carries JOV_COMPRESS_MSG instead.
    if (total >= m_dwLongest) {
        m_dwLongest = total;
        m_wLongestEvent = JovGetOriginEvent(&sent);
    }
    // The plain frames point into the message block, so its owner is kept until Flush has written
    // the batch.
    m_msgs.push_back(std::move(msg));
}

// Writes the gathered frames; a failure deletes the node.
void CNodeWriter::Flush() {
    if (m_batch.Frames() == 0) {
        return;
    }
    const bool dump = JovCtx().m_tLogSys.m_dwSendDump.load() != 0;
    // Read before the write, because Write empties the batch on success and on failure alike.
    const size_t bytes = m_batch.Bytes();
    bool waited = false;
    const uint64_t start = NowNs();
    const bool ok = m_batch.Write(m_sock, &waited);
    const int err = errno;
    const uint64_t ns = NowNs() - start;
    const auto spent = static_cast<uint32_t>(ns / 1000000);
    const size_t frames = m_msgs.size();
    m_msgs.clear();
    CNodePool& pool = JovNodePool();
    if (ok) {
        Policy().Wrote(bytes, ns, waited);
        {
            std::lock_guard<std::mutex> guard(pool.lock);
            CNodeEntry& e = pool.At(m_dwNode);
            // The lock was not held during the write, so the entry may belong to a newer
            // connection by now; its maximum is left alone then.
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
        // A failed exchange reloads seen: with spent 9 and seen 5, another task storing 12 ends
        // the loop and keeps the 12.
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
    // Copied because Close sets m_dwNode to 0. Close runs before DeleteNode so that the node is no
    // longer marked as sending when it is deleted.
    const uint32_t node = m_dwNode;
    const uint32_t gen = m_dwGen;
    Close();
    pool.DeleteNode(node, JOV_DISC_SEND_FAIL, gen);
    // The following messages for the node find it gone.
    m_dwNode = node;
    // With the node kept and no socket, Take drops its further messages through NotExists until
    // the destination changes or Finish is called.
    m_sock = INVALID_SOCKET;
}
