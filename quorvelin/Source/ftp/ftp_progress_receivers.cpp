/*
 * Holds the page and its two callbacks in separate atomics. Delivery needs both the callback and
 * the page, so clearing the page alone silences both address families.
 */
#include "ftp/ftp_progress_receivers.h"

#include <atomic>

namespace ftp {

namespace {

std::atomic<void*> g_pFtpProgressPage{nullptr};
std::atomic<FtpPercentFn> g_pfnFtpPercent{nullptr};
std::atomic<FtpPercentIpv6Fn> g_pfnFtpPercentIPV6{nullptr};

}  // namespace

void SetFtpProgressPage(void* page) {
    g_pFtpProgressPage.store(page);
}

void ClearFtpProgressPage(void* page) {
    g_pFtpProgressPage.compare_exchange_strong(page, nullptr);
}

void SetFtpPercentReceiver(FtpPercentFn fn) {
    g_pfnFtpPercent.store(fn);
}

void SetFtpPercentIpv6Receiver(FtpPercentIpv6Fn fn) {
    g_pfnFtpPercentIPV6.store(fn);
}

void DeliverFtpPercent(uint32_t clientIpv4, int percent) {
    // Both pointers are copied once, so the test and the call use the same values even when a
    // setter runs in between.
    const FtpPercentFn fn = g_pfnFtpPercent.load();
    void* page = g_pFtpProgressPage.load();
    if (fn != nullptr && page != nullptr && clientIpv4 != 0) {
        fn(clientIpv4, percent, page);
    }
}

void DeliverFtpPercentIpv6(const char* clientIpv6, int percent) {
    const FtpPercentIpv6Fn fn = g_pfnFtpPercentIPV6.load();
    void* page = g_pFtpProgressPage.load();
    if (fn != nullptr && page != nullptr) {
        fn(clientIpv6, percent, page);
    }
}

}  // namespace ftp
