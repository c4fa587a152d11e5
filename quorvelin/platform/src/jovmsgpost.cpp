// Building and posting messages: one pool block holds the header, the content and the alias,
// and its pointer goes into the destination application's mailbox.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "jov/jovapp.h"
#include "jov/jovlog.h"
#include "jov/jovmem.h"
#include "jov/jovmsg.h"
#include "jov/jovos.h"
#include "src/jovapphold.h"
#include "src/jovcontext.h"
#include "src/jovmsgpost.h"
#include "src/jovnodepool.h"

namespace {

constexpr uint32_t kPostTimeout = 2000;

bool IsAppId(uint32_t appId) {
    return appId >= 1 && appId <= JOV_MAX_APP_NUM;
}

// Everything a post needs; alias is null for a post by instance id.
struct TPost {
    uint32_t dwDstId;
    uint16_t wEvent;
    const void* pContent;
    uint16_t wLength;
    uint32_t dwDstNode;
    uint32_t dwSrcId;
    uint32_t dwSrcNode;
    BOOL bDroppable;
    uint8_t byType;
    uint16_t wSeq;
    const char* pchAlias;
    uint8_t byAliasLen;
};

uint32_t Post(TPost p) {
    CJovContext& ctx = JovCtx();
    if (p.wLength > JOV_MAX_MSG_LEN) {
        return JOV_POST_FAIL;
    }
    const bool byAlias = p.pchAlias != nullptr;
    if (p.pContent == nullptr || p.wLength == 0) {
        p.pContent = nullptr;
        p.wLength = 0;
    }
    const uint16_t srcApp = GETAPP(p.dwSrcId);
    if (IsAppId(srcApp)) {
        if (CApp* src = ctx.FindApp(srcApp)) {
            // Any task posts in the name of an instance; its own task reads it.
            std::atomic_ref<uint16_t>(src->m_wLastEventSent)
                .store(p.wEvent, std::memory_order_relaxed);
        }
    }
    const uint16_t dstApp = GETAPP(p.dwDstId);
    if (p.wEvent == JOV_APPCONN_ACK) {
        // The echo test's answer ends here, as a line on the screen.
        JovPrintf(1, 0, "Jov: AppId %d received APP_CONNECT_ACK messaeg\n",
                  static_cast<int>(dstApp));
        return JOV_POST_OK;
    }

    const uint32_t size = sizeof(CMessage) + p.wLength + (byAlias ? p.byAliasLen : 0);
    JovMsgPtr msg = JovAllocMsg(size);
    if (!msg) {
        return JOV_POST_FAIL;
    }
    std::memset(msg.get(), 0, sizeof(CMessage));
    msg->srcnode = p.dwSrcNode;
    msg->dstnode = p.dwDstNode;
    msg->dstid = p.dwDstId;
    msg->srcid = p.dwSrcId;
    msg->type = p.byType;
    msg->event = p.wEvent;
    msg->length = p.wLength;
    msg->reserved = p.wSeq;
    auto* body = reinterpret_cast<uint8_t*>(msg.get()) + sizeof(CMessage);
    if (p.wLength > 0) {
        std::memcpy(body, p.pContent, p.wLength);
        msg->content = body;
    }
    if (byAlias) {
        std::memcpy(body + p.wLength, p.pchAlias, p.byAliasLen);
        msg->dstalias = body + p.wLength;
        msg->dstaliaslen = p.byAliasLen;
    }

    if (p.dwDstNode != 0) {
        return JovNodeRemotePost(std::move(msg), size);
    }

    // Held until the pointer is in the mailbox: an ending application closes its mailbox only
    // once no post is in progress.
    CJovAppHold hold(dstApp);
    CApp* app = hold.App();
    if (app == nullptr) {
        JovLog(255, "Jov: postmsg, app%d not exists\n", static_cast<int>(dstApp));
        ++ctx.dwGloFailPostApp;
        return JOV_POST_FAIL;
    }
    const uint32_t waiting = JovAppCountIn(app);
    if (p.bDroppable != 0 && waiting > app->maxWaiting) {
        JovAppCountDropped(app);
        if (byAlias) {
            JovPrintf(1, 0, "Jov: postmsg, App%d's message dropped\n", static_cast<int>(dstApp));
        } else {
            JovPrintf(1, 0, "Jov: postmsg, app %d's message dropped\n", static_cast<int>(dstApp));
        }
        app->MsgIncomeNumDec();
        return JOV_POST_FAIL;
    }
    if (!JovMailboxPut(app->m_hMbWrite, msg, JOV_WAIT_FOREVER)) {
        JovAppCountDropped(app);
        JovPrintf(1, 0, "Jov: postmsg, send message to app%d failed, discard it.\n",
                  static_cast<int>(dstApp));
        app->MsgIncomeNumDec();
        return JOV_POST_FAIL;
    }
    return JOV_POST_OK;
}

// The instance's application, or null after logging the instance's bad application id.
CApp* SourceApp(const CInstance& inst) {
    CApp* app = JovCtx().FindApp(inst.GetAppID());
    if (app == nullptr) {
        JovLog(1, "Jov: instance's appId=%d error.\n", static_cast<int>(inst.GetAppID()));
    }
    return app;
}

const char* AppName(const CApp* app) {
    return app != nullptr && app->NameGet() != nullptr ? app->NameGet() : "";
}

// Traces a post of inst's application when its message trace bit is on.
void TracePost(CApp* app, const CMessage& head) {
    const BOOL toScreen = (app->ScrnTrcFlag() & JOV_TRC_MSG) != 0 ? 1 : 0;
    const BOOL toFile = (app->FileTrcFlag() & JOV_TRC_MSG) != 0 ? 1 : 0;
    if (toScreen == 0 && toFile == 0) {
        return;
    }
    char title[300];
    std::snprintf(title, sizeof(title), "message post app: %s = %d\n", AppName(app),
                  static_cast<int>(app->m_wAppId));
    JovMsgTraceDump(toScreen, toFile, title, &head);
}

}  // namespace

