#include "src/receive_buffer.h"

#include <linux/sock_diag.h>
#include <sys/socket.h>

namespace ostrawick::lib {

int EnlargeReceiveBuffer(int fd, int want) {
    // The kernel caps the request at net.core.rmem_max without failing; a refusal leaves the
    // system's default. SO_RCVBUFFORCE would pass the cap but needs privileges a desktop user
    // does not have, so it is not tried.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &want, sizeof(want));
    int granted = 0;
    socklen_t len = sizeof(granted);
    if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &len) != 0) {
        return 0;
    }
    return granted;
}

bool KernelDrops(int fd, uint32_t* drops) {
    uint32_t info[SK_MEMINFO_VARS] = {};
    socklen_t len = sizeof(info);
    if (getsockopt(fd, SOL_SOCKET, SO_MEMINFO, info, &len) != 0 ||
        len < (SK_MEMINFO_DROPS + 1) * sizeof(uint32_t)) {
        return false;
    }
    *drops = info[SK_MEMINFO_DROPS];
    return true;
}

}  // namespace ostrawick::lib
