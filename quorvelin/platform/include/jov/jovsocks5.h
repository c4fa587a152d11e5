#pragma once
// SOCKS5 proxy client (RFC 1928, IPv4 addresses only) with the user-name/password method of
// RFC 1929: open an authenticated connection to a proxy, turn it into a node with a CONNECT
// request, or ask the proxy for a UDP association.
#include <stddef.h>

#include "jov/jovapi.h"

#define JOV_SOCK5_MAX_METHOD_NUM 255
#define JOV_SOCK5_MAX_NAME_LEN 64
#define JOV_SOCK5_MAX_PASSWORD_LEN 64

// SOCKS5 method codes.
#define JOV_SOCK5_METHOD_NO_AUTH 0x00
#define JOV_SOCK5_METHOD_USER_PASSWORD 0x02
#define JOV_SOCK5_METHOD_NONE_ACCEPTABLE 0xFF

#pragma pack(push, 1)
// Filled by the caller. The user name and the password are used only when the proxy chooses the
// user-name/password method; each is zero-terminated within its field.
typedef struct {
    uint32_t dwProxyIp;   // network order
    uint16_t wProxyPort;  // host order
    uint8_t byMethodNum;  // 1..255 methods offered
    uint8_t abyMethods[JOV_SOCK5_MAX_METHOD_NUM];
    char achUserName[JOV_SOCK5_MAX_NAME_LEN + 1];
    char achPassword[JOV_SOCK5_MAX_PASSWORD_LEN + 1];
} JovSock5ProxyParam;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(JovSock5ProxyParam) == 392, "proxy parameters");
static_assert(offsetof(JovSock5ProxyParam, wProxyPort) == 4 &&
                  offsetof(JovSock5ProxyParam, byMethodNum) == 6 &&
                  offsetof(JovSock5ProxyParam, abyMethods) == 7 &&
                  offsetof(JovSock5ProxyParam, achUserName) == 262 &&
                  offsetof(JovSock5ProxyParam, achPassword) == 327,
              "proxy parameter offsets");
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Connects to the proxy and authenticates. The time-out (at least 1000 ms) bounds the
// connection and each reply. The socket, or -1.
JOV_API SOCKHANDLE JovConnectToSock5Proxy(const JovSock5ProxyParam* param, uint32_t timeoutMs);
// Connects through the proxy to a node server and registers the connection as a node (peer
// address 0). The reply wait is bounded by the time-out (0: no limit). The node id; 0 when the
// parameters are missing, the proxy connection fails or the node cannot be registered;
// 0xFFFFFFFF when the proxy refuses or garbles the CONNECT exchange.
JOV_API uint32_t JovConnectTcpNodeThroughSock5Proxy(const JovSock5ProxyParam* param,
                                                    uint32_t peerIp, uint16_t peerPort,
                                                    uint16_t hbInterval, uint8_t hbTries,
                                                    uint32_t timeoutMs, uint32_t* localIp);
// Asks the proxy (over a socket of JovConnectToSock5Proxy) for a UDP relay for the given local
// address (network order) and port. 1 with the relay's address (network order) and port (host
// order), 0 on failure. The socket stays open either way.
JOV_API BOOL JovUdpAssociateThroughSock5Proxy(SOCKHANDLE sock, uint32_t localIp, uint16_t localPort,
                                              uint32_t* boundIp, uint16_t* boundPort,
                                              uint32_t timeoutMs);
// Closes a proxy connection. 1, or 0 for -1.
JOV_API BOOL JovDisConnectFromSock5Proxy(SOCKHANDLE sock);

#ifdef __cplusplus
}
#endif
