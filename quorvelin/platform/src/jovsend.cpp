// Synchronous sends. CInstance::send runs inside a handler: it waits on its own application's
// mailbox for the reply and parks every other message meanwhile. JovSend runs on any task: it
// holds the library lock and takes its reply through the one global reply buffer.
//
// Each send carries a sequence number in the header's `reserved` field and its reply carries
// the same number back, so a reply that arrives after its sender gave up is recognised and
// dropped instead of being taken by a later send. CInstance::send's time-out timer carries the
// sequence as its parameter for the same reason.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "jov/jovapp.h"
#include "jov/jovlog.h"
#include "jov/jovmem.h"
#include "jov/jovnode.h"
#include "jov/jovos.h"
#include "src/jovcontext.h"
#include "src/jovmsgpost.h"
#include "src/jovmsgzip.h"

namespace {

constexpr uint32_t kSendTimerId = 10000;

// Guards the global reply buffer's hand-over between the replying task and JovSend.
std::mutex g_replyLock;
// Sequence of the JovSend that waits now; 0 while none waits.
uint16_t g_wAwaitedSeq = 0;

// The next sequence number of a counter; 0 is never used.
uint16_t NextSeq(uint16_t& counter) {
    if (++counter == 0) {
        ++counter;
    }
    return counter;
}

const char* AppName(const CApp* app) {
    return app != nullptr && app->NameGet() != nullptr ? app->NameGet() : "";
}

uint32_t TimerParamOf(const CMessage* msg) {
    uint32_t param = 0;
    if (msg->content != nullptr && msg->length >= sizeof(param)) {
        std::memcpy(&param, msg->content, sizeof(param));
    }
    return param;
}

// What CInstance::send does once the request is built: post it, wait for its reply.
struct TInstSend {
    const CMessage* pHead;    // for the trace
    const char* pchTraceFmt;  // trace title, with the application's name and id
    void* pReply;
    uint16_t wReplySize;
    uint16_t* pwReplyLen;
    uint16_t wTimeout;
};

template <typename PostFn, typename SetTimerFn, typename KillTimerFn>
uint32_t InstSend(CInstance& self, const TInstSend& s, PostFn post, SetTimerFn setTimer,
                  KillTimerFn killTimer) {
    CApp* app = JovCtx().FindApp(self.GetAppID());
    if (app == nullptr) {
        JovPrintf(1, 0, "Jov: fatal error in CInstance::send(): pcApp is NULL.\n");
        return JOV_SEND_ERROR;
    }
    // The wait reads the application's own mailbox: only its own task may do that.
    if (JovTaskSelfID() != app->m_dwTaskId) {
        return JOV_SEND_ERROR;
    }
    const BOOL trcScreen = (app->ScrnTrcFlag() & JOV_TRC_MSG) != 0 ? 1 : 0;
    const BOOL trcFile = (app->FileTrcFlag() & JOV_TRC_MSG) != 0 ? 1 : 0;
    if (trcScreen != 0 || trcFile != 0) {
        char title[300];
        std::snprintf(title, sizeof(title), s.pchTraceFmt, AppName(app),
                      static_cast<int>(app->m_wAppId));
        JovMsgTraceDump(trcScreen, trcFile, title, s.pHead);
    }

    const uint16_t seq = NextSeq(app->m_wSendSeq);
    if (post(seq) != JOV_POST_OK) {
        return JOV_SEND_ERROR;
    }
    const bool timed = s.wTimeout != 0;
    if (timed) {
        setTimer(s.wTimeout, seq);
    }
    auto stopTimer = [&] {
        if (timed) {
            killTimer();
        }
    };

    // Every message read here is owned until it is parked or given back as the reply; whatever
    // else is read goes back to its pool at the end of its turn.
    JovMsgPtr reply;
    while (!reply) {
        JovMsgPtr msg;
        if (!JovMailboxTake(app->m_hMbRead, JOV_WAIT_FOREVER, &msg)) {
            // The mailbox is closed (the application is being ended): nothing more can come.
            JovLog(1, "Jov: CInstance::send JovRcvMsg fail, addr=%d.\n", 0);
            stopTimer();
            return JOV_SEND_ERROR;
        }
        app->MsgProcessedNumInc();
        if (!msg) {
            JovLog(1, "Jov: CInstance::send JovRcvMsg fail, addr=%d.\n", 0);
            continue;
        }
        if (msg->event == JOV_QUIT) {
            // The application ends here, inside the handler that sent. Ending the task unwinds
            // its stack: the quit request is freed here, the message that handler was given by
            // the task loop that owns it.
            app->m_pCurMsg = nullptr;
            msg.reset();
            app->QuitApp();
            JovTaskExit();
            return JOV_SEND_ERROR;
        }
        switch (msg->type) {
            case JOV_MSG_INST_REPLY:
                if (msg->reserved != seq) {
                    continue;  // the reply to an earlier send that gave up: dropped
                }
                // A reply from another node may arrive compressed; the caller gets it expanded,
                // as every handler gets its messages.
                if (!JovMsgExpand(msg)) {
                    JovLog(1, "Jov: Message uncompress failed.\n");
                    stopTimer();
                    return JOV_SEND_ERROR;
                }
                reply = std::move(msg);
                continue;
            case JOV_MSG_TIMEOUT:
                if (msg->event == kSendTimerId) {
                    if (TimerParamOf(msg.get()) == seq) {
                        return JOV_SEND_TIMEOUT;
                    }
                    continue;  // the time-out of an earlier send
                }
                break;
            case JOV_MSG_POST:
            case JOV_MSG_INST_SEND:
            case JOV_MSG_GLOBAL_SEND:
                break;
            default:
                stopTimer();
                JovLog(1, "Jov: unknown message type encountered in CInstance::send.\n");
                return JOV_SEND_ERROR;
        }
        // Parked until the handler that sends returns; the task then takes parked messages
        // first, in the order they arrived.
        if (!app->BakMsgNumInc()) {
            stopTimer();
            JovLog(1, "Jov: send message to mailbox failed in CInstance::send().\n");
            return JOV_SEND_ERROR;
        }
        if (!JovMailboxPut(app->m_hBakMbWrite, msg, 0)) {
            app->BakMsgNumDec();
            stopTimer();
            JovLog(1, "Jov: send message to mailbox failed in CInstance::send().\n");
            return JOV_SEND_ERROR;
        }
    }

    stopTimer();
    if (s.pwReplyLen != nullptr) {
        *s.pwReplyLen = reply->length;
    }
    if (reply->length > s.wReplySize) {
        return JOV_SEND_TOO_LARGE;
    }
    if (s.pReply != nullptr && reply->length > 0) {
        std::memcpy(s.pReply, reply->content, reply->length);
    }
    return JOV_SEND_OK;
}

// JovSend and JovSendByAlias once the request is known: post it under the library lock and
// wait for the reply in the global reply buffer.
template <typename PostFn>
uint32_t GlobalSend(const CMessage& head, PostFn post, void* reply, uint16_t replySize,
                    uint16_t* replyLen, uint16_t timeout) {
    CJovContext& ctx = JovCtx();
    JovTraceGlobal("\nmessage send app %s = %d\n", head);

    CJovSemGuard libLock(ctx.m_hLibLock);
    const uint16_t seq = NextSeq(ctx.m_wGlobalSendSeq);
    {
        std::lock_guard<std::mutex> lock(g_replyLock);
        g_wAwaitedSeq = seq;
        ctx.m_wReplyLen = 0;
        while (JovSemTakeByTime(ctx.m_hSyncReplySem, 0)) {
        }
    }
    if (post(seq) != JOV_POST_OK) {
        std::lock_guard<std::mutex> lock(g_replyLock);
        g_wAwaitedSeq = 0;
        return JOV_SEND_ERROR;
    }
    bool got = JovSemTakeByTime(ctx.m_hSyncReplySem, timeout) != 0;
    uint16_t len = 0;
    {
        std::lock_guard<std::mutex> lock(g_replyLock);
        g_wAwaitedSeq = 0;
        // A reply handed over between the time-out and now is still this send's reply.
        if (!got) {
            got = JovSemTakeByTime(ctx.m_hSyncReplySem, 0) != 0;
        }
        len = ctx.m_wReplyLen;
    }
    if (!got) {
        return JOV_SEND_TIMEOUT;
    }
    if (replyLen != nullptr) {
        *replyLen = len;
    }
    if (len == 0) {
        return JOV_SEND_OK;
    }
    if (reply == nullptr || replySize < len) {
        return JOV_SEND_TOO_LARGE;
    }
    std::memcpy(reply, ctx.m_abyReplyBuf, len);
    std::memset(ctx.m_abyReplyBuf, 0, len);
    ctx.m_wReplyLen = 0;
    return JOV_SEND_OK;
}

}  // namespace

