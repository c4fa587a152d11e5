// The simulated devices' FTP client: a control connection that speaks one command at a time and
// a passive data connection read into the caller's sink.
#include "devsim/ftp_fetch.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

#include "compat/send_all.h"
#include "compat/unique_fd.h"

namespace devsim {

namespace {

// Ready means only that poll reported something on the socket, which may be an error or a hangup;
// the socket call that follows finds out which.
enum class Wait { Ready, TimedOut, Stopped };

// Waits until fd has the events, the stop descriptor is readable or the time is up.
Wait WaitFor(int fd, short events, int stopFd, int timeoutMs) {
    pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
    // A negative stopFd leaves the second entry out of the poll, so the wait then ends only by the
    // socket or the timeout.
    const nfds_t count = stopFd >= 0 ? 2 : 1;
    for (;;) {
        const int n = poll(fds, count, timeoutMs);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A poll error other than an interruption is reported as a timeout too, so callers have
        // just one way of giving up to handle.
        if (n <= 0) {
            return Wait::TimedOut;
        }
        // The stop descriptor is looked at first: when both are ready, stopping wins over more
        // data. It is not read here, so it stays readable for later waits.
        if (count == 2 && fds[1].revents != 0) {
            return Wait::Stopped;
        }
        return Wait::Ready;
    }
}

// Room for either address family; len holds the size of the one stored, which bind and connect
// need.
struct Address {
    sockaddr_storage ss{};
    socklen_t len = 0;
};

// A numeric address of the family with the port; an empty text: any address.
std::optional<Address> MakeAddress(int family, const std::string& text, uint16_t port) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    // The numeric flags keep getaddrinfo from looking up names, so a host name fails here instead
    // of blocking on a resolver.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | (text.empty() ? AI_PASSIVE : 0);
    addrinfo* found = nullptr;
    if (getaddrinfo(text.empty() ? nullptr : text.c_str(), std::to_string(port).c_str(), &hints,
                    &found) != 0) {
        return std::nullopt;
    }
    Address a;
    // The address is copied out because freeaddrinfo releases the whole result list.
    std::memcpy(&a.ss, found->ai_addr, found->ai_addrlen);
    a.len = found->ai_addrlen;
    freeaddrinfo(found);
    return a;
}

// A CR or LF inside an argument would end the FTP command early and make the rest a command of its
// own; a NUL is refused as well.
bool HasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n", 0) != std::string::npos || s.find('\0') != std::string::npos;
}

// One fetch from connect to verdict. Run drives the steps in protocol order, and each helper
// records its trouble in m_result through Fail. The sockets are owned by UniqueFd, so returning
// early at any step closes them.
class FtpSession {
public:
    explicit FtpSession(const FtpFetchRequest& request) : m_request(request) {}

    FtpFetchResult Run(const FtpSink& sink);

private:
    // Keeps the first problem only. A helper reports the precise cause, such as "stopped", and the
    // broader message Run adds afterwards, such as "login refused", does not replace it. Returns
    // false so that a caller can fail and return in one statement.
    bool Fail(const std::string& problem) {
        if (m_result.problem.empty()) {
            m_result.problem = problem;
        }
        return false;
    }
    // A socket of the family bound to the local address and connected to the server's port.
    compat::UniqueFd Connect(uint16_t port);
    bool Send(const std::string& line);
    // The next complete reply: its code, and its last line in text. 0 when none came.
    int Reply(std::string* text = nullptr);
    // A failed send gives 0 like a missing reply, so callers compare with the code they want and
    // need no separate check.
    int Command(const std::string& line, std::string* text = nullptr) {
        return Send(line) ? Reply(text) : 0;
    }
    // The data port of a PASV or EPSV reply, 0 when it cannot be read.
    static uint16_t PassivePort(const std::string& text, bool extended);
    bool Receive(int fd, const FtpSink& sink);

    // Held by reference: the request has to outlive the session, as it does in FtpFetch.
    const FtpFetchRequest& m_request;
    FtpFetchResult m_result;
    compat::UniqueFd m_control;
    std::string m_pending;  // control bytes received after the last reply
};

compat::UniqueFd FtpSession::Connect(uint16_t port) {
    const auto remote = MakeAddress(m_request.family, m_request.server, port);
    // Port 0 lets the system choose the local port. With an empty localAddress this is the
    // wildcard address, and the bind below is skipped.
    const auto local = MakeAddress(m_request.family, m_request.localAddress, 0);
    if (!remote || !local) {
        Fail("address cannot be used");
        return {};
    }
    // Non-blocking, so that connecting and receiving wait in WaitFor, where the stop descriptor
    // and the timeout can end them.
    compat::UniqueFd fd(socket(m_request.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) {
        Fail(std::string("socket: ") + std::strerror(errno));
        return {};
    }
    if (!m_request.localAddress.empty() &&
        bind(fd.Get(), reinterpret_cast<const sockaddr*>(&local->ss), local->len) != 0) {
        Fail("bind " + m_request.localAddress + ": " + std::strerror(errno));
        return {};
    }
    if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&remote->ss), remote->len) != 0) {
        if (errno != EINPROGRESS) {
            Fail(std::string("connect: ") + std::strerror(errno));
            return {};
        }
        // Writability says only that the connection attempt has ended. SO_ERROR then tells whether
        // it succeeded, so both have to be checked.
        const Wait w = WaitFor(fd.Get(), POLLOUT, m_request.stopFd, m_request.replyTimeoutMs);
        int error = 0;
        socklen_t len = sizeof(error);
        if (w != Wait::Ready || getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0 ||
            error != 0) {
            Fail(w == Wait::Stopped ? "stopped" : std::string("connect: ") + std::strerror(error));
            return {};
        }
    }
    return fd;
}

