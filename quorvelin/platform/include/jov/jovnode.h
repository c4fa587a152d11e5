#pragma once
// Nodes: TCP connections to other processes that run the library. Messages for a remote node
// travel as the 39-byte wire header (network byte order) followed by the content and the alias;
// the content may be zlib-compressed (event JOV_COMPRESS_MSG).
#include <stddef.h>

#include "jov/jovapi.h"
#include "jov/jovmsg.h"

// The node manager of every process: application 122, instance 1.
#define JOV_NODEMAN_APP_ID 122
#define JOV_NODEMAN_IID MAKEIID(JOV_NODEMAN_APP_ID, 1)

// Why a node was deleted.
#define JOV_DISC_CONNECHO 1
#define JOV_DISC_SEND_FAIL 2
#define JOV_DISC_RECV_FAIL 3
#define JOV_DISC_BY_APP 4

#define JOV_MAX_NODE_NUM 10240
#define JOV_NODE_DISC_CB_NUM 32

// Size of the message header on the wire.
#define JOV_WIRE_HEAD_LEN 39
// Longest dump text of MsgDump2Buf.
#define JOV_MSG_DUMP_MAX 6000

// Results of JovNodeDiscCBReg / JovNodeDiscCBRegQ.
#define JOV_NODE_CB_OK 0
#define JOV_NODE_CB_FULL 1
#define JOV_NODE_CB_NODE_GONE 7
#define JOV_NODE_CB_BAD_ARG 8

#pragma pack(push, 1)
// The message header as it travels between nodes. The numeric fields are in network byte
// order; the three address fields carry 0 (the receiver points them into its own copy);
// `reserved` travels as it is (it carries a synchronous send's sequence number).
typedef struct {
    uint8_t abySrcNode[4];
    uint8_t abyDstNode[4];
    uint8_t abyDstId[4];
    uint8_t abySrcId[4];
    uint8_t abyType[2];
    uint8_t abyEvent[2];
    uint8_t abyLength[2];
    uint8_t abyContent[4];
    uint8_t abyOutput[4];
    uint8_t abyOutLen[2];
    uint8_t abyReserved[2];
    uint8_t abyDstAlias[4];
    uint8_t byDstAliasLen;
} TJovWireHead;

// Addresses of a node's connection (JovGetNodeAddr): IPv4 in network order, ports in host order.
typedef struct {
    uint32_t dwLocalIp;
    uint16_t wLocalPort;
    uint32_t dwPeerIp;
    uint16_t wPeerPort;
} TJovNodeAddr;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(TJovWireHead) == JOV_WIRE_HEAD_LEN, "wire header");
static_assert(offsetof(TJovWireHead, abyType) == 16 && offsetof(TJovWireHead, abyEvent) == 18 &&
                  offsetof(TJovWireHead, abyLength) == 20 &&
                  offsetof(TJovWireHead, abyContent) == 22 &&
                  offsetof(TJovWireHead, abyOutput) == 26 &&
                  offsetof(TJovWireHead, abyOutLen) == 30 &&
                  offsetof(TJovWireHead, abyReserved) == 32 &&
                  offsetof(TJovWireHead, abyDstAlias) == 34 &&
                  offsetof(TJovWireHead, byDstAliasLen) == 38,
              "wire header offsets");
static_assert(sizeof(TJovNodeAddr) == 12 && offsetof(TJovNodeAddr, dwPeerIp) == 6,
              "node address record");
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Wire format and compression. The total length of a message in memory is
// sizeof(CMessage) + length + alias length.
JOV_API void MsgHton(CMessage* msg);
JOV_API void MsgNtoh(CMessage* msg);
JOV_API void MsgIdChange(CMessage* msg, uint32_t node);
JOV_API BOOL JovCompressMessagePack(CMessage** msg, uint32_t* totalLen);
JOV_API BOOL JovUnCompressMessagePack(CMessage** msg, uint32_t* totalLen);
JOV_API uint16_t JovGetOriginEvent(const CMessage* msg);
JOV_API BOOL JovCompressData(uint8_t* dst, uint32_t* dstLen, const uint8_t* src, uint32_t srcLen);
JOV_API BOOL JovUnCompressData(uint8_t* dst, uint32_t* dstLen, const uint8_t* src, uint32_t srcLen);
JOV_API uint32_t JovGetCompressLengthBound(uint32_t len);
JOV_API int32_t MsgDump2Buf(char* buf, int32_t bufLen, const CMessage* msg);
JOV_API void JovMsgDumpSet(BOOL on);

