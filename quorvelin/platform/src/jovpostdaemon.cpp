// The post daemon: one task waits on the node server socket, the wake-up pair and every node
// socket at once, accepts new nodes and reassembles the messages arriving from nodes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "compat/clock.h"
#include "compat/socket.h"
#include "jov/jovapp.h"
#include "jov/jovlog.h"
#include "jov/jovmem.h"
#include "jov/jovos.h"
#include "src/jovapphold.h"
#include "src/jovcontext.h"
#include "src/jovmsgpost.h"
#include "src/jovmsgzip.h"
#include "src/jovnodepool.h"
#include "src/jovnodewire.h"

void JovNodeSockOptions(SOCKHANDLE sock, const char* failText, const char* keepAliveFailText);

namespace {

constexpr uint8_t kDaemonPriority = 70;
constexpr uint32_t kDaemonStack = 0x40000;
constexpr uint32_t kDumpBuf = 6000;
// Receive buffer of a node: room for the longest message (header, 32768 content bytes and a
// 255-byte alias) and for several short ones.
constexpr size_t kRxBuf = 65536;
// A message with at least this much of its body still to come is received straight into its
// own block, not copied there from the receive buffer.
constexpr size_t kDirectBody = 4096;
// Bytes one node may deliver per readiness before the other sockets get their turn.
constexpr size_t kReadBudget = 256 * 1024;

// Guards the writing end of the wake-up pair against its closing.
std::mutex g_wakeLock;

// One socket the daemon waits on; node 0 for the server socket and the wake-up pair.
struct TWatch {
    uint32_t dwNode;
    uint32_t dwGen;
};

bool PeerAllowed(uint32_t ipNet) {
    if ((ntohl(ipNet) >> 24) == 127) {
        return true;
    }
    const jov::TNodeSettings s = jov::NodeSettings();
    for (uint32_t i = 0; i < s.dwAllowedPeerNum; ++i) {
        if (s.adwAllowedPeers[i] == ipNet) {
            return true;
        }
    }
    return false;
}

void Accept(SOCKHANDLE server) {
    sockaddr_in peer{};
    socklen_t len = sizeof(peer);
    compat::UniqueFd fd(compat::MoveAboveStdio(
        accept4(server, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC)));
    if (!fd) {
        JovLog(1, "Jov : PostDaemon accept sock connect fail\n");
        return;
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof(text));
    if (!PeerAllowed(peer.sin_addr.s_addr)) {
        JovLog(1, "Jov: client %s is not an allowed peer, closed.\n", text);
        return;
    }
    JovNodeSockOptions(fd.Get(), "\nJov: ConnectTcp: set sock option fail  %d\n",
                       "\nJov: ConnectTcp: set sock option fail  %d\n");
    const jov::TNodeSettings s = jov::NodeSettings();
    const uint32_t node = JovNodePool().RegistNode(std::move(fd), peer.sin_addr.s_addr,
                                                   s.wAcceptHbInterval, s.byAcceptHbTries);
    if (node == 0) {
        JovLog(1, "Jov: client %s accepted but regist to node pool failed, will be closed.\n",
               text);
        return;
    }
    JovLog(1, "Jov: client %s accepted on port %d, the nodeid = %d\n", text,
           static_cast<int>(ntohs(peer.sin_port)), static_cast<int>(node));
}

void TraceReceived(uint32_t node, const CMessage* msg) {
    if (JovCtx().m_tLogSys.m_dwRcvDump.load() == 0) {
        return;
    }
    char text[kDumpBuf];
    const int32_t n = MsgDump2Buf(text, sizeof(text), msg);
    JovTrcPrintf(1, 1, "\nJov: message received from node %d\n%.*s", static_cast<int>(node),
                 static_cast<int>(n), text);
}

// A reply to the global synchronous send: taken only from the node the send went to and with
// the send's sequence number.
void TakeReply(uint32_t node, JovMsgPtr msg) {
    CNodePool& pool = JovNodePool();
    bool awaited = false;
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        awaited = pool.dwAwaitNode == node && pool.wAwaitSeq == msg->reserved;
        if (awaited) {
            pool.dwAwaitNode = 0;
        }
    }
    if (!awaited) {
        JovLog(1, "Jov: node %d sent a reply no send waits for, dropped.\n",
               static_cast<int>(node));
        return;
    }
    if (!JovMsgExpand(msg)) {
        JovLog(1, "Jov: Message uncompress failed.\n");
        return;
    }
    JovGlobalReplyPut(msg->reserved, msg->content, msg->length);
}