bool FtpSession::Send(const std::string& line) {
    const std::string out = line + "\r\n";
    compat::SendLimits limits;
    // The same limits as for waiting on replies, so a server that stops reading cannot hold the
    // fetch for good.
    limits.stallMs = m_request.replyTimeoutMs;
    limits.stopFd = m_request.stopFd;
    if (!compat::SendAll(m_control.Get(), out.data(), out.size(), limits).Complete()) {
        return Fail("control connection lost");
    }
    return true;
}

int FtpSession::Reply(std::string* text) {
    // A reply is one line "ddd text", or lines from "ddd-text" to the first "ddd text".
    std::string first;
    for (;;) {
        // Lines already buffered are used up before the socket is read again, since one recv may
        // bring several lines or part of one.
        const size_t eol = m_pending.find('\n');
        if (eol != std::string::npos) {
            std::string line = m_pending.substr(0, eol);
            m_pending.erase(0, eol + 1);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            const bool coded = line.size() >= 3 &&
                               std::isdigit(static_cast<unsigned char>(line[0])) &&
                               std::isdigit(static_cast<unsigned char>(line[1])) &&
                               std::isdigit(static_cast<unsigned char>(line[2]));
            if (first.empty()) {
                // Lines without a code before the reply starts are skipped.
                if (!coded) {
                    continue;
                }
                first = line.substr(0, 3);
            }
            // For "220-Welcome", "220-Rules", "220 Ready", first becomes "220" and the two dashed
            // lines are passed over; the third has a space after the same code and ends the reply
            // with 220. A bare "220" ends it too.
            if (coded && line.compare(0, 3, first) == 0 && (line.size() == 3 || line[3] == ' ')) {
                if (text != nullptr) {
                    *text = line;
                }
                return std::stoi(first);
            }
            continue;
        }
        // Reached only when the buffer has no line end, so this bounds a single unfinished line
        // and not a whole reply.
        if (m_pending.size() > 64 * 1024) {
            Fail("control line too long");
            return 0;
        }
        const Wait w = WaitFor(m_control.Get(), POLLIN, m_request.stopFd, m_request.replyTimeoutMs);
        if (w != Wait::Ready) {
            Fail(w == Wait::Stopped ? "stopped" : "no reply from the server");
            return 0;
        }
        char buffer[4096];
        const ssize_t n = recv(m_control.Get(), buffer, sizeof(buffer), 0);
        // A wakeup without data or an interrupted call is no failure; the loop goes back to
        // waiting.
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        if (n <= 0) {
            Fail("control connection closed");
            return 0;
        }
        m_pending.append(buffer, static_cast<size_t>(n));
    }
}

uint16_t FtpSession::PassivePort(const std::string& text, bool extended) {
    const size_t open = text.find('(');
    if (open == std::string::npos) {
        return 0;
    }
    const char* p = text.data() + open + 1;
    const char* end = text.data() + text.size();
    if (extended) {
        // "(|||port|)"
        if (end - p < 4 || p[0] != p[1] || p[1] != p[2]) {
            return 0;
        }
        unsigned port = 0;
        const auto [next, ec] = std::from_chars(p + 3, end, port);
        return ec == std::errc() && next < end && *next == p[0] && port > 0 && port < 65536
                   ? static_cast<uint16_t>(port)
                   : 0;
    }
    // "(h1,h2,h3,h4,p1,p2)": the address is not used, the data connection goes to the server
    // the control connection reached.
    unsigned numbers[6] = {};
    for (int i = 0; i < 6; ++i) {
        const auto [next, ec] = std::from_chars(p, end, numbers[i]);
        // Each number must fit a byte and be followed by its exact separator, a comma or, after
        // the sixth, the closing bracket.
        if (ec != std::errc() || numbers[i] > 255 || next >= end || *next != (i < 5 ? ',' : ')')) {
            return 0;
        }
        p = next + 1;
    }
    // The port comes as high byte and low byte: 195,80 gives 195 * 256 + 80 = 50000. A result of 0
    // is treated by Run as unreadable.
    return static_cast<uint16_t>(numbers[4] * 256 + numbers[5]);
}

