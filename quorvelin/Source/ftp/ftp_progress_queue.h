#pragma once
// Download progress on its way to the page. The servers' data threads put each client's new
// percentage in and return at once; one delivery thread hands the values to the process-wide
// receivers (ftp_progress_receivers.h) in the order the clients first had one waiting. A value
// still waiting when the same client has a newer one is replaced, so a slow receiver gets
// fewer, newer values and never holds up a transfer.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ftp {

class CFtpProgressQueue {
public:
    CFtpProgressQueue();
    // Stops delivering and drops what waits. Never waits for a receiver: a delivery under way
    // finishes on its own thread, which then ends.
    ~CFtpProgressQueue();
    CFtpProgressQueue(const CFtpProgressQueue&) = delete;
    CFtpProgressQueue& operator=(const CFtpProgressQueue&) = delete;

    // The client's IPv4 address as the server stores it (network byte order) or its IPv6
    // address text, and the percentage.
    void PutIpv4(uint32_t client, int percent);
    void PutIpv6(const std::string& client, int percent);

    // The last percentage put in for the client, delivered or not; nothing when none was. A
    // receiver that learns of a transfer's end some other way (the client's own report) reads
    // what is still on its way here.
    std::optional<int> LastIpv4(uint32_t client) const;
    std::optional<int> LastIpv6(const std::string& client) const;

private:
    struct TState;
    void Put(uint32_t ipv4, const std::string& ipv6, int percent);
    std::optional<int> Last(uint32_t ipv4, const std::string& ipv6) const;

    std::shared_ptr<TState> m_state;
};

}  // namespace ftp
