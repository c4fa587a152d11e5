#pragma once
// Messages between applications: the header, the message types, the library's events and the
// posting and sending operations. Results: 0 success, nonzero failure.
#include <stddef.h>

#include "jov/jovapi.h"

// Message types.
#define JOV_MSG_POST 0
#define JOV_MSG_INST_SEND 1
#define JOV_MSG_INST_REPLY 2
#define JOV_MSG_GLOBAL_SEND 3
#define JOV_MSG_GLOBAL_REPLY 4
#define JOV_MSG_TIMEOUT 5

// Library events.
#define JOV_CONFIRM 255
#define JOV_POWERON 256
#define JOV_SWITCHMASTER 257
#define JOV_SWITCHSLAVE 258
#define JOV_OVERFLOW 259
#define JOV_EXCEPTION_IND 260
#define JOV_INSNOTEXIST 261
#define JOV_DISCONNECT 262
#define JOV_BROADCASTACK 263
#define JOV_NODECLOSE 264
#define JOV_NETBRAECHO 265
#define JOV_NETBRAECHOACK 272
#define JOV_QUIT 288
#define JOV_NETSTATEST 289
#define JOV_NETSTATESTACK 290
#define JOV_APPCONN_ACK 291
#define JOV_COMPRESS_SUPPORT 546
#define JOV_COMPRESS_MSG 547
#define JOV_REPLY_EVENT 60001

#define JOV_MAX_MSG_LEN 32768
#define JOV_MAX_ALIAS_LEN 255

// Results of the posts (JovPostMsg, JovPost, their alias forms, CInstance::post).
#define JOV_POST_OK 0
#define JOV_POST_FAIL 1

// Results of the synchronous sends (JovSend, JovSendByAlias, CInstance::send).
#define JOV_SEND_OK 0
#define JOV_SEND_ERROR 1
#define JOV_SEND_TIMEOUT 3
#define JOV_SEND_TOO_LARGE 4

// Instance id of an application's instance: application in the high, instance in the low half.
#define MAKEIID(app, ins) ((((uint32_t)(app)) << 16) | ((uint32_t)(ins)&0xFFFF))
#define GETAPP(iid) ((uint16_t)(((uint32_t)(iid)) >> 16))
#define GETINS(iid) ((uint16_t)(((uint32_t)(iid)) & 0xFFFF))

#pragma pack(push, 1)
// The message header in memory; the content and then the alias follow it in the same block.
// The three address fields are pointer-sized here; between nodes the header travels in its
// 39-byte form with those fields as 4 raw bytes. `reserved` carries the sequence number that
// ties a synchronous reply to its own request.
typedef struct CMessage {
    uint32_t srcnode;
    uint32_t dstnode;
    uint32_t dstid;
    uint32_t srcid;
    uint16_t type;
    uint16_t event;
    uint16_t length;
    uint8_t* content;
    uint8_t* output;
    uint16_t outlen;
    uint16_t reserved;
    uint8_t* dstalias;
    uint8_t dstaliaslen;
} CMessage;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(CMessage) == 51, "message header in memory");
static_assert(offsetof(CMessage, type) == 16 && offsetof(CMessage, event) == 18 &&
                  offsetof(CMessage, length) == 20,
              "numeric fields keep their wire offsets");
static_assert(offsetof(CMessage, content) == 22 && offsetof(CMessage, output) == 30 &&
                  offsetof(CMessage, outlen) == 38 && offsetof(CMessage, reserved) == 40 &&
                  offsetof(CMessage, dstalias) == 42 && offsetof(CMessage, dstaliaslen) == 50,
              "message header layout");
#endif

#ifdef __cplusplus
extern "C" {
#endif

JOV_API uint32_t JovPostMsg(uint32_t dstid, uint16_t event, const void* content, uint16_t length,
                            uint32_t dstnode, uint32_t srcid, uint32_t srcnode, BOOL droppable,
                            uint8_t type, uint32_t timeout);
JOV_API uint32_t JovPostMsgByAlias(const char* alias, uint8_t aliasLen, uint16_t dstApp,
                                   uint32_t dstnode, uint16_t event, const void* content,
                                   uint16_t length, uint32_t srcid, uint32_t srcnode,
                                   BOOL droppable, uint8_t type);
JOV_API uint32_t JovPost(uint32_t dstid, uint16_t event, const void* content, uint16_t length,
                         uint32_t dstnode, uint32_t srcid, uint32_t srcnode, uint32_t timeout);
JOV_API uint32_t JovPostByAlias(const char* alias, uint8_t aliasLen, uint16_t dstApp,
                                uint16_t event, const void* content, uint16_t length,
                                uint32_t dstnode, uint32_t srcid, uint32_t srcnode);
JOV_API uint32_t JovSend(uint32_t dstid, uint16_t event, const void* content, uint16_t length,
                         uint32_t dstnode, uint32_t srcid, uint32_t srcnode, void* reply,
                         uint16_t replySize, uint16_t* replyLen, uint16_t timeout);
JOV_API uint32_t JovSendByAlias(const char* alias, uint8_t aliasLen, uint16_t dstApp,
                                uint16_t event, const void* content, uint16_t length,
                                uint32_t dstnode, uint32_t srcid, uint32_t srcnode, void* reply,
                                uint16_t replySize, uint16_t* replyLen, uint16_t timeout);
JOV_API uint32_t JovAppEchoTest(uint16_t appId);
JOV_API uint32_t JovGetLocalID(void);
JOV_API uint32_t JovEnableBroadcastAck(void);
JOV_API BOOL JovSetAppPriority(uint16_t appId, uint8_t priority);
JOV_API BOOL JovGetAppPriority(uint16_t appId, uint8_t* priority);
// Body of every application's task; the parameter is the application.
JOV_API void* JovAppEntry(void* app);

#ifdef __cplusplus
}
#endif
