#pragma once
// Echo requests to one address (ICMP for IPv4, ICMPv6 for IPv6): counts the answers and reports
// the outcome as a result, a statistics text and, in the asynchronous form, by message 2037 to
// an owner window.
//
// Sockets: a raw ICMP socket when the process may open one (root or CAP_NET_RAW); otherwise an
// unprivileged ICMP datagram socket where the system allows them for the process's group
// (net.ipv4.ping_group_range). Without either, every ping fails (result 0).
//
// Only the reply to the request just sent counts: other datagrams (the request itself seen on
// loopback, other programs' pings, replies to earlier requests, other ICMP messages) are
// skipped until the request's time-out.
#include <netdb.h>
#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "icmp_echo.h"

namespace compat {
class CMsgTarget;
}

// Message to the owner window. wParam: 0 = the ping failed or the host name did not resolve;
// 1 = a request timed out (after each time-out) or, at the end, no answer arrived; 2 = at the
// end, at least one answer arrived. lParam 0.
constexpr uint32_t WM_PING_RESULT = 2037;
constexpr uintptr_t PING_FAILED = 0;
constexpr uintptr_t PING_TIMEOUT = 1;
constexpr uintptr_t PING_ANSWERED = 2;

// Frees an address list of getaddrinfo.
struct AddrInfoFree {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddrInfoPtr = std::unique_ptr<addrinfo, AddrInfoFree>;

class CPing {
public:
    CPing();
    virtual ~CPing();
    CPing(const CPing&) = delete;
    CPing& operator=(const CPing&) = delete;

    // owner null: the blocking form on the calling thread, IPv4 when ipv6 is 0, IPv6 otherwise;
    // 1 when at least one answer arrived, else 0. owner set: starts the asynchronous form (IPv4,
    // the address text may be a host name of less than 256 characters) and returns 1 when its
    // thread started; 0 when this object's thread still runs or the name is too long. count is
    // at least 1 and timeoutMs at least 1 (smaller values are raised).
    int Ping(const char* address, int count, int timeoutMs, compat::CMsgTarget* owner, int ipv6);

    // The system's address list for address and service "0" with the given family (0 = any);
    // with address null, the local passive address. Null on failure, after writing
    // "Invalid address %s, getaddrinfo failed: %d\n" to standard error and to the log.
    static AddrInfoPtr ResolveAddress(int family, const char* address);

    // The 16-bit Internet checksum of length bytes.
    static uint16_t Checksum(int length, const void* data);

    // Fills the 40-byte ICMPv6 echo request with sequence 0 and checksum 0.
    static void FillEchoRequest(uint8_t* buffer);

    // The ICMPv6 checksum of the 40-byte request to destination, with the local address the
    // system would send from; 0xFFFF (after "source address query failed: %d\n" on standard
    // error) when that address cannot be found. socket is not used by the query itself.
    static uint16_t Icmp6Checksum(int socket, const uint8_t* request,
                                  const sockaddr_in6& destination);

    // The outcome text: "timeout." after a request that timed out, the statistics after a
    // completed run. Read it once the run has ended.
    const std::string& Result() const { return m_strResult; }

    // The statistics text of a completed run.
    static std::string StatisticsText(const std::string& address, int sent, int received, int lost,
                                      int minMs, int maxMs, long long sumMs, int count);

private:
    int PingIpv4(const char* address, int count, int timeoutMs);
    int PingIpv6(const char* address, int count, int timeoutMs);
    void ResolveThread();
    // Tells the owner (if any) of state; final marks the last message of a run.
    void Notify(uintptr_t state, bool final = true);
    // True once the object is being destroyed.
    bool StopRequested();
    // Waits ms milliseconds or until the object is being destroyed; false in the latter case.
    bool PauseAfterAnswer(int ms);
    int FinishRun(const std::string& address, int count, int sent, int received, int lost,
                  int minMs, int maxMs, long long sumMs);

    std::string m_strResult;
    char m_szHostName[256];
    int m_nResolveCount;
    int m_nResolveTimeout;
    compat::CMsgTarget* m_hOwnerWnd;
    std::thread m_pResolveThread;
    std::atomic<bool> m_bResolveRunning;

    // Set by the destructor: a run in progress ends at its next step instead of being waited
    // for until its last request.
    std::mutex m_stopMutex;
    std::condition_variable m_stopCv;
    bool m_bStop;
};
