#pragma once
// Failed logins counted per peer address across connections: once an address has failed too
// often within the lock-out period, its further password checks fail until the period is over.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace ftp {

class CFtpLoginLimiter {
public:
    // maxFailures 0 = no limit.
    void Configure(uint32_t maxFailures, uint32_t lockoutSeconds);

    bool IsBlocked(const std::string& address, uint64_t nowMs);
    void RecordFailure(const std::string& address, uint64_t nowMs);
    void RecordSuccess(const std::string& address);

private:
    struct TRecord {
        uint32_t failures = 0;
        uint64_t firstFailureMs = 0;
    };
    void ForgetOld(uint64_t nowMs);

    std::mutex m_lock;
    uint32_t m_maxFailures = 10;
    uint64_t m_lockoutMs = 300000;
    std::map<std::string, TRecord> m_records;
};

}  // namespace ftp
