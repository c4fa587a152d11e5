#pragma once
// The library's own listening sockets.
#include <cstdint>

#include "compat/unique_fd.h"

// A TCP socket listening on addrNet:port (network byte order), backlog 15, with address reuse
// only when asked. A failure is logged at level 1 with the step that failed.
compat::UniqueFd JovPassiveTcp(uint32_t addrNet, uint16_t port, bool reuseAddr);