// Reads until the server closes the data connection, which is how the end of the file is marked
// here. It waits only when recv has nothing, so the timeout limits each pause and not the whole
// transfer.
bool FtpSession::Receive(int fd, const FtpSink& sink) {
    std::vector<uint8_t> buffer(64 * 1024);
    for (;;) {
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n > 0) {
            // Counted before the sink is asked, so received includes the block at which the sink
            // cut the transfer.
            m_result.received += static_cast<uint64_t>(n);
            if (!sink(buffer.data(), static_cast<size_t>(n))) {
                return Fail("transfer cut by the device");
            }
            continue;
        }
        if (n == 0) {
            return true;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN) {
            return Fail(std::string("data connection: ") + std::strerror(errno));
        }
        const Wait w = WaitFor(fd, POLLIN, m_request.stopFd, m_request.replyTimeoutMs);
        if (w != Wait::Ready) {
            return Fail(w == Wait::Stopped ? "stopped" : "the transfer stalled");
        }
    }
}

FtpFetchResult FtpSession::Run(const FtpSink& sink) {
    // Checked before any socket is opened. The data connection uses the same server address, so
    // this one check covers both connections.
    if (!IsLoopbackAddress(m_request.family, m_request.server)) {
        Fail("server " + m_request.server + " refused: the simulator never leaves loopback");
        return m_result;
    }
    if (HasLineBreak(m_request.user) || HasLineBreak(m_request.password) ||
        HasLineBreak(m_request.path) || m_request.path.empty()) {
        Fail("user, password or path cannot be sent");
        return m_result;
    }
    m_control = Connect(m_request.port);
    if (!m_control) {
        return m_result;
    }
    if (Reply() != 220) {
        Fail("no greeting");
        return m_result;
    }
    int code = Command("USER " + m_request.user);
    // A server may accept the user name alone with 230; the password is sent only when 331 asks
    // for it.
    if (code == 331) {
        code = Command("PASS " + m_request.password);
    }
    if (code != 230) {
        Fail("login refused");
        return m_result;
    }
    // Binary mode keeps the server from converting line ends, which would alter the file and its
    // byte count.
    if (Command("TYPE I") != 200) {
        Fail("binary mode refused");
        return m_result;
    }
    std::string text;
    // The size is optional: if the server refuses the command or the number cannot be read,
    // announcedSize stays unset and the final comparison is skipped. For "213 1048576" the digits
    // start at offset 4.
    if (Command("SIZE " + m_request.path, &text) == 213) {
        uint64_t size = 0;
        const char* begin = text.data() + 4;
        const char* end = text.data() + text.size();
        if (text.size() > 4 && std::from_chars(begin, end, size).ec == std::errc()) {
            m_result.announcedSize = size;
        }
    } else if (!m_result.problem.empty()) {
        // A recorded problem means the control connection failed, unlike a mere refusal of SIZE,
        // so there is no point in going on.
        return m_result;
    }
    // The PASV reply has room for a four-byte address only, so IPv6 needs EPSV, which names just
    // the port.
    const bool extended = m_request.family == AF_INET6;
    const int expected = extended ? 229 : 227;
    if (Command(extended ? "EPSV" : "PASV", &text) != expected) {
        Fail("passive mode refused");
        return m_result;
    }
    const uint16_t dataPort = PassivePort(text, extended);
    if (dataPort == 0) {
        Fail("passive reply not understood: " + text);
        return m_result;
    }
    // Connected before RETR, because in passive mode the server listens and sends the file over
    // the connection the client opens.
    compat::UniqueFd data = Connect(dataPort);
    if (!data) {
        return m_result;
    }
    code = Command("RETR " + m_request.path, &text);
    if (code != 150 && code != 125) {
        Fail("fetch refused: " + text);
        return m_result;
    }
    if (!Receive(data.Get(), sink)) {
        return m_result;  // both connections are closed on return: the transfer is cut
    }
    // Our end is closed before waiting for the closing reply on the control connection.
    data.Reset();
    code = Reply(&text);
    if (code < 200 || code > 299) {
        Fail("transfer failed: " + text);
        return m_result;
    }
    // A closed data connection looks the same for a complete and a shortened file, so the count is
    // compared with the announced size even after a success reply.
    if (m_result.announcedSize && *m_result.announcedSize != m_result.received) {
        Fail("received " + std::to_string(m_result.received) + " of " +
             std::to_string(*m_result.announcedSize) + " bytes");
        return m_result;
    }
    // The file is complete by now, so the answer to QUIT is not awaited.
    Send("QUIT");
    m_result.ok = true;
    return m_result;
}

}  // namespace

bool IsLoopbackAddress(int family, const std::string& address) {
    if (family == AF_INET) {
        in_addr a{};
        return inet_pton(AF_INET, address.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
    }
    if (family == AF_INET6) {
        in6_addr a{};
        if (inet_pton(AF_INET6, address.c_str(), &a) != 1) {
            return false;
        }
        if (IN6_IS_ADDR_LOOPBACK(&a)) {
            return true;
        }
        return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
    }
    return false;
}

FtpFetchResult FtpFetch(const FtpFetchRequest& request, const FtpSink& sink) {
    FtpSession session(request);
    return session.Run(sink);
}

}  // namespace devsim