void DeliverToApp(uint32_t node, uint32_t peerIp, JovMsgPtr msg) {
    const TIpParts ip = IpParts(peerIp);
    const uint16_t appId = GETAPP(msg->dstid);
    // Only this process ends its applications: a quit from another node, plain or compressed,
    // is refused.
    if (JovGetOriginEvent(msg.get()) == JOV_QUIT) {
        JovLog(1, "Jov: node %d (%u.%u.%u.%u) sent JOV_QUIT to app%d, refused.\n",
               static_cast<int>(node), ip.a, ip.b, ip.c, ip.d, static_cast<int>(appId));
        return;
    }
    if (SendQueIdFind(appId) == 0) {
        char title[128];
        std::snprintf(title, sizeof(title),
                      "\nJov: node %d (%u.%u.%u.%u) recv msg to unexist app%d\n",
                      static_cast<int>(node), ip.a, ip.b, ip.c, ip.d, static_cast<int>(appId));
        JovMsgTraceDump(1, 1, title, msg.get());
        ++JovCtx().dwGloFailPostApp;
        return;
    }
    CJovAppHold hold(appId);
    CApp* app = hold.App();
    if (app == nullptr) {
        JovLog(1, "Jov: App corresponding to AppID %d not exist.\n", static_cast<int>(appId));
        ++JovCtx().dwGloFailPostApp;
        return;
    }
    if (JovAppCountIn(app) > app->maxWaiting) {
        JovLog(1, "Jov: node%d (%u.%u.%u.%u) recv msg to app%d dropped\n", static_cast<int>(node),
               ip.a, ip.b, ip.c, ip.d, static_cast<int>(appId));
        JovAppCountDropped(app);
        app->MsgIncomeNumDec();
        return;
    }
    if (!JovMailboxPut(app->m_hMbWrite, msg, jov::NodeSettings().dwQueueTimeoutMs)) {
        JovAppCountDropped(app);
        JovLog(1,
               "Jov: NodeMsgRcv, message from node%d (%u.%u.%u.%u) send to app%d failed, "
               "discard it.\n",
               static_cast<int>(node), ip.a, ip.b, ip.c, ip.d, static_cast<int>(appId));
        app->MsgIncomeNumDec();
    }
}

void LogLengthError(uint32_t node, const CNodeEntry& e, const CMessage& head) {
    const TIpParts ip = IpParts(e.dwPeerIp);
    JovLog(1,
           "Jov: NodeMsgRcv() encountered length error, message from node%d (%u.%u.%u.%u), "
           "length=%d, alias length=%d.\n",
           static_cast<int>(node), ip.a, ip.b, ip.c, ip.d, static_cast<int>(head.length),
           static_cast<int>(head.dstaliaslen));
}

// A block for a message with the header given; empty after logging when none is left.
JovMsgPtr NewMessage(uint32_t node, const CNodeEntry& e, const CMessage& head) {
    const size_t body = static_cast<size_t>(head.length) + head.dstaliaslen;
    JovMsgPtr msg = JovAllocMsg(static_cast<uint32_t>(sizeof(CMessage) + body));
    if (!msg) {
        const TIpParts ip = IpParts(e.dwPeerIp);
        JovLog(1, "Jov: Node %d (%u.%u.%u.%u) alloc memory failed.\n", static_cast<int>(node), ip.a,
               ip.b, ip.c, ip.d);
        return msg;
    }
    std::memcpy(msg.get(), &head, sizeof(head));
    return msg;
}

