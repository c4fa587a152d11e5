// The task of every application: takes messages from the mailbox (parked ones first), routes
// each to its instance or instances, and sends the reply a handler attached.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "jov/jovapp.h"
#include "jov/jovlog.h"
#include "jov/jovmem.h"
#include "jov/jovnode.h"
#include "jov/jovos.h"
#include "src/jovcontext.h"
#include "src/jovmsgpost.h"
#include "src/jovmsgzip.h"

namespace {

constexpr uint32_t kPostTimeout = 2000;

// Where the message trace of app goes: screen and file as its message trace bits say.
struct TTrace {
    BOOL bScreen;
    BOOL bFile;
    bool On() const { return bScreen != 0 || bFile != 0; }
};

TTrace MsgTraceOf(const CApp* app) {
    return {(app->ScrnTrcFlag() & JOV_TRC_MSG) != 0 ? 1 : 0,
            (app->FileTrcFlag() & JOV_TRC_MSG) != 0 ? 1 : 0};
}

// Traces fmt (with the application's name and id) and a dump of msg.
void TraceMsg(CApp* app, const char* fmt, const CMessage* msg) {
    const TTrace trc = MsgTraceOf(app);
    if (!trc.On()) {
        return;
    }
    char title[300];
    std::snprintf(title, sizeof(title), fmt, app->NameGet() != nullptr ? app->NameGet() : "",
                  static_cast<int>(app->m_wAppId));
    JovMsgTraceDump(trc.bScreen, trc.bFile, title, msg);
}

// One handler call, recorded in the instance history and, when on, the callback history.
void JovCallInstance(CApp* app, CInstance* inst, CMessage* msg, bool daemon) {
    app->InstInfoAdd(
        inst->GetInsID(), inst->CurState(), msg->event,
        std::atomic_ref<uint16_t>(app->m_wLastEventSent).load(std::memory_order_relaxed));
    const bool record = app->GetCallBackInfoRecordFlag() != 0;
    if (record) {
        app->CallBackInfoAddStart(JovTickGet(), inst->GetInsID(), msg->event, msg->type,
                                  daemon ? "DaemonInstanceEntry" : "InstanceEntry");
    }
    if (daemon) {
        inst->DaemonInstanceEntry(msg, app);
    } else {
        inst->InstanceEntry(msg);
    }
    if (record) {
        app->CallBackInfoAddEnd(JovTickGet());
    }
}

// Every instance 1..N that is not idle receives msg.
void DeliverToBusy(CApp* app, CMessage* msg) {
    const uint16_t count = app->InstanceCount();
    for (uint32_t id = 1; id <= count; ++id) {
        CInstance* inst = app->InstanceAt(static_cast<uint16_t>(id));
        if (inst != nullptr && inst->CurState() != 0) {
            JovCallInstance(app, inst, msg, false);
        }
    }
}

// The next idle instance after the round-robin index receives msg; with none idle the sender
// gets JOV_OVERFLOW with the message's content.
void DeliverToIdle(CApp* app, CMessage* msg) {
    const uint16_t count = app->InstanceCount();
    const uint16_t start = static_cast<uint16_t>(app->m_wRoundRobin % count);
    app->m_wRoundRobin = start;
    for (uint32_t k = 1; k <= count; ++k) {
        const auto id = static_cast<uint16_t>((start + k - 1) % count + 1);
        CInstance* inst = app->InstanceAt(id);
        if (inst != nullptr && inst->CurState() == 0) {
            app->m_wRoundRobin = id;
            JovCallInstance(app, inst, msg, false);
            return;
        }
    }
    JovPost(msg->srcid, JOV_OVERFLOW, msg->content, msg->length, msg->srcnode, 0, 0, kPostTimeout);
}

void Route(CApp* app, CMessage* msg) {
    const uint16_t appId = app->m_wAppId;
    const uint16_t insId = GETINS(msg->dstid);
    switch (insId) {
        case CInstance::ANY_IDLE:
            DeliverToIdle(app, msg);
            return;
        case CInstance::DAEMON:
            if (CInstance* daemon = app->InstanceAt(CInstance::DAEMON)) {
                JovCallInstance(app, daemon, msg, true);
            }
            return;
        case CInstance::ECHO:
            JovPost(MAKEIID(appId, CInstance::ANY_IDLE), JOV_APPCONN_ACK, nullptr, 0, 0,
                    CInstance::BY_ALIAS, 0, kPostTimeout);
            return;
        case CInstance::ALL_ACK:
            DeliverToBusy(app, msg);
            JovPost(msg->srcid, JOV_BROADCASTACK, msg->content, msg->length, msg->srcnode,
                    msg->dstid, msg->dstnode, kPostTimeout);
            return;
        case CInstance::ALL:
            DeliverToBusy(app, msg);
            return;
        default:
            break;
    }
    if (insId > app->InstanceCount()) {
        JovLog(1, "Jov: illegal instance appid %d instid %d instmax %d\n", static_cast<int>(appId),
               static_cast<int>(insId), static_cast<int>(app->InstanceCount()));
        JovLog(
            1, "pMsg srcnode(%d) dstnode(%d) dstid(%d) srcid(%d) type(%d) event(%d) length(%d)\n",
            static_cast<int>(msg->srcnode), static_cast<int>(msg->dstnode),
            static_cast<int>(msg->dstid), static_cast<int>(msg->srcid), static_cast<int>(msg->type),
            static_cast<int>(msg->event), static_cast<int>(msg->length));
        return;
    }
    CInstance* inst = app->InstanceAt(insId);
    if (inst == nullptr) {
        JovLog(1, "Jov: pIns is null, appid =%d, instId=%d\n", static_cast<int>(appId),
               static_cast<int>(insId));
        return;
    }
    JovCallInstance(app, inst, msg, false);
}

// Sends the reply the handler attached to a synchronous message (none attached: an empty one).
void Reply(CMessage* msg) {
    if (msg->type == JOV_MSG_INST_SEND || (msg->type == JOV_MSG_GLOBAL_SEND && msg->srcnode != 0)) {
        const uint8_t type =
            msg->type == JOV_MSG_INST_SEND ? JOV_MSG_INST_REPLY : JOV_MSG_GLOBAL_REPLY;
        JovPostMsgSeq(msg->srcid, JOV_REPLY_EVENT, msg->output, msg->outlen, msg->srcnode,
                      msg->dstid, msg->dstnode, 0, type, msg->reserved);
    } else if (msg->type == JOV_MSG_GLOBAL_SEND) {
        JovGlobalReplyPut(msg->reserved, msg->output, msg->output != nullptr ? msg->outlen : 0);
    }
}

// Handles one message the task took (the message is borrowed): checks it, routes it and sends
// the reply its handler attached. True when it asked the application to end.
bool Handle(CApp* app, CMessage* msg) {
    if (msg->length == 0 && msg->content != nullptr) {
        JovLog(1, "Jov: JovAppEntry invalid msg conten!=0 but length==0\n");
        return false;
    }
    if (msg->event == JOV_QUIT) {
        return true;
    }
    if (GETINS(msg->dstid) == CInstance::BY_ALIAS) {
        CInstance* inst =
            app->FindInstByAlias(reinterpret_cast<const char*>(msg->dstalias), msg->dstaliaslen);
        if (inst == nullptr) {
            TraceMsg(app, "alias message recved but instance not found, app: %s = %d\n", msg);
            return false;
        }
        msg->dstid = MAKEIID(app->m_wAppId, inst->GetInsID());
    }
    if (msg->type == JOV_MSG_INST_REPLY || msg->type == JOV_MSG_GLOBAL_REPLY) {
        // A reply whose sender stopped waiting for it.
        TraceMsg(app, "Jov: unexpected syncack message recved in app: %s = %d\n", msg);
        return false;
    }
    TraceMsg(app, "message recved app: %s = %d\n", msg);
    const uint32_t start = JovTickGet();

    Route(app, msg);
    Reply(msg);

    const uint32_t spent = JovTickGet() - start;
    std::atomic<uint32_t>& longestMs = JovCtx().m_dwMaxHandlerMs;
    uint32_t longest = longestMs.load();
    while (spent > longest && !longestMs.compare_exchange_weak(longest, spent)) {
    }
    return false;
}

}  // namespace

