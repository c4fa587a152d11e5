#pragma once
// The simulated devices' FTP client: fetches one file in passive mode (USER, PASS, TYPE I,
// SIZE, PASV or EPSV, RETR) and hands it to a sink piece by piece, so a device never holds a
// whole package. It connects only to loopback (127.0.0.0/8 or ::1): the simulator never leaves
// the machine. Both connections leave from the device's own address, so the server sees which
// device fetches.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace devsim {

struct FtpFetchRequest {
    int family = AF_INET;  // AF_INET or AF_INET6
    std::string server;    // numeric address of the server
    uint16_t port = 0;     // its control port
    // The address both connections are bound to (the device's); empty: the kernel's choice.
    std::string localAddress;
    std::string user;
    std::string password;
    std::string path;
    // A server that stays silent this long fails the fetch.
    int replyTimeoutMs = 60000;
    // When this descriptor becomes readable the fetch gives up at once (the simulator stops).
    int stopFd = -1;
};

// Receives the file in order, piece by piece; false drops both connections at once, as a
// device whose transfer is cut.
using FtpSink = std::function<bool(const uint8_t* data, size_t len)>;

struct FtpFetchResult {
    bool ok = false;
    std::string problem;                    // what went wrong; empty when ok
    std::optional<uint64_t> announcedSize;  // the server's answer to SIZE, when it gave one
    uint64_t received = 0;                  // bytes handed to the sink
};

// Fetches request.path. ok when the server confirmed the transfer, every byte reached the sink
// and, when the server announced a size, exactly that many arrived.
FtpFetchResult FtpFetch(const FtpFetchRequest& request, const FtpSink& sink);

// Whether the fetch may connect to the address: 127.0.0.0/8, ::1 or an IPv4-mapped 127/8.
bool IsLoopbackAddress(int family, const std::string& address);

}  // namespace devsim