// A message whose body is complete in its block: points its content and alias into the block,
// names the sender by this side's node id and hands it on. False (the message dropped) for a
// compressed message that would expand beyond the limits: the stream is then out of step.
bool TakeWhole(uint32_t node, CNodeEntry& e, JovMsgPtr msg, std::vector<JovMsgPtr>& out) {
    auto* body = reinterpret_cast<uint8_t*>(msg.get()) + sizeof(CMessage);
    if (msg->event == JOV_COMPRESS_MSG && !JovZipPrefixValid(body, msg->length)) {
        LogLengthError(node, e, *msg);
        return false;
    }
    msg->content = msg->length > 0 ? body : nullptr;
    msg->dstalias = msg->dstaliaslen > 0 ? body + msg->length : nullptr;
    MsgIdChange(msg.get(), node);
    ++e.dwMsgRecv;
    out.push_back(std::move(msg));
    return true;
}

// Takes every whole message out of the node's receive buffer (pool lock held). A long message
// that is still incomplete moves into its own block, where the rest of it is received. False
// when the stream is out of step: a length beyond the limits, or a compressed message whose
// expanded length is beyond them.
bool TakeMessages(uint32_t node, CNodeEntry& e, std::vector<JovMsgPtr>& out) {
    size_t pos = 0;
    bool ok = true;
    while (e.rxFill - pos >= JOV_WIRE_HEAD_LEN) {
        TJovWireHead wire;
        std::memcpy(&wire, e.rx.data() + pos, sizeof(wire));
        CMessage head;
        JovWireDecode(wire, &head);
        if (head.length > JOV_MAX_MSG_LEN) {
            LogLengthError(node, e, head);
            ok = false;
            break;
        }
        const size_t body = static_cast<size_t>(head.length) + head.dstaliaslen;
        const size_t have = e.rxFill - pos - JOV_WIRE_HEAD_LEN;
        const uint8_t* src = e.rx.data() + pos + JOV_WIRE_HEAD_LEN;
        if (have < body) {
            if (body - have < kDirectBody) {
                break;  // the rest comes into the buffer
            }
            JovMsgPtr msg = NewMessage(node, e, head);
            if (!msg) {
                break;  // taken through the buffer, and dropped when whole
            }
            std::memcpy(reinterpret_cast<uint8_t*>(msg.get()) + sizeof(CMessage), src, have);
            e.pRxMsg = std::move(msg);
            e.rxMsgFill = have;
            pos = e.rxFill;
            break;
        }
        pos += JOV_WIRE_HEAD_LEN + body;
        JovMsgPtr msg = NewMessage(node, e, head);
        if (!msg) {
            continue;  // dropped; the stream stays in step
        }
        std::memcpy(reinterpret_cast<uint8_t*>(msg.get()) + sizeof(CMessage), src, body);
        if (!TakeWhole(node, e, std::move(msg), out)) {
            ok = false;
            break;
        }
    }
    if (pos > 0) {
        std::memmove(e.rx.data(), e.rx.data() + pos, e.rxFill - pos);
        e.rxFill -= pos;
    }
    return ok;
}

// What one readiness of a node socket gave.
struct TRecvResult {
    bool failed = false;     // closed or broken
    bool outOfStep = false;  // a length error
    int err = 0;
};

