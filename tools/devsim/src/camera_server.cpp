// One simulated camera's HTTP side: an accept thread per listening period and one thread per
// connection, each connection carrying one request and one reply.
#include "devsim/camera_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string_view>

#include "compat/send_all.h"
#include "compat/tcp_listener.h"
#include "devsim/http_head.h"
#include "devsim/login_proof.h"
#include "devsim/xml_text.h"

namespace devsim {

namespace {

constexpr std::string_view kIdPath = "/zuvapi/link/authenticationid";
constexpr std::string_view kLoginPath = "/zuvapi/security/login";
constexpr std::string_view kCgiVersionPath = "/zuvapi/getcgiversion";

// The limit is tested only after a read that did not complete the head, so a head whose end
// arrives in that same read may pass it by up to one receive buffer.
constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kMaxRequest = 64 * 1024 * 1024;  // a request read whole (uploads stream)
constexpr int kIdleMs = 10000;                    // a silent client is dropped after this
constexpr int kBacklog = 64;
constexpr size_t kIdsKept = 32;  // ids handed out recently, each good for a login

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The target of a request line, folded.
std::string RequestPath(std::string_view head) {
    return NormalizePath(RequestTarget(head));
}

// Offset and length of the empty line that ends the head (CRLF CRLF, or a bare LF LF).
bool FindHeadEnd(std::string_view data, size_t* at, size_t* len) {
    // Both searches run, and the earlier separator wins, so a blank line inside the body cannot be
    // taken for the head's end. For "GET / HTTP/1.1\r\n\r\n" the offset is 14 and the length 4,
    // which puts the body at 18.
    const size_t crlf = data.find("\r\n\r\n");
    const size_t lf = data.find("\n\n");
    if (crlf == std::string_view::npos && lf == std::string_view::npos) {
        return false;
    }
    if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf < lf)) {
        *at = crlf;
        *len = 4;
    } else {
        *at = lf;
        *len = 2;
    }
    return true;
}

// The Content-Length header's value, its name in any case and blanks allowed around the colon;
// 0 when absent or not a number.
size_t ContentLength(std::string_view head) {
    const auto text = HeaderValue(head, "content-length");
    size_t value = 0;
    for (char c : text.value_or("")) {
        // Digits count up to the first other character, so "12abc" gives 12. Stopping once the
        // value passes kMaxRequest keeps the multiplication from overflowing: 99999999999 ends as
        // 99999999, still above the limit, and Serve turns the request down.
        if (c < '0' || c > '9' || value > kMaxRequest) {
            break;
        }
        value = value * 10 + static_cast<size_t>(c - '0');
    }
    return value;
}

// The text of the first element of that name ("<name>text</name>"); empty when missing or
// written as an empty element.
std::string ElementText(std::string_view xml, std::string_view name) {
    const std::string open = "<" + std::string(name);
    size_t at = 0;
    while ((at = xml.find(open, at)) != std::string_view::npos) {
        const size_t after = at + open.size();
        // The character after the name must end it, otherwise a search for "user" would stop at
        // "<username>". A longer name is skipped and the search goes on behind it.
        if (after < xml.size() && (xml[after] == '>' || xml[after] == '/' || IsBlank(xml[after]) ||
                                   xml[after] == '\r' || xml[after] == '\n')) {
            break;
        }
        at = after;
    }
    if (at == std::string_view::npos) {
        return {};
    }
    const size_t tagEnd = xml.find('>', at);
    // An element written as "<password/>" has no closing tag of its own, so it must end here,
    // before the search below runs on to the closing tag of a later element.
    if (tagEnd == std::string_view::npos || xml[tagEnd - 1] == '/') {
        return {};
    }
    const size_t close = xml.find("</" + std::string(name) + ">", tagEnd + 1);
    if (close == std::string_view::npos) {
        return {};
    }
    return std::string(xml.substr(tagEnd + 1, close - tagEnd - 1));
}

// WaitFor polls the eventfd without reading it, so one signal stays readable. It wakes the threads
// waiting now and also stops those that begin to wait later.
void Signal(int eventFd) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(eventFd, &one, sizeof(one));
}

enum class Wait { Ready, TimedOut, Stopped };

