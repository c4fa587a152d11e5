#pragma once
// The receive side of the library's socket: a buffer as large as the system allows, so a burst
// of answers waits in the kernel while the receive thread catches up, and the kernel's count of
// datagrams it had to drop because the buffer was full.
#include <cstdint>

namespace ostrawick::lib {

// The receive buffer the library asks for. The system caps it at net.core.rmem_max.
inline constexpr int kWantedReceiveBuffer = 64 * 1024 * 1024;

// Asks for a receive buffer of up to want bytes; returns the size the kernel granted (as
// SO_RCVBUF reports it), 0 when it cannot be read.
int EnlargeReceiveBuffer(int fd, int want);

// Datagrams the kernel dropped on this socket since it was opened, because its receive buffer
// was full. False when the kernel does not report it.
bool KernelDrops(int fd, uint32_t* drops);

}  // namespace ostrawick::lib