// Receives what the node's socket holds, up to a budget, into the receive buffer or straight
// into the block of a long message (pool lock held), and takes the whole messages out.
TRecvResult ReadNode(uint32_t node, CNodeEntry& e, SOCKHANDLE fd, std::vector<JovMsgPtr>& out) {
    TRecvResult r;
    if (e.rx.size() != kRxBuf) {
        e.rx.assign(kRxBuf, 0);
        e.rxFill = 0;
    }
    size_t budget = kReadBudget;
    for (;;) {
        uint8_t* at = e.rx.data() + e.rxFill;
        size_t want = kRxBuf - e.rxFill;
        if (e.pRxMsg != nullptr) {
            const size_t body = static_cast<size_t>(e.pRxMsg->length) + e.pRxMsg->dstaliaslen;
            at = reinterpret_cast<uint8_t*>(e.pRxMsg.get()) + sizeof(CMessage) + e.rxMsgFill;
            want = body - e.rxMsgFill;
        }
        const ssize_t n = recv(fd, at, want, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return r;
        }
        if (n <= 0) {
            r.err = n < 0 ? errno : 0;
            r.failed = true;
            return r;
        }
        const auto got = static_cast<size_t>(n);
        if (e.pRxMsg != nullptr) {
            e.rxMsgFill += got;
            if (got == want) {
                e.rxMsgFill = 0;
                r.outOfStep = !TakeWhole(node, e, std::move(e.pRxMsg), out);
            }
        } else {
            e.rxFill += got;
            r.outOfStep = !TakeMessages(node, e, out);
        }
        if (r.outOfStep || got < want || got >= budget) {
            return r;  // out of step, or the socket is drained, or enough for one turn
        }
        budget -= got;
    }
}

// Reads what a readable node socket holds and hands on every whole message.
void NodeMsgRcv(uint32_t node, uint32_t gen, SOCKHANDLE fd) {
    CNodePool& pool = JovNodePool();
    std::vector<JovMsgPtr> msgs;
    TRecvResult r;
    uint32_t peer = 0;
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        CNodeEntry& e = pool.At(node);
        if (e.dwInUse == 0 || e.dwGen != gen || e.sock.Get() != fd) {
            return;  // deleted meanwhile
        }
        peer = e.dwPeerIp;
        const uint64_t start = compat::RealMonotonicMs();
        r = ReadNode(node, e, fd, msgs);
        const auto spent = static_cast<uint32_t>(compat::RealMonotonicMs() - start);
        uint32_t seen = pool.dwMaxRecvMs.load();
        while (spent > seen && !pool.dwMaxRecvMs.compare_exchange_weak(seen, spent)) {
        }
    }
    const TIpParts ip = IpParts(peer);
    for (JovMsgPtr& msg : msgs) {
        TraceReceived(node, msg.get());
        if (msg->type == JOV_MSG_GLOBAL_REPLY) {
            TakeReply(node, std::move(msg));
        } else {
            DeliverToApp(node, peer, std::move(msg));
        }
    }
    if (r.failed) {
        JovLog(1, "Jov: node %d (%u.%u.%u.%u) recv msg fail, will be deleted. SockErr=%d\n",
               static_cast<int>(node), ip.a, ip.b, ip.c, ip.d, r.err);
    }
    if (r.failed || r.outOfStep) {
        pool.DeleteNode(node, JOV_DISC_RECV_FAIL, gen);
    }
}

// Empties the wake-up pair. False when its writing end is closed (the library quits).
bool DrainWake(SOCKHANDLE fd) {
    uint8_t buf[512];
    for (;;) {
        const ssize_t n = recv(fd, buf, sizeof(buf), MSG_DONTWAIT);
        if (n > 0) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return true;
        }
        return false;
    }
}

// The sockets to wait on: the server socket, the wake-up pair and every connected node.
void BuildWatchList(std::vector<pollfd>& fds, std::vector<TWatch>& watch) {
    CNodePool& pool = JovNodePool();
    fds.clear();
    watch.clear();
    std::lock_guard<std::mutex> guard(pool.lock);
    if (pool.wakeRead) {
        fds.push_back({pool.wakeRead.Get(), POLLIN, 0});
        watch.push_back({0, 0});
    }
    if (pool.serverSock) {
        fds.push_back({pool.serverSock.Get(), POLLIN, 0});
        watch.push_back({0, 1});
    }
    for (uint32_t id = 1; id <= pool.dwMaxNodes; ++id) {
        const CNodeEntry& e = pool.At(id);
        if (e.dwInUse != 0 && e.dwConnected != 0 && e.sock) {
            fds.push_back({e.sock.Get(), POLLIN, 0});
            watch.push_back({id, e.dwGen});
        }
    }
}

}  // namespace