// Waits for events on fd, giving up when stopFd becomes readable or the time runs out
// (timeoutMs < 0: no limit).
Wait WaitFor(int fd, short events, int stopFd, int timeoutMs) {
    pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
    // With a negative fd only stopFd is polled, which turns the call into a sleep that a stop can
    // cut short. TimedOut then means that the whole time has passed.
    const int count = fd >= 0 ? 2 : 1;
    pollfd* first = fd >= 0 ? &fds[0] : &fds[1];
    for (;;) {
        const int rc = poll(first, static_cast<nfds_t>(count), timeoutMs);
        if (rc < 0 && errno == EINTR) {
            continue;
        }
        // A stop wins over data that is ready at the same time, and a failed poll counts as a
        // stop. Ready may also mean a hang-up or an error on fd, which the caller learns from its
        // next recv.
        if (rc < 0 || fds[1].revents != 0) {
            return Wait::Stopped;
        }
        return rc == 0 ? Wait::TimedOut : Wait::Ready;
    }
}

// Sends the whole reply unless the client takes nothing for kIdleMs or the server stops.
bool SendAll(int fd, std::string_view data, int stopFd) {
    return compat::SendAll(fd, data.data(), data.size(), {.stallMs = kIdleMs, .stopFd = stopFd})
        .Complete();
}

std::string RandomId() {
    // Connection threads ask for ids at the same time and share one engine, hence the lock. Two
    // 64-bit words give 32 hexadecimal digits, lowest digit first: a word ending in 0x1f starts
    // with "f1".
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    std::lock_guard lock(mutex);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (int word = 0; word < 2; ++word) {
        uint64_t v = engine();
        for (int i = 0; i < 16; ++i, v >>= 4) {
            id.push_back(kHex[v & 0xf]);
        }
    }
    return id;
}

}  // namespace

CameraServer::CameraServer(CameraSettings settings)
    : m_address(std::move(settings.address)),
      m_port(settings.port),
      m_user(std::move(settings.user)),
      m_password(std::move(settings.password)),
      m_cgiVersion(std::move(settings.cgiVersion)),
      m_journalLimit(settings.journalLimit),
      m_journalByteLimit(settings.journalByteLimit) {
    in_addr addr{};
    if (inet_pton(AF_INET, m_address.c_str(), &addr) != 1 || (ntohl(addr.s_addr) >> 24) != 127) {
        throw std::invalid_argument("devsim: \"" + m_address +
                                    "\" is not a loopback address; the simulator binds only "
                                    "addresses in 127.0.0.0/8");
    }
    m_addrNet = addr.s_addr;
    // The login's user is the camera's first user; a camera not yet activated has none.
    if (settings.activated) {
        PutCameraUsers(m_model, {{m_user, m_password, "administrator", kAllRights}});
    } else {
        PutCameraUsers(m_model, {});
        m_model.SetValue("maintenance", "activated", "false");
    }
    // The stop event must exist before Listen starts the accept thread, because a connection
    // served right away already waits on it.
    m_stop.Reset(eventfd(0, EFD_CLOEXEC));
    if (!m_stop) {
        throw std::runtime_error(std::string("devsim: eventfd: ") + std::strerror(errno));
    }
    std::lock_guard lock(m_listenMutex);
    if (!Listen()) {
        throw std::runtime_error("devsim: cannot listen on " + m_address + ":" +
                                 std::to_string(m_port) + ": " + std::strerror(errno));
    }
}

CameraServer::~CameraServer() {
    {
        // The order matters. Ending the accept thread first means that no further worker can
        // start, then the stop event wakes those still waiting, and only then are they joined. The
        // lock is released before that join because a worker finishing a held reboot takes
        // m_listenMutex in SetOnline.
        std::lock_guard lock(m_listenMutex);
        StopListening();
    }
    Signal(m_stop.Get());
    m_config.Stop();
    m_workers.JoinAll();
}

void CameraServer::SetReply(const std::string& path, std::string body) {
    std::lock_guard lock(m_mutex);
    const std::string normalized = NormalizePath(path);
    m_replies[normalized] = std::move(body);
    // A path is cut short only while it is in m_shortReplies, so a plain reply must take out the
    // mark an earlier SetShortReply left. Answer looks here only after the login, upgrade and
    // configuration paths, so a stored reply cannot replace those.
    m_shortReplies.erase(normalized);
}

void CameraServer::SetShortReply(const std::string& path, std::string body) {
    std::lock_guard lock(m_mutex);
    const std::string normalized = NormalizePath(path);
    m_replies[normalized] = std::move(body);
    m_shortReplies.insert(normalized);
}

void CameraServer::ClearReplies() {
    std::lock_guard lock(m_mutex);
    m_replies.clear();
    m_shortReplies.clear();
}

