/*
 * Keeps a failure count per address in a map guarded by one mutex. Expired records are dropped
 * when IsBlocked or RecordFailure runs, so no timer is needed.
 */
#include "ftp/ftp_login_limiter.h"

namespace ftp {

void CFtpLoginLimiter::Configure(uint32_t maxFailures, uint32_t lockoutSeconds) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_maxFailures = maxFailures;
    // Widened before multiplying, because the product would overflow 32 bits from 4294968 seconds
    // on.
    m_lockoutMs = static_cast<uint64_t>(lockoutSeconds) * 1000;
}

// The caller must already hold m_lock; locking the non-recursive mutex again here would deadlock.
void CFtpLoginLimiter::ForgetOld(uint64_t nowMs) {
    for (auto it = m_records.begin(); it != m_records.end();) {
        if (nowMs - it->second.firstFailureMs >= m_lockoutMs) {
            it = m_records.erase(it);
        } else {
            ++it;
        }
    }
}

bool CFtpLoginLimiter::IsBlocked(const std::string& address, uint64_t nowMs) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_maxFailures == 0) {
        return false;
    }
    ForgetOld(nowMs);
    const auto it = m_records.find(address);
    return it != m_records.end() && it->second.failures >= m_maxFailures;
}

void CFtpLoginLimiter::RecordFailure(const std::string& address, uint64_t nowMs) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_maxFailures == 0) {
        return;
    }
    ForgetOld(nowMs);
    TRecord& r = m_records[address];
    // Zero means operator[] has just created the record. Later failures keep the start time: with
    // a period of 300000 ms, a first failure at 1000 expires at 301000.
    if (r.failures == 0) {
        r.firstFailureMs = nowMs;
    }
    ++r.failures;
}

void CFtpLoginLimiter::RecordSuccess(const std::string& address) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_records.erase(address);
}

}  // namespace ftp