extern "C" void* JovAppEntry(void* param) {
    auto* app = static_cast<CApp*>(param);
    for (;;) {
        // Each message goes back to its pool at the end of its turn. A handler borrows it; when
        // a handler's CInstance::send ends the task, the task's stack is unwound and the owner
        // frees it there.
        JovMsgPtr msg;
        if (app->GetBakMsgNum() != 0) {
            if (!JovMailboxTake(app->m_hBakMbRead, JOV_WAIT_FOREVER, &msg)) {
                JovPrintf(1, 0, "jovrcvbakmsg fail, quit app[%d]\n",
                          static_cast<int>(app->m_wAppId));
                return nullptr;
            }
            app->BakMsgNumDec();
        } else {
            if (!JovMailboxTake(app->m_hMbRead, JOV_WAIT_FOREVER, &msg)) {
                JovPrintf(1, 0, "jovrcvmsg fail, quit app[%d]\n", static_cast<int>(app->m_wAppId));
                return nullptr;
            }
            app->MsgProcessedNumInc();
        }
        if (!msg) {
            JovLog(1, "Jov: JovAppEntry JovRcvMsg fail, addr=%d.\n", 0);
            continue;
        }
        if (!JovMsgExpand(msg)) {
            JovLog(1,
                   "Jov: Message uncompress failed.\n \tsrcnode(%lu) dstnode(%lu) dstid(%lu) "
                   "srcid(%lu) type(%lu) event(%lu) length(%lu)\n",
                   static_cast<unsigned long>(msg->srcnode),
                   static_cast<unsigned long>(msg->dstnode), static_cast<unsigned long>(msg->dstid),
                   static_cast<unsigned long>(msg->srcid), static_cast<unsigned long>(msg->type),
                   static_cast<unsigned long>(msg->event), static_cast<unsigned long>(msg->length));
            continue;
        }
        app->m_pCurMsg = msg.get();
        const bool quit = Handle(app, msg.get());
        app->m_pCurMsg = nullptr;
        if (quit) {
            app->QuitApp();
            return nullptr;
        }
    }
}