void CameraServer::SetCredentials(std::string user, std::string password) {
    // Both values change under one lock, so ProofAccepted cannot see a new user with an old
    // password. Ids already handed out stay valid, but a proof for them must now be made with the
    // new pair.
    std::lock_guard lock(m_mutex);
    m_user = std::move(user);
    m_password = std::move(password);
}

void CameraServer::SetCgiVersion(std::string version) {
    std::lock_guard lock(m_mutex);
    m_cgiVersion = std::move(version);
}

void CameraServer::SetFaults(const CameraFaults& faults) {
    std::lock_guard lock(m_mutex);
    m_faults = faults;
}

bool CameraServer::SetOnline(bool online) {
    std::lock_guard lock(m_listenMutex);
    if (!online) {
        StopListening();
        return true;
    }
    // A joinable accept thread is what marks the camera as online, so going online twice does
    // nothing the second time. Going offline ends only the listening; connections already accepted
    // are served to their end. False means that listening could not be started.
    return m_acceptThread.joinable() || Listen();
}

void CameraServer::HoldReboots(bool hold) {
    m_holdReboots = hold;
}

bool CameraServer::Rebooting() const {
    return m_rebooting;
}

bool CameraServer::ReleaseReboot() {
    // The flag drops before the port opens, so a client that can connect again no longer finds
    // Rebooting() true. It stays dropped even when listening fails and false is returned.
    m_rebooting = false;
    return SetOnline(true);
}

bool CameraServer::Online() const {
    std::lock_guard lock(m_listenMutex);
    return m_acceptThread.joinable();
}

std::vector<std::string> CameraServer::Journal() const {
    std::lock_guard lock(m_mutex);
    return std::vector<std::string>(m_journal.begin(), m_journal.end());
}

void CameraServer::ClearJournal() {
    std::lock_guard lock(m_mutex);
    m_journal.clear();
    m_journalBytes = 0;
}

void CameraServer::Journalize(std::string request) {
    // The caller holds m_mutex. The oldest entries go until both limits are met, but the newest is
    // kept even if it alone is too large. With a limit of 100 bytes, entries of 60 and 30 followed
    // by one of 50 make 140, so the 60 goes and 80 remain.
    m_journalBytes += request.size();
    m_journal.push_back(std::move(request));
    while (m_journal.size() > 1 &&
           (m_journal.size() > m_journalLimit || m_journalBytes > m_journalByteLimit)) {
        m_journalBytes -= m_journal.front().size();
        m_journal.pop_front();
    }
}

