#pragma once
// The process-wide receivers of FTP download progress: one for IPv4 clients, one for IPv6
// clients, and the page they belong to. The page sets them before it starts a service; the
// services' progress queues call them on their delivery threads.
#include <cstdint>

namespace ftp {

// Client IPv4 address as the server stores it (network byte order), percentage, page.
using FtpPercentFn = void (*)(uint32_t clientIpv4, int percent, void* page);
// Client IPv6 address text (eight full groups), percentage, page.
using FtpPercentIpv6Fn = void (*)(const char* clientIpv6, int percent, void* page);

void SetFtpProgressPage(void* page);
// Clears the page when it is this one (a page that goes leaves another page's receivers alone).
void ClearFtpProgressPage(void* page);
void SetFtpPercentReceiver(FtpPercentFn fn);
void SetFtpPercentIpv6Receiver(FtpPercentIpv6Fn fn);

// Calls the receiver of the family when it and the page are set (IPv4: also only for a nonzero
// address).
void DeliverFtpPercent(uint32_t clientIpv4, int percent);
void DeliverFtpPercentIpv6(const char* clientIpv6, int percent);

}  // namespace ftp