uint32_t JovPostMsgSeq(uint32_t dstid, uint16_t event, const void* content, uint16_t length,
                       uint32_t dstnode, uint32_t srcid, uint32_t srcnode, BOOL droppable,
                       uint8_t type, uint16_t seq) {
    return Post(
        {dstid, event, content, length, dstnode, srcid, srcnode, droppable, type, seq, nullptr, 0});
}

uint32_t JovPostMsgByAliasSeq(const char* alias, uint8_t aliasLen, uint16_t dstApp,
                              uint32_t dstnode, uint16_t event, const void* content,
                              uint16_t length, uint32_t srcid, uint32_t srcnode, BOOL droppable,
                              uint8_t type, uint16_t seq) {
    if (alias == nullptr || aliasLen == 0 || length > JOV_MAX_MSG_LEN) {
        return JOV_POST_FAIL;
    }
    return Post({MAKEIID(dstApp, CInstance::BY_ALIAS), event, content, length, dstnode, srcid,
                 srcnode, droppable, type, seq, alias, aliasLen});
}

CMessage JovTraceHead(uint32_t dstid, uint32_t dstnode, uint32_t srcid, uint32_t srcnode,
                      uint16_t event, const void* content, uint16_t length, uint8_t type,
                      const char* alias, uint8_t aliasLen) {
    CMessage head{};
    head.dstid = dstid;
    head.dstnode = dstnode;
    head.srcid = srcid;
    head.srcnode = srcnode;
    head.event = event;
    head.type = type;
    if (content != nullptr && length > 0) {
        head.content = static_cast<uint8_t*>(const_cast<void*>(content));
        head.length = length;
    }
    if (alias != nullptr && aliasLen > 0) {
        head.dstalias = reinterpret_cast<uint8_t*>(const_cast<char*>(alias));
        head.dstaliaslen = aliasLen;
    }
    return head;
}

void JovTraceGlobal(const char* fmt, const CMessage& head) {
    CJovContext& ctx = JovCtx();
    const BOOL toScreen = (ctx.m_tLogSys.m_wScrnTrcFlag.load() & JOV_TRC_MSG) != 0 ? 1 : 0;
    const BOOL toFile = (ctx.m_tLogSys.m_wFileTrcFlag.load() & JOV_TRC_MSG) != 0 ? 1 : 0;
    if (toScreen == 0 && toFile == 0) {
        return;
    }
    const uint16_t dstApp = GETAPP(head.dstid);
    char title[300];
    {
        // The name goes with an ending application: read under a hold.
        CJovAppHold hold(dstApp);
        std::snprintf(title, sizeof(title), fmt, AppName(hold.App()), static_cast<int>(dstApp));
    }
    JovMsgTraceDump(toScreen, toFile, title, &head);
}

void JovFreeMsg(CMessage* msg) {
    if (msg == nullptr) {
        return;
    }
    if (msg->output != nullptr) {
        JovFreeMem(msg->output);
    }
    JovFreeMem(msg);
}