// Called with m_listenMutex held.
bool CameraServer::Listen() {
    // The port is bound again after going off and on, while old connections may linger.
    compat::UniqueFd listenFd = compat::OpenTcpListener(m_addrNet, m_port, kBacklog, true);
    // Each listening period needs a fresh wake event: the last one was left signalled and would
    // end the new accept loop at once. Both descriptors stay in locals until everything has
    // worked, so a failure leaves the camera offline and able to try again.
    compat::UniqueFd wake(eventfd(0, EFD_CLOEXEC));
    if (!listenFd || !wake) {
        return false;
    }
    sockaddr_in sa{};
    socklen_t len = sizeof(sa);
    if (getsockname(listenFd.Get(), reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        return false;
    }
    // When port 0 was asked for, the system has picked one. Keeping the real number lets the
    // camera come back on the same port after being offline.
    m_port = ntohs(sa.sin_port);
    m_listenFd = std::move(listenFd);
    m_acceptWake = std::move(wake);
    m_acceptThread =
        std::thread(&CameraServer::AcceptLoop, this, m_listenFd.Get(), m_acceptWake.Get());
    return true;
}

// Called with m_listenMutex held.
void CameraServer::StopListening() {
    // The thread works on plain descriptor numbers, so it must be joined before they are closed;
    // otherwise it could poll a number already reused for something else. Joining under
    // m_listenMutex cannot deadlock, since the accept loop takes only m_mutex. When already
    // offline, nothing happens.
    if (m_acceptThread.joinable()) {
        Signal(m_acceptWake.Get());
        m_acceptThread.join();
    }
    m_listenFd.Reset();
    m_acceptWake.Reset();
}

void CameraServer::AcceptLoop(int listenFd, int wakeFd) {
    for (;;) {
        if (WaitFor(listenFd, POLLIN, wakeFd, -1) != Wait::Ready) {
            return;
        }
        // The connection is non-blocking, so a recv after a poll that proved wrong returns EAGAIN
        // instead of hanging where the stop event could not reach it.
        compat::UniqueFd fd(accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!fd) {
            continue;
        }
        bool refuse = false;
        {
            std::lock_guard lock(m_mutex);
            refuse = m_faults.refuse;
        }
        // A refused client has its connection accepted and then closed at once, as fd goes out of
        // scope, so it sees a connect that works and then an end without a reply.
        if (refuse) {
            continue;
        }
        m_workers.Start([this, conn = std::move(fd)]() mutable { Serve(std::move(conn)); });
    }
}

void CameraServer::Serve(compat::UniqueFd conn) {
    const int fd = conn.Get();
    const int stopFd = m_stop.Get();

    // Read one request: the head, then as many body bytes as its Content-Length names.
    std::string request;
    // Until the head has been read the length is unknown, so the target starts one byte above the
    // limit, which keeps the loop reading. A request that never completes its head also stays
    // below it and is dropped later.
    size_t expected = kMaxRequest + 1;
    bool haveHead = false;
    char buf[16384];
    while (request.size() < expected) {
        // The idle time counts for each wait, not for the whole request, so a slow client that
        // keeps sending is not cut off.
        if (WaitFor(fd, POLLIN, stopFd, kIdleMs) != Wait::Ready) {
            break;
        }
        const ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        request.append(buf, static_cast<size_t>(n));
        size_t at = 0;
        size_t sep = 0;
        if (!haveHead && FindHeadEnd(request, &at, &sep)) {
            haveHead = true;
            // From here the loop has its real target: a head of 120 bytes, a separator of 4 and a
            // Content-Length of 50 make 174.
            expected = at + sep + ContentLength(std::string_view(request).substr(0, at));
            // A firmware package is read and checked as it streams in.
            if (RequestPath(std::string_view(request).substr(0, at)) == kUpgradeUploadPath) {
                // Body bytes that came with the head have left the socket, so they are handed over
                // with it. The upload makes its own journal entry through the callback and does
                // not go through the camera faults below. An empty reply means closing without an
                // answer.
                const std::string reply =
                    m_upgrade.ServeUpload(fd, stopFd, request.substr(0, at + sep),
                                          request.substr(at + sep), [this](std::string entry) {
                                              std::lock_guard lock(m_mutex);
                                              Journalize(std::move(entry));
                                          });
                if (!reply.empty() && SendAll(fd, reply, stopFd)) {
                    shutdown(fd, SHUT_WR);
                }
                return;
            }
        } else if (!haveHead && request.size() > kMaxHead) {
            break;
        }
        if (request.size() > kMaxRequest) {
            break;
        }
    }
    // A client that connects and sends nothing leaves no trace in the journal.
    if (request.empty()) {
        return;
    }
    CameraFaults faults;
    {
        std::lock_guard lock(m_mutex);
        // The request is journaled before it is checked, so cut-off requests and those closed
        // early appear too. The faults are copied under the same lock, so one connection sees one
        // set of them from here on, whatever SetFaults does meanwhile.
        Journalize(request);
        faults = m_faults;
    }
    if (!haveHead || request.size() < expected || request.size() > kMaxRequest ||
        faults.closeEarly) {
        return;
    }
    if (faults.delayMs > 0 && WaitFor(-1, 0, stopFd, faults.delayMs) != Wait::TimedOut) {
        return;
    }
    size_t at = 0;
    size_t sep = 0;
    FindHeadEnd(request, &at, &sep);
    const std::string_view head = std::string_view(request).substr(0, at);
    const std::string reply = Answer(head, request.substr(at + sep), faults);
    // A held reboot: the camera stops listening before its answer leaves, so that a caller who
    // has the answer finds it offline.
    if (m_holdReboots && RequestPath(head) == kRebootPath && reply.starts_with("HTTP/1.1 200")) {
        // Set before the listener goes down, so a caller who finds the camera offline also finds
        // Rebooting() true. SetOnline may be called from this worker because it joins only the
        // accept thread, which does not wait for workers.
        m_rebooting = true;
        SetOnline(false);
    }
    if (!SendAll(fd, reply, stopFd)) {
        return;
    }
    if (faults.noContentLength) {
        // The client cannot tell where the reply ends: hold the connection until it gives up.
        while (WaitFor(fd, POLLIN, stopFd, -1) == Wait::Ready) {
            const ssize_t n = recv(fd, buf, sizeof(buf), 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                break;
            }
        }
    }
    shutdown(fd, SHUT_WR);
}

std::string CameraServer::Answer(std::string_view head, const std::string& body,
                                 const CameraFaults& faults) {
    const std::string path = RequestPath(head);
    std::string status = "200 OK";
    std::string content;
    bool stored = true;  // answered by a built-in path or the store
    bool cut = false;
    // The order of the branches is the order of precedence: a scripted error beats every path,
    // then come login, upgrade and configuration, then the stored replies, and last the model.
    if (faults.errorStatus > 0) {
        status = "400 Bad Request";
        content = StatusBody(faults.errorStatus);
    } else if (path == kIdPath) {
        content = "<authenticationidinfo><authenticationid>" + IssueId() +
                  "</authenticationid></authenticationidinfo>";
    } else if (path == kLoginPath) {
        if (ProofAccepted(body)) {
            content = StatusBody(1);
        } else {
            status = "401 Unauthorized";
            content = StatusBody(kLoginRefusedStatus);
        }
    } else if (auto upgrade = m_upgrade.Answer(path, body)) {
        status = std::move(upgrade->status);
        content = std::move(upgrade->body);
    } else if (auto config = m_config.Answer(
                   RequestMethod(head), path, head, body,
                   [this](std::string_view login) { return ProofAccepted(std::string(login)); })) {
        status = std::move(config->status);
        content = std::move(config->body);
        cut = config->cut;
    } else {
        std::lock_guard lock(m_mutex);
        if (path == kCgiVersionPath) {
            content = "<cgiversioninfo><version>" + m_cgiVersion + "</version></cgiversioninfo>";
        } else if (const auto it = m_replies.find(path); it != m_replies.end()) {
            content = it->second;
            cut = m_shortReplies.contains(path);
        } else {
            stored = false;
        }
    }
    // The model is asked only now, after m_mutex has been released, because its proof callback
    // takes that lock again in ProofAccepted. A path that the model does not know either still
    // gets 200 with status 1.
    if (!stored) {
        const auto proof = [this](std::string_view login) {
            return ProofAccepted(std::string(login));
        };
        if (auto model = m_model.Answer(head, body, proof)) {
            status = std::move(model->status);
            content = std::move(model->body);
        } else {
            content = StatusBody(1);
        }
    }
    if (faults.oversizeBytes > 0) {
        // This sets the exact size, padding with blanks or cutting a longer body. It comes before
        // the head is built, so Content-Length agrees with it.
        content.resize(faults.oversizeBytes, ' ');
    }
    std::string reply = "HTTP/1.1 " + status + "\r\nContent-Type: application/xml\r\n";
    if (!faults.noContentLength) {
        reply += "Content-Length: " + std::to_string(content.size()) + "\r\n";
    }
    reply += "Connection: close\r\n\r\n" + content;
    // The number of bytes removed is rounded up, so even a body of one byte loses something: of 5
    // bytes, 3 are removed and 2 sent. An empty body leaves the reply whole.
    if (cut) {
        // The head promises the whole body; half of it is sent before the connection closes.
        reply.resize(reply.size() - (content.size() + 1) / 2);
    }
    return reply;
}

std::string CameraServer::IssueId() {
    std::string id = RandomId();
    std::lock_guard lock(m_mutex);
    m_issuedIds.push_back(id);
    // Ids are kept in the order of issue, so the front is the oldest: the 33rd id pushes out the
    // first.
    if (m_issuedIds.size() > kIdsKept) {
        m_issuedIds.erase(m_issuedIds.begin());
    }
    return id;
}

// The login body's authenticationinfo names this camera's user, an id it handed out, and the
// proof of the password for that id.
bool CameraServer::ProofAccepted(const std::string& body) {
    // The fields are looked up inside authenticationinfo only, and a missing one reads as empty.
    // An empty id never matches, since issued ids have 32 digits. A match does not use the id up:
    // it serves again until 32 newer ones have pushed it out.
    const std::string info = ElementText(body, "authenticationinfo");
    const std::string user = ElementText(info, "username");
    const std::string proof = ElementText(info, "password");
    const std::string id = ElementText(info, "authenticationid");
    std::lock_guard lock(m_mutex);
    if (user != m_user ||
        std::find(m_issuedIds.begin(), m_issuedIds.end(), id) == m_issuedIds.end()) {
        return false;
    }
    return proof == LoginProof(m_user, m_password, id);
}

}  // namespace devsim
