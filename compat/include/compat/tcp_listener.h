#pragma once
// Listening TCP sockets on an IPv4 address, and the search for a free port in a range that the
// debug shells make.
#include <cstdint>
#include <functional>

#include "compat/unique_fd.h"

namespace compat {

// Where opening a listener failed; errno says why.
enum class ListenStep { Socket, Bind, Listen };

// A TCP socket listening on addrNet:port (network byte order; port 0 takes a free one),
// close-on-exec and numbered above the standard streams. Without reuseAddress a port in use
// cannot be bound, which is what lets a port search move on. On failure it calls failed (when
// set) with the step, errno intact, and returns no descriptor.
UniqueFd OpenTcpListener(uint32_t addrNet, uint16_t port, int backlog, bool reuseAddress,
                         const std::function<void(ListenStep)>& failed = nullptr);

// The preferred port when it is not 0 and open takes it; otherwise the first port from first to
// last, in order, that open takes. open returns no descriptor for a port it cannot have. The
// port taken goes to *bound; no descriptor when none was taken.
UniqueFd ListenOnFirstFreePort(uint16_t preferred, uint16_t first, uint16_t last,
                               const std::function<UniqueFd(uint16_t port)>& open, uint16_t* bound);

}  // namespace compat