void JovDrainMailbox(MAILBOXID readEnd) {
    if (readEnd == 0) {
        return;
    }
    bool more = true;
    while (more) {
        JovMsgPtr msg;  // back to its pool at the end of the turn
        more = JovMailboxTake(readEnd, 0, &msg);
    }
}

uint32_t CInstance::post(uint32_t dstid, uint16_t event, const void* content, uint16_t length,
                         uint32_t dstnode) {
    CApp* app = SourceApp(*this);
    if (app == nullptr) {
        return JOV_POST_FAIL;
    }
    const uint32_t srcid = MAKEIID(m_wAppId, m_wInsId);
    TracePost(app, JovTraceHead(dstid, dstnode, srcid, JovGetLocalID(), event, content, length,
                                JOV_MSG_POST, nullptr, 0));
    // As JovPost, without its trace: this post follows its application's trace flags.
    return JovPostMsgSeq(dstid, event, content, length, dstnode, srcid, JovGetLocalID(), 1,
                         JOV_MSG_POST, 0);
}

uint32_t CInstance::post(const char* alias, uint8_t aliasLen, uint16_t dstApp, uint16_t event,
                         const void* content, uint16_t length, uint32_t dstnode) {
    CApp* app = SourceApp(*this);
    if (app == nullptr) {
        return JOV_POST_FAIL;
    }
    const uint32_t srcid = MAKEIID(m_wAppId, m_wInsId);
    TracePost(app,
              JovTraceHead(MAKEIID(dstApp, CInstance::BY_ALIAS), dstnode, srcid, JovGetLocalID(),
                           event, content, length, JOV_MSG_POST, alias, aliasLen));
    return JovPostMsgByAliasSeq(alias, aliasLen, dstApp, dstnode, event, content, length, srcid,
                                JovGetLocalID(), 1, JOV_MSG_POST, 0);
}

extern "C" {

uint32_t JovPostMsg(uint32_t dstid, uint16_t event, const void* content, uint16_t length,
                    uint32_t dstnode, uint32_t srcid, uint32_t srcnode, BOOL droppable,
                    uint8_t type, uint32_t timeout) {
    (void)timeout;  // a mailbox write waits while the mailbox is full
    return JovPostMsgSeq(dstid, event, content, length, dstnode, srcid, srcnode, droppable, type,
                         0);
}

uint32_t JovPostMsgByAlias(const char* alias, uint8_t aliasLen, uint16_t dstApp, uint32_t dstnode,
                           uint16_t event, const void* content, uint16_t length, uint32_t srcid,
                           uint32_t srcnode, BOOL droppable, uint8_t type) {
    return JovPostMsgByAliasSeq(alias, aliasLen, dstApp, dstnode, event, content, length, srcid,
                                srcnode, droppable, type, 0);
}

uint32_t JovPost(uint32_t dstid, uint16_t event, const void* content, uint16_t length,
                 uint32_t dstnode, uint32_t srcid, uint32_t srcnode, uint32_t timeout) {
    JovTraceGlobal("message post app: %s = %d\n",
                   JovTraceHead(dstid, dstnode, srcid, srcnode, event, content, length,
                                JOV_MSG_POST, nullptr, 0));
    return JovPostMsg(dstid, event, content, length, dstnode, srcid, srcnode, 1, JOV_MSG_POST,
                      timeout);
}

uint32_t JovPostByAlias(const char* alias, uint8_t aliasLen, uint16_t dstApp, uint16_t event,
                        const void* content, uint16_t length, uint32_t dstnode, uint32_t srcid,
                        uint32_t srcnode) {
    JovTraceGlobal("message post app: %s = %d\n",
                   JovTraceHead(MAKEIID(dstApp, CInstance::BY_ALIAS), dstnode, srcid, srcnode,
                                event, content, length, JOV_MSG_POST, alias, aliasLen));
    return JovPostMsgByAlias(alias, aliasLen, dstApp, dstnode, event, content, length, srcid,
                             srcnode, 1, JOV_MSG_POST);
}

uint32_t JovAppEchoTest(uint16_t appId) {
    if (!IsAppId(appId)) {
        return appId;
    }
    return JovPost(MAKEIID(appId, CInstance::ECHO), 0, nullptr, 0, 0, CInstance::BY_ALIAS, 0,
                   kPostTimeout);
}

uint32_t JovGetLocalID(void) {
    return 0;
}

uint32_t JovEnableBroadcastAck(void) {
    return 0;
}

}  // extern "C"