// Nodes.
JOV_API SOCKHANDLE CreateTcpNodeNoRegist(uint32_t addr, uint16_t port, BOOL reuseAddr);
JOV_API SOCKHANDLE JovCreateTcpNode(uint32_t addr, uint16_t port, BOOL reuseAddr);
JOV_API uint32_t JovConnectTcpNode(uint32_t peerIp, uint16_t port, uint16_t hbInterval,
                                   uint8_t hbTries, uint32_t timeoutMs, uint32_t* localIp);
JOV_API BOOL JovDisconnectTcpNode(uint32_t node);
JOV_API BOOL JovIsValidTcpNode(uint32_t node);
JOV_API uint32_t JovNodeIpGet(uint32_t node);
JOV_API uint32_t JovNodeLastIpGet(uint32_t node);
JOV_API uint32_t JovNodeLocalIpGet(uint32_t node);
JOV_API BOOL JovGetNodeAddr(uint32_t node, TJovNodeAddr* addr);
JOV_API BOOL JovSetHBParam(uint32_t node, uint16_t interval, uint8_t tries);
JOV_API BOOL JovIsNodeCheckEnable(uint32_t node);
JOV_API BOOL JovEnableNodeCheck(uint32_t node);
JOV_API BOOL JovDisableNodeCheck(uint32_t node);
JOV_API uint32_t JovNodeDiscCBReg(uint32_t node, uint16_t appId, uint16_t insId);
JOV_API uint32_t JovNodeDiscCBRegQ(uint32_t node, uint16_t appId, uint16_t insId);
JOV_API void NodeDiscCallBack(uint32_t node, uint16_t appId, uint16_t insId);
JOV_API void JovNodeConnTest(uint32_t node);
JOV_API BOOL JovStatusMsgOutSet(BOOL on);
JOV_API void JovNodeShow(void);
JOV_API void JovDispatchShow(void);
JOV_API BOOL JovSockSend(SOCKHANDLE sock, const uint8_t* data, uint32_t len);
JOV_API void SockChangeNotify(void);
// The write end (SendQueIdFind) or read end (RcvQueIdFind) of an application's mailbox; 0 when
// there is no such application.
JOV_API MAILBOXID SendQueIdFind(uint16_t appId);
JOV_API MAILBOXID RcvQueIdFind(uint16_t appId);
// Bodies of the tasks "JovPostDaemon" and "JovDispatchTask".
JOV_API void* PostDaemon(void* param);
JOV_API void* DispatchTaskEntry(void* param);

#ifdef __cplusplus
}

#include "compat/unique_fd.h"

namespace jov {

// Time constants and peer rules of the node layer. Tests shorten the times; the defaults are
// those of a real installation.
struct TNodeSettings {
    // Period of the node manager's tick: heartbeat intervals count in ticks.
    uint32_t dwTickMs = 1000;
    // Heartbeat of a node accepted by the node server: interval (ticks) and tries.
    uint16_t wAcceptHbInterval = 10;
    uint8_t byAcceptHbTries = 3;
    // Ticks between two status blocks of the node manager.
    uint32_t dwStatusTicks = 3600;
    // Longest wait for room in the dispatch queue and in an application's mailbox.
    uint32_t dwQueueTimeoutMs = 2000;
    // Peers the node server accepts besides loopback (IPv4, network order). With none listed the
    // node server listens on loopback only.
    uint32_t adwAllowedPeers[16] = {};
    uint32_t dwAllowedPeerNum = 0;
};

// Settings in force; SetNodeSettings applies from the next connection, tick or queueing on.
TNodeSettings NodeSettings();
void SetNodeSettings(const TNodeSettings& settings);
// Restores the defaults.
void ResetNodeSettings();

// Disconnect statistics of the node pool.
struct TNodeDiscStats {
    uint32_t dwTotal;
    uint32_t dwByEcho;
    uint32_t dwBySendFail;
    uint32_t dwByRecvFail;
    uint32_t dwByApp;
};
TNodeDiscStats NodeDiscStats();

// Port of the node server, 0 while there is none.
uint16_t NodeServerPort();
// Compression flag of a node in use (0 otherwise).
BOOL NodeCompressOn(uint32_t node);

// The two halves of JovConnectTcpNode, for paths that reach a peer another way (a proxy):
// connect a socket with a time-out (no socket on failure), and turn a connected socket into a
// node (registers it, asks the peer for compression, wakes the post daemon; the node id or 0, the
// socket is closed on failure).
compat::UniqueFd NodeConnectSocket(uint32_t peerIp, uint16_t port, uint32_t timeoutMs,
                                   uint32_t* localIp);
uint32_t NodeAttachSocket(compat::UniqueFd sock, uint32_t peerIp, uint16_t hbInterval,
                          uint8_t hbTries);

}  // namespace jov
#endif