BOOL JovGlobalReplyPut(uint16_t seq, const void* data, uint16_t len) {
    CJovContext& ctx = JovCtx();
    std::lock_guard<std::mutex> lock(g_replyLock);
    if (seq == 0 || seq != g_wAwaitedSeq || len > sizeof(ctx.m_abyReplyBuf)) {
        return 0;  // late or unsolicited
    }
    if (data == nullptr) {
        len = 0;
    }
    if (len > 0) {
        std::memcpy(ctx.m_abyReplyBuf, data, len);
    }
    ctx.m_wReplyLen = len;
    g_wAwaitedSeq = 0;
    JovSemGive(ctx.m_hSyncReplySem);
    return 1;
}

uint32_t CInstance::send(uint32_t dstid, uint16_t event, const void* content, uint16_t length,
                         uint32_t dstnode, void* reply, uint16_t replySize, uint16_t* replyLen,
                         uint16_t timeout) {
    const uint32_t srcid = MAKEIID(m_wAppId, m_wInsId);
    const CMessage head = JovTraceHead(dstid, dstnode, srcid, JovGetLocalID(), event, content,
                                       length, JOV_MSG_INST_SEND, nullptr, 0);
    return InstSend(
        *this, {&head, "message send app %s = %d\n", reply, replySize, replyLen, timeout},
        [&](uint16_t seq) {
            return JovPostMsgSeq(dstid, event, content, length, dstnode, srcid, JovGetLocalID(), 1,
                                 JOV_MSG_INST_SEND, seq);
        },
        [this](uint16_t ms, uint16_t seq) { return SetTimer(kSendTimerId, ms, seq); },
        [this] { return KillTimer(kSendTimerId); });
}