BOOL NodeWakePairOpen() {
    int pair[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) {
        return 0;
    }
    CNodePool& pool = JovNodePool();
    std::lock_guard<std::mutex> wake(g_wakeLock);
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.wakeRead.Reset(compat::MoveAboveStdio(pair[0]));
    pool.wakeWrite.Reset(compat::MoveAboveStdio(pair[1]));
    return pool.wakeRead && pool.wakeWrite ? 1 : 0;
}

BOOL PostDaemonStart() {
    TASKID taskId = 0;
    TASKHANDLE task = JovTaskCreate(PostDaemon, "JovPostDaemon", kDaemonPriority, kDaemonStack,
                                    nullptr, 0, &taskId);
    if (task == nullptr) {
        return 0;
    }
    JovCtx().m_tTaskList.Add(task, taskId, "JovPostDaemon");
    return 1;
}

void NodeLayerQuitBegin() {
    CNodePool& pool = JovNodePool();
    {
        std::lock_guard<std::mutex> wake(g_wakeLock);
        std::lock_guard<std::mutex> guard(pool.lock);
        pool.wakeWrite.Reset();
    }
    std::lock_guard<std::mutex> guard(pool.lock);
    for (uint32_t id = 1; id <= pool.dwMaxNodes; ++id) {
        if (pool.At(id).sock) {
            shutdown(pool.At(id).sock.Get(), SHUT_RDWR);
        }
    }
}

void NodeLayerQuitEnd() {
    CNodePool& pool = JovNodePool();
    DispatchSysClose();
    pool.ResetAll();
    std::lock_guard<std::mutex> wake(g_wakeLock);
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.serverSock.Reset();
    pool.wakeRead.Reset();
    pool.wakeWrite.Reset();
    pool.wServerPort = 0;
}

extern "C" {

MAILBOXID SendQueIdFind(uint16_t appId) {
    const CApp* app = JovCtx().FindApp(appId);
    return app != nullptr ? app->m_hMbWrite : 0;
}

MAILBOXID RcvQueIdFind(uint16_t appId) {
    const CApp* app = JovCtx().FindApp(appId);
    return app != nullptr ? app->m_hMbRead : 0;
}

void SockChangeNotify(void) {
    static const uint8_t kWake[JOV_WIRE_HEAD_LEN] = {};
    std::lock_guard<std::mutex> wake(g_wakeLock);
    const SOCKHANDLE fd = JovNodePool().wakeWrite.Get();
    if (fd != INVALID_SOCKET) {
        // A full pair already holds a wake-up; nothing is lost when this one does not fit.
        (void)!send(fd, kWake, sizeof(kWake), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
}

void* PostDaemon(void* /*param*/) {
    CJovContext& ctx = JovCtx();
    std::vector<pollfd> fds;
    std::vector<TWatch> watch;
    while (ctx.m_dwQuit.load() == 0) {
        BuildWatchList(fds, watch);
        const int n = poll(fds.data(), fds.size(), -1);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            JovTaskDelay(100);
            continue;
        }
        if (ctx.m_dwQuit.load() != 0) {
            break;
        }
        bool quit = false;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            if (watch[i].dwNode != 0) {
                NodeMsgRcv(watch[i].dwNode, watch[i].dwGen, fds[i].fd);
            } else if (watch[i].dwGen == 1) {
                Accept(fds[i].fd);
            } else if (!DrainWake(fds[i].fd)) {
                quit = true;
            }
        }
        if (quit) {
            break;
        }
    }
    // Quitting: the node sockets, the server socket and the pair are closed by the library's
    // stop once every task has ended.
    return nullptr;
}

}  // extern "C"