uint32_t CInstance::send(const char* alias, uint8_t aliasLen, uint16_t dstApp, uint16_t event,
                         const void* content, uint16_t length, uint32_t dstnode, void* reply,
                         uint16_t replySize, uint16_t* replyLen, uint16_t timeout) {
    const uint32_t srcid = MAKEIID(m_wAppId, m_wInsId);
    const CMessage head =
        JovTraceHead(MAKEIID(dstApp, CInstance::BY_ALIAS), dstnode, srcid, JovGetLocalID(), event,
                     content, length, JOV_MSG_INST_SEND, alias, aliasLen);
    return InstSend(
        *this, {&head, "\nmessage send app %s =%d\n", reply, replySize, replyLen, timeout},
        [&](uint16_t seq) {
            return JovPostMsgByAliasSeq(alias, aliasLen, dstApp, dstnode, event, content, length,
                                        srcid, JovGetLocalID(), 1, JOV_MSG_INST_SEND, seq);
        },
        [this](uint16_t ms, uint16_t seq) { return SetTimer(kSendTimerId, ms, seq); },
        [this] { return KillTimer(kSendTimerId); });
}

extern "C" {

uint32_t JovSend(uint32_t dstid, uint16_t event, const void* content, uint16_t length,
                 uint32_t dstnode, uint32_t srcid, uint32_t srcnode, void* reply,
                 uint16_t replySize, uint16_t* replyLen, uint16_t timeout) {
    const CMessage head = JovTraceHead(dstid, dstnode, srcid, srcnode, event, content, length,
                                       JOV_MSG_GLOBAL_SEND, nullptr, 0);
    return GlobalSend(
        head,
        [&](uint16_t seq) {
            return JovPostMsgSeq(dstid, event, content, length, dstnode, srcid, srcnode, 1,
                                 JOV_MSG_GLOBAL_SEND, seq);
        },
        reply, replySize, replyLen, timeout);
}

uint32_t JovSendByAlias(const char* alias, uint8_t aliasLen, uint16_t dstApp, uint16_t event,
                        const void* content, uint16_t length, uint32_t dstnode, uint32_t srcid,
                        uint32_t srcnode, void* reply, uint16_t replySize, uint16_t* replyLen,
                        uint16_t timeout) {
    const CMessage head =
        JovTraceHead(MAKEIID(dstApp, CInstance::BY_ALIAS), dstnode, srcid, srcnode, event, content,
                     length, JOV_MSG_GLOBAL_SEND, alias, aliasLen);
    return GlobalSend(
        head,
        [&](uint16_t seq) {
            return JovPostMsgByAliasSeq(alias, aliasLen, dstApp, dstnode, event, content, length,
                                        srcid, srcnode, 1, JOV_MSG_GLOBAL_SEND, seq);
        },
        reply, replySize, replyLen, timeout);
}

}  // extern "C"
