// The request heads byte for byte, and the HTTP session against small loopback servers of the
// test's own: connect retries, time-outs, early closes, replies in pieces, oversize replies,
// the multipart upload and the download into a file.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ample_timings.h"
#include "compat/send_all.h"
#include "compat/tcp_listener.h"
#include "compat/unique_fd.h"
#include "core/cginormal.h"
#include "core/httpsession.h"
#include "support/recv_before.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Compares request heads with exact texts, then runs CHttpSession over real sockets on the
// loopback address. In a session test a LoopbackServer plays the device: its handler runs on the
// server's thread while the test's thread makes the exchange and then looks at the result, the
// reply buffer and the socket. What a handler stores in a local of the test is read after Stop has
// joined that thread. The time limits are set for the whole process, so the fixture shortens them
// before a test and puts them back after it.
constexpr uint32_t kLoopback = 0x7F000001;  // 127.0.0.1 in host byte order

// ---------------------------------------------------------------------------------------------
// Request heads

std::string Head(const char* path, const char* method, int contentLength) {
    // Filled with a letter instead of zeros, so that the end of the returned text comes from the
    // builder and not from the buffer.
    std::vector<char> out(4096, 'x');
    if (!cginormal::Build_HttpHeader(path, out.data(), out.size(), method, contentLength)) {
        return "<refused>";
    }
    return out.data();
}

struct THeadCase {
    const char* method;
    const char* path;
    int contentLength;
    // The whole head, with its empty line; a single blank or letter that differs fails the case.
    const char* expected;
};

TEST(RequestHead, LinesAndPathsGoOutExactly) {
    // Content-Length stands between Content-Type and Accept-language, and just for lengths above
    // 0; the other lines keep their order in all rows. Spelling and blanks count as well: Host and
    // Connecton have no blank after the colon, Referer has one.
    const THeadCase cases[] = {
        {"GET", "//zuvapi//system//deviceinfo", 0,
         "GET //zuvapi//system//deviceinfo HTTP/1.1\r\n"
         "Host:www.vopkit.org\r\n"
         "User-agent:Mozilla/4.0\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\n"
         "Accept-language:zh-cn,cn\r\n"
         "Referer: vopkit\r\n"
         "Connecton:Keep-Alive\r\n"
         "\r\n"},
        // A path that ends in a blank leaves two blanks before the version.
        {"GET", "//zuvapi//network//1//upnp ", 0,
         "GET //zuvapi//network//1//upnp  HTTP/1.1\r\n"
         "Host:www.vopkit.org\r\n"
         "User-agent:Mozilla/4.0\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\n"
         "Accept-language:zh-cn,cn\r\n"
         "Referer: vopkit\r\n"
         "Connecton:Keep-Alive\r\n"
         "\r\n"},
        {"POST", "//zuvapi//security//login ", 347,
         "POST //zuvapi//security//login  HTTP/1.1\r\n"
         "Host:www.vopkit.org\r\n"
         "User-agent:Mozilla/4.0\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 347\r\n"
         "Accept-language:zh-cn,cn\r\n"
         "Referer: vopkit\r\n"
         "Connecton:Keep-Alive\r\n"
         "\r\n"},
        {"POST", "/zuvapi/getcgiversion", 1,
         "POST /zuvapi/getcgiversion HTTP/1.1\r\n"
         "Host:www.vopkit.org\r\n"
         "User-agent:Mozilla/4.0\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 1\r\n"
         "Accept-language:zh-cn,cn\r\n"
         "Referer: vopkit\r\n"
         "Connecton:Keep-Alive\r\n"
         "\r\n"},
        // A negative length writes no Content-Length line, as 0 does.
        {"PUT", "//zuvapi//image//1//color", -5,
         "PUT //zuvapi//image//1//color HTTP/1.1\r\n"
         "Host:www.vopkit.org\r\n"
         "User-agent:Mozilla/4.0\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\n"
         "Accept-language:zh-cn,cn\r\n"
         "Referer: vopkit\r\n"
         "Connecton:Keep-Alive\r\n"
         "\r\n"},
    };
    for (const THeadCase& c : cases) {
        EXPECT_EQ(Head(c.path, c.method, c.contentLength), c.expected) << c.path;
    }
}

TEST(RequestHead, BodyFollowsTheEmptyLine) {
    const char body[] = "<contentroot><a>1</a></contentroot>";
    char out[1024];
    // The length for the head is passed apart from the body: it is 35 here, 13 for the opening
    // tag, 8 for the inner element and 14 for the closing tag.
    ASSERT_TRUE(cginormal::Build_HttpHeaderBody("//zuvapi//security//users", body, out, sizeof(out),
                                                "POST", int(std::strlen(body))));
    EXPECT_STREQ(out,
                 "POST //zuvapi//security//users HTTP/1.1\r\n"
                 "Host:www.vopkit.org\r\n"
                 "User-agent:Mozilla/4.0\r\n"
                 "Content-Type: application/x-www-form-urlencoded\r\n"
                 "Content-Length: 35\r\n"
                 "Accept-language:zh-cn,cn\r\n"
                 "Referer: vopkit\r\n"
                 "Connecton:Keep-Alive\r\n"
                 "\r\n"
                 "<contentroot><a>1</a></contentroot>");
    // A GET may carry a body too.
    ASSERT_TRUE(cginormal::Build_HttpHeaderBody("//zuvapi//x", "ab", out, sizeof(out), "GET", 2));
    EXPECT_TRUE(std::string_view(out).starts_with("GET //zuvapi//x HTTP/1.1\r\n"));
    EXPECT_TRUE(
        std::string_view(out).ends_with("Content-Length: 2\r\n"
                                        "Accept-language:zh-cn,cn\r\n"
                                        "Referer: vopkit\r\n"
                                        "Connecton:Keep-Alive\r\n"
                                        "\r\n"
                                        "ab"));
}

TEST(RequestHead, RefusedHeadsLeaveAnEmptyText) {
    const std::string full = Head("//zuvapi//a", "GET", 0);
    std::vector<char> out(full.size() + 1, 'x');
    // Exactly the head and its zero fit; one byte less does not.
    EXPECT_TRUE(cginormal::Build_HttpHeader("//zuvapi//a", out.data(), out.size(), "GET", 0));
    EXPECT_EQ(std::string(out.data()), full);
    // With the size of the text alone there is no room for its zero, so the builder refuses and
    // leaves an empty text instead of a cut head.
    out.assign(full.size(), 'x');
    EXPECT_FALSE(cginormal::Build_HttpHeader("//zuvapi//a", out.data(), out.size(), "GET", 0));
    EXPECT_EQ(out[0], '\0');
    // The POST head is longer than the measured GET head by one letter and a 20-byte
    // Content-Length line, so 10 spare bytes are too few even before the body is added.
    out.assign(full.size() + 10, 'x');
    EXPECT_FALSE(cginormal::Build_HttpHeaderBody("//zuvapi//a", "0123456789", out.data(),
                                                 out.size(), "POST", 10));
    EXPECT_EQ(out[0], '\0');

    EXPECT_FALSE(cginormal::Build_HttpHeader("//zuvapi//a", nullptr, 100, "GET", 0));
    // A carriage return or line feed in the path or method would start a new header line, and a
    // blank in the method would shift the parts of the first line. An empty method is refused as
    // well. A blank in the path is not among these; the first test sends paths that end in one.
    const struct {
        const char* path;
        const char* method;
    } bad[] = {
        {nullptr, "GET"},         {"//zuvapi//a", nullptr},   {"//zuvapi//a\r\nX-Evil: 1", "GET"},
        {"//zuvapi//a\n", "GET"}, {"//zuvapi//a", "GET //x"}, {"//zuvapi//a", "G\rET"},
        {"//zuvapi//a", ""},
    };
    for (const auto& b : bad) {
        char buf[1024];
        // The first byte must be turned from x to zero by the refusal itself.
        std::memset(buf, 'x', sizeof(buf));
        EXPECT_FALSE(cginormal::Build_HttpHeader(b.path, buf, sizeof(buf), b.method, 0))
            << (b.path ? b.path : "null") << " / " << (b.method ? b.method : "null");
        EXPECT_EQ(buf[0], '\0');
    }
    // A null body is refused even though the path, the method and the buffer would do.
    char buf[1024];
    EXPECT_FALSE(
        cginormal::Build_HttpHeaderBody("//zuvapi//a", nullptr, buf, sizeof(buf), "POST", 1));
}

TEST(RequestHead, HostSettingAndSafeTexts) {
    EXPECT_EQ(cginormal::Host(), "www.vopkit.org");
    // A refused host must leave the setting as it was, which the next check on Host() confirms.
    for (const char* bad : {"", "a b", "cam\r\n", "x\ny", "tab\r"}) {
        EXPECT_FALSE(cginormal::SetHost(bad)) << bad;
    }
    EXPECT_EQ(cginormal::Host(), "www.vopkit.org");
    ASSERT_TRUE(cginormal::SetHost("camera.local"));
    EXPECT_NE(Head("//zuvapi//a", "GET", 0).find("\r\nHost:camera.local\r\n"), std::string::npos);

    // The text check accepts an empty text, whereas SetHost refuses one. Both refuse blanks,
    // carriage returns and line feeds.
    EXPECT_TRUE(cginormal::IsSafeHeadText("abc_1.2-x"));
    EXPECT_TRUE(cginormal::IsSafeHeadText(""));
    for (const char* bad : {"a b", " ", "a\r", "\nb", "a\r\nb"}) {
        EXPECT_FALSE(cginormal::IsSafeHeadText(bad)) << bad;
    }
}

// The announced length is the part head, the package and the closing line together: 178 + 100000 +
// 41 = 100219.
constexpr char kUploadHead100000[] =
    "POST //zuvapi//system//upgrade//uploadfromfile HTTP/1.1\r\n"
    "Content-Type:multipart/form-data; boundary=ZnGpDtePMx0KrHh_G0X99Yef9r8JZsRJSXC\r\n"
    "Content-Length: 100219\r\n"
    "\r\n"
    "--ZnGpDtePMx0KrHh_G0X99Yef9r8JZsRJSXC\r\n"
    "Content-Disposition:form-data;name=\"file\"; filename=\"vyk.pkg\"\r\n"
    "Content-Type:application/octet-stream\r\n"
    "Content-Transfer-Encoding: binary\r\n"
    "\r\n";
// The leading line end belongs to the boundary and not to the package; with two dashes, the 35
// letters of the boundary and the last line end it comes to 41 bytes.
constexpr char kClosingLine[] = "\r\n--ZnGpDtePMx0KrHh_G0X99Yef9r8JZsRJSXC\r\n";

TEST(UploadHead, MultipartHeadExactly) {
    char out[1024];
    ASSERT_TRUE(cginormal::Build_HttpHeader_Upload(out, sizeof(out), 100000));
    EXPECT_STREQ(out, kUploadHead100000);
    // The part head after the empty line is 178 bytes; the closing line 41.
    const std::string_view head(out);
    // The first empty line ends the request head, and 4 skips it. The part head has an empty line
    // of its own further on, so the search must start at the front.
    EXPECT_EQ(head.size() - (head.find("\r\n\r\n") + 4), 178u);
    EXPECT_EQ(std::strlen(kClosingLine), 41u);
    EXPECT_STREQ(cginormal::kUploadClosingLine, kClosingLine);

    // An empty package is allowed and announces the 219 bytes of framing alone.
    ASSERT_TRUE(cginormal::Build_HttpHeader_Upload(out, sizeof(out), 0));
    EXPECT_NE(std::string_view(out).find("\r\nContent-Length: 219\r\n\r\n"), std::string::npos);

    // The refusals are a null buffer, a negative package size and a buffer too small for the head.
    EXPECT_FALSE(cginormal::Build_HttpHeader_Upload(nullptr, 1024, 1));
    EXPECT_FALSE(cginormal::Build_HttpHeader_Upload(out, sizeof(out), -1));
    EXPECT_FALSE(cginormal::Build_HttpHeader_Upload(out, 100, 1));
}

// ---------------------------------------------------------------------------------------------
// A TCP server on 127.0.0.1 with an ephemeral port. Connections are accepted one after the
// other and handed to the test's handler on the server's thread.

class LoopbackServer {
public:
    using Handler = std::function<void(int fd)>;

    // rcvBuf (when > 0) is the receive buffer of every accepted connection; it is set before
    // the first connection comes, which is what the accepted sockets take over.
    explicit LoopbackServer(Handler handler, int rcvBuf = 0) : handler_(std::move(handler)) {
        // Port 0 lets the system pick a free one; the number is read back with getsockname.
        fd_ = compat::OpenTcpListener(htonl(kLoopback), 0, 8, true);
        sockaddr_in a{};
        socklen_t len = sizeof(a);
        if (!fd_ || ::getsockname(fd_.Get(), reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            ADD_FAILURE() << "cannot listen on loopback";
            // The object stays usable for Stop and the destructor: no thread was started, so there
            // is none to join, and the port remains 0.
            return;
        }
        if (rcvBuf > 0) {
            ::setsockopt(fd_.Get(), SOL_SOCKET, SO_RCVBUF, &rcvBuf, sizeof(rcvBuf));
        }
        port_ = ntohs(a.sin_port);
        // Started last, because the loop uses the descriptor and the handler at once. The thread
        // holds this, so the server must stay where it is until Stop.
        thread_ = std::thread([this] { Run(); });
    }
    ~LoopbackServer() { Stop(); }

    // Ends the accept loop after the current handler returns; joins the thread.
    void Stop() {
        // The order matters: the flag lets the loop end, the join waits for it, and then the
        // listener is closed. Closed earlier, the descriptor would vanish under a running poll. A
        // second call finds nothing to join, so the destructor may follow an explicit Stop.
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        fd_.Reset();
    }
    uint16_t Port() const { return port_; }
    int Accepted() const { return accepted_; }
    // Handlers that loop ask this between steps. Without it Stop would wait in its join until the
    // client closes or the handler's own limit is reached.
    bool Stopping() const { return stop_; }

private:
    // Stops only once no connection waits, so that a client's request that is already in
    // the accept queue is still served.
    void Run() {
        for (;;) {
            pollfd p{fd_.Get(), POLLIN, 0};
            // Wakes up every 20 ms when nobody connects, which bounds how long an idle server
            // takes to notice the flag.
            if (::poll(&p, 1, 20) <= 0) {
                if (stop_) {
                    return;
                }
                continue;
            }
            // The connection closes at the end of this round, so a handler that returns hangs up
            // on the client. Tests of an early close depend on that, and the others keep their
            // handler reading until the client is done.
            const compat::UniqueFd c(::accept4(fd_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!c) {
                continue;
            }
            ++accepted_;
            handler_(c.Get());
        }
    }

    Handler handler_;
    compat::UniqueFd fd_;
    uint16_t port_ = 0;
    // Written by the test's thread and read by the server's, hence atomic; the counter goes the
    // other way.
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

// Reads what is there within waitMs; empty at the peer's close or when nothing comes.
std::string ReadSome(int fd, int waitMs) {
    std::string in;
    // The outcome of the read is dropped, so a caller cannot tell a quiet wait from a close by the
    // empty text alone.
    testsupport::RecvBefore(fd, Clock::now() + std::chrono::milliseconds(waitMs), &in);
    return in;
}

// Reads a request head and the body its Content-Length announces (at most 30 s).
std::string ReadRequest(int fd) {
    std::string in;
    const auto deadline = Clock::now() + 30s;
    while (Clock::now() < deadline) {
        const size_t end = in.find("\r\n\r\n");
        if (end != std::string::npos) {
            const size_t key = in.find("Content-Length: ");
            // 16 is the length of the name with its colon and blank. A missing header gives npos,
            // which is not below end, so the body counts as 0, and so does a match that lies
            // behind the head.
            const size_t body = key < end ? std::stoul(in.substr(key + 16)) : 0;
            // The request is whole at head, 4 bytes of empty line and body. Until then the loop
            // reads on, so a head or body that comes in parts is no problem.
            if (in.size() >= end + 4 + body) {
                break;
            }
        }
        const std::string more = ReadSome(fd, 50);
        // An empty read may just mean 50 quiet milliseconds, so the loop ends here when recv
        // reports 0 too, and not before something has arrived.
        if (more.empty() && !in.empty() && ::recv(fd, nullptr, 0, MSG_DONTWAIT) == 0) {
            break;
        }
        in += more;
    }
    return in;
}

// Reads until the peer closes (at most 30 s or until the server stops).
std::string ReadUntilClose(int fd, const LoopbackServer* server = nullptr, int pauseMs = 0) {
    std::string in;
    const auto deadline = Clock::now() + 30s;
    while (Clock::now() < deadline && (server == nullptr || !server->Stopping())) {
        // Reads in slices of 20 ms, so that a stop of the server and the deadline are noticed
        // while the peer is silent.
        const testsupport::RecvResult got = testsupport::RecvBefore(fd, Clock::now() + 20ms, &in);
        if (got == testsupport::RecvResult::Closed) {
            break;
        }
        // The pause after each portion makes this a slow reader, which fills the sender's buffers
        // and slows its sends.
        if (got == testsupport::RecvResult::Data && pauseMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
    }
    return in;
}

void SendText(int fd, std::string_view text) {
    compat::SendAll(fd, text.data(), text.size());
}

// Sends the pieces with a pause between them.
void SendPieces(int fd, const std::vector<std::string>& pieces, std::chrono::milliseconds pause) {
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            std::this_thread::sleep_for(pause);
        }
        SendText(fd, pieces[i]);
    }
}

// Builds a complete successful reply whose Content-Length counts the body alone. Tests that need a
// short or broken reply cut this text or write their own.
std::string Reply(std::string_view body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

std::string RandomBytes(size_t n, unsigned seed) {
    // The fixed seed makes the same bytes in each run, so a failure can be repeated. Zero bytes
    // occur among them, which a text-based copy would stop at.
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) {
        c = static_cast<char>(gen() & 0xFF);
    }
    return s;
}

// A file that cannot be opened gives an empty text and no failure here, so the comparison in the
// test reports it.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A port that refuses connections: bound on loopback, not listening.
class RefusingPort {
public:
    RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a{};
        // The port in the address stays 0, so bind picks one; getsockname then tells which.
        // Holding the socket keeps the number from being given to others during the test.
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(kLoopback);
        ::bind(fd_.Get(), reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        ::getsockname(fd_.Get(), reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    uint16_t Port() const { return port_; }
    // From now on connections are accepted into the backlog.
    void Listen() { ::listen(fd_.Get(), 4); }

private:
    compat::UniqueFd fd_;
    uint16_t port_ = 0;
};

// Shortened time limits for every session test.
class HttpSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Gives the waits different lengths, so that the time an exchange took tells which of them
        // ended it: 200 ms for the one-shot read, 400 ms for the length read, 1500 ms for the
        // budget.
        HttpTimings t;
        t.connectWindowMs = 500;
        t.connectPauseMs = 60;
        t.writeWaitMs = 300;
        t.readWaitMs = 200;
        t.lenReadWaitMs = 400;
        t.budgetMs = 1500;
        t.uploadWaitMs = 100;
        t.downloadReadWaitMs = 100;
        SetHttpTimings(t);
    }
    void TearDown() override { ResetHttpTimings(); }

    // Limits no working exchange comes near, however busy the machine: for the tests whose
    // exchanges end by the peer's bytes or its close, never by a limit. (The download's read
    // wait stays short: its loop goes on past it.)
    static void AmpleLimits() {
        // Starts from the limits in force and not from the defaults, so values that MakeAmple
        // leaves alone keep the fixture's short setting. A test that wants one special limit sets
        // it after this call.
        HttpTimings t = GetHttpTimings();
        vopkittest::MakeAmple(&t);
        SetHttpTimings(t);
    }

    // Uses the steady clock, so a change of the system time during a test does not disturb the
    // measured span.
    static long long MsSince(Clock::time_point start) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    }
};

// Selects between SendRequest and SendRequestLen, which have separate read waits and leave
// different traces in the buffer when they fail.
enum class EKind { OneShot, Length };

// Lets one test body cover both calls. The length kind passes 0 as its length, which sends the
// request text up to its zero.
bool Exchange(CHttpSession& s, EKind kind, const char* request, uint16_t port, char* reply,
              size_t replySize) {
    return kind == EKind::OneShot ? s.SendRequest(request, kLoopback, port, reply, replySize)
                                  : s.SendRequestLen(request, kLoopback, port, 0, reply, replySize);
}

const char* Name(EKind kind) {
    return kind == EKind::OneShot ? "one-shot" : "length";
}

// ---------------------------------------------------------------------------------------------
// Connect

TEST_F(HttpSessionTest, RefusedConnectIsTriedFourTimesThenFails) {
    RefusingPort port;
    CHttpSession s;
    // The text is there to show that a failed connect does not touch the reply buffer, unlike the
    // later failures, which leave a marker or an empty text.
    char reply[1024] = "untouched";
    const auto start = Clock::now();
    EXPECT_FALSE(
        s.SendRequest("GET / HTTP/1.1\r\n\r\n", kLoopback, port.Port(), reply, sizeof(reply)));
    // Three pauses lie between the four attempts.
    EXPECT_GE(MsSince(start), 3 * 60);
    EXPECT_STREQ(reply, "untouched");
    s.Close();
    // Close gives up the descriptor and marks the session as having none.
    EXPECT_EQ(s.Socket(), -1);
}

TEST_F(HttpSessionTest, ConnectSucceedsOnALaterAttempt) {
    // The port opens 100 ms after the start, while the first refused attempt's pause runs;
    // the three pauses give the opener three seconds, however busy the machine.
    AmpleLimits();
    // AmpleLimits comes first and the pause is set on top of it; the other way round the ample
    // value could replace the one second.
    HttpTimings t = GetHttpTimings();
    t.connectPauseMs = 1000;
    SetHttpTimings(t);
    RefusingPort port;
    std::thread opener([&] {
        std::this_thread::sleep_for(100ms);
        port.Listen();
    });
    CHttpSession s;
    // ConnectServer is called directly here, so the socket has to be made first; the exchange
    // calls in the other tests need no such step.
    ASSERT_TRUE(s.CreateSocket());
    const bool connected = s.ConnectServer(kLoopback, port.Port());
    // Joined before the checks, because the opener still uses the port object of this function.
    opener.join();
    EXPECT_TRUE(connected);
    EXPECT_GE(s.Socket(), 0);
}

TEST_F(HttpSessionTest, UnansweredConnectGivesUpAfterItsWindow) {
    // A listener whose accept queue is full drops new connection requests unanswered.
    const compat::UniqueFd listener = compat::OpenTcpListener(htonl(kLoopback), 0, 0, false);
    ASSERT_TRUE(listener);
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    ASSERT_EQ(::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&a), &len), 0);
    // A retry would follow a pause far longer than the window.
    HttpTimings t = GetHttpTimings();
    // With five seconds before a retry, the time taken shows whether a second attempt was made.
    t.connectPauseMs = 5000;
    SetHttpTimings(t);
    std::vector<compat::UniqueFd> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, so that the connects that get no answer do not hold up the test itself.
        compat::UniqueFd f(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        ::connect(f.Get(), reinterpret_cast<sockaddr*>(&a), sizeof(a));
        // Kept until the end of the test: a filler that closed would no longer hold its place
        // against the session's attempt.
        fillers.push_back(std::move(f));
    }
    // The queue is full once the first filler is connected: later requests go unanswered.
    pollfd first{fillers[0].Get(), POLLOUT, 0};
    ASSERT_EQ(::poll(&first, 1, 30000), 1);
    CHttpSession s;
    ASSERT_TRUE(s.CreateSocket());
    const auto start = Clock::now();
    EXPECT_FALSE(s.ConnectServer(kLoopback, ntohs(a.sin_port)));
    const long long took = MsSince(start);
    // One window of 500 ms, and no further attempt after it (that would take 5.5 s at least).
    EXPECT_GE(took, 490);
    // The upper limit lies below the pause, so the check fails if the session waits for a retry at
    // all.
    EXPECT_LT(took, 5000);
}

// ---------------------------------------------------------------------------------------------
// Exchanges

TEST_F(HttpSessionTest, ReplyInPiecesCompletesAtItsLastBodyByte) {
    // The body has 53 bytes and the head 70. Content-Length starts at byte 48, so the cut at byte
    // 60 falls inside its name, and the piece after byte 70 is the start of the body.
    const std::string body = "<contentroot><statuscode>1</statuscode></contentroot>";
    const std::string reply = Reply(body);
    const char request[] = "GET //zuvapi//system//deviceinfo HTTP/1.1\r\n\r\n";
    AmpleLimits();
    for (EKind kind : {EKind::OneShot, EKind::Length}) {
        std::string got;
        LoopbackServer server([&](int fd) {
            got = ReadRequest(fd);
            // Head split before and after "Content-Length:", body in three pieces.
            SendPieces(fd,
                       {reply.substr(0, 20), reply.substr(20, 40), reply.substr(60, 10),
                        reply.substr(70, 5), reply.substr(75)},
                       30ms);
            // The connection stays open after the last piece, so the client has to finish by
            // counting the announced bytes and cannot wait for a close.
            ReadUntilClose(fd);
        });
        CHttpSession s;
        char buf[1024];
        EXPECT_TRUE(Exchange(s, kind, request, server.Port(), buf, sizeof(buf))) << Name(kind);
        EXPECT_EQ(std::string(buf), reply) << Name(kind);
        // An exchange that returned a reply has closed its own socket, without a call of Close.
        EXPECT_EQ(s.Socket(), -1) << Name(kind);
        // Waits for the handler before got is read; without the join both threads could use the
        // string at once.
        server.Stop();
        EXPECT_EQ(got, request) << Name(kind);
    }
}

TEST_F(HttpSessionTest, LengthSendSendsExactlyTheGivenBytes) {
    AmpleLimits();
    std::string got;
    LoopbackServer server([&](int fd) {
        got = ReadSome(fd, 30000);
        SendText(fd, Reply("ok"));
        ReadUntilClose(fd);
    });
    CHttpSession s;
    char buf[1024];
    const char request[] = "GET /a HTTP/1.1\r\n\r\nTRAILING";
    // 19 is the 15 bytes of the request line and its two line ends of 2 bytes each, so the letters
    // behind them must stay out.
    EXPECT_TRUE(s.SendRequestLen(request, kLoopback, server.Port(), 19, buf, sizeof(buf)));
    server.Stop();
    EXPECT_EQ(got, "GET /a HTTP/1.1\r\n\r\n");
}

TEST_F(HttpSessionTest, NullRequestAndNullReply) {
    CHttpSession s;
    char buf[1024] = "";
    // The null request is caught before a connection matters, and the reason is left as text in
    // the reply buffer.
    EXPECT_FALSE(s.SendRequest(nullptr, kLoopback, 1, buf, sizeof(buf)));
    EXPECT_STREQ(buf, "ERR_SENDBUFNULL");
    // Emptied so that the marker found next was written by the second call.
    buf[0] = '\0';
    EXPECT_FALSE(s.SendRequestLen(nullptr, kLoopback, 1, 0, buf, sizeof(buf)));
    EXPECT_STREQ(buf, "ERR_SENDBUFNULL");

    // Without a reply buffer the exchange ends after the send, leaving the socket open.
    std::string got;
    LoopbackServer server([&](int fd) { got = ReadUntilClose(fd); });
    EXPECT_TRUE(s.SendRequest("PING", kLoopback, server.Port(), nullptr, 0));
    EXPECT_GE(s.Socket(), 0);
    // The handler reads until the peer closes, so this close has to come before Stop, which would
    // otherwise wait for the handler's 30 seconds.
    s.Close();
    server.Stop();
    EXPECT_EQ(got, "PING");
}

TEST_F(HttpSessionTest, SilentServerEndsWithTheReadWait) {
    // Read waits are 200 ms (one-shot) and 400 ms (length); the budget 1500 ms.
    for (EKind kind : {EKind::OneShot, EKind::Length}) {
        LoopbackServer server([&](int fd) { ReadUntilClose(fd, nullptr); });
        CHttpSession s;
        char buf[1024] = "";
        const auto start = Clock::now();
        EXPECT_FALSE(Exchange(s, kind, "GET / HTTP/1.1\r\n\r\n", server.Port(), buf, sizeof(buf)))
            << Name(kind);
        // Each kind must wait out its own limit; the 10 ms less than the setting allow for
        // rounding in the clocks and timers.
        EXPECT_GE(MsSince(start), kind == EKind::OneShot ? 190 : 390) << Name(kind);
        EXPECT_STREQ(buf, "WSAGetLastError") << Name(kind);
        // Lets the handler see the close and return, so that the server's destructor can join its
        // thread without delay.
        s.Close();
    }
}

TEST_F(HttpSessionTest, SpentBudgetLeavesItsMarker) {
    // A device that trickles bytes keeps every read wait short of expiring, so the budget ends
    // the exchange.
    AmpleLimits();
    HttpTimings t = GetHttpTimings();
    // 400 ms is far less than the reply takes: its 40-byte head and 99 body bytes at 50 ms each
    // need about seven seconds.
    t.budgetMs = 400;
    SetHttpTimings(t);
    for (EKind kind : {EKind::OneShot, EKind::Length}) {
        LoopbackServer server([&](int fd) {
            ReadRequest(fd);
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";
            // The body stops one byte short of the announced 100, so the exchange could not
            // succeed even if the budget were not spent.
            for (char c : head + std::string(99, 'b')) {
                // The send fails once the client has closed and then ends the loop, so the handler
                // does not run through all the remaining pauses.
                if (server.Stopping() || !compat::SendAll(fd, &c, 1).Complete()) {
                    break;
                }
                std::this_thread::sleep_for(50ms);
            }
        });
        CHttpSession s;
        char buf[1024] = "";
        EXPECT_FALSE(Exchange(s, kind, "GET / HTTP/1.1\r\n\r\n", server.Port(), buf, sizeof(buf)))
            << Name(kind);
        if (kind == EKind::OneShot) {
            // The first byte is zero, so the buffer reads as an empty text, and the rest of the
            // marker stands behind it. The length kind leaves its marker whole.
            EXPECT_EQ(buf[0], '\0');
            EXPECT_STREQ(buf + 1, "RR_TIMEOUT");
        } else {
            EXPECT_STREQ(buf, "ERR_TIMEOUT");
        }
        s.Close();
    }
}

TEST_F(HttpSessionTest, EarlyCloseFails) {
    // Announces 50 bytes and brings 9. The handler returns after sending this, which closes the
    // connection in the middle of the body.
    const std::string partial = "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nonly this";
    AmpleLimits();
    for (EKind kind : {EKind::OneShot, EKind::Length}) {
        LoopbackServer server([&](int fd) {
            ReadRequest(fd);
            SendText(fd, partial);
        });
        CHttpSession s;
        char buf[1024] = "";
        EXPECT_FALSE(Exchange(s, kind, "GET / HTTP/1.1\r\n\r\n", server.Port(), buf, sizeof(buf)))
            << Name(kind);
        // The one-shot exchange keeps what came; the length exchange clears the first byte.
        if (kind == EKind::OneShot) {
            EXPECT_EQ(std::string(buf), partial);
        } else {
            EXPECT_EQ(buf[0], '\0');
        }
        s.Close();
    }
}

TEST_F(HttpSessionTest, RepliesThatNeverComplete) {
    // The length counts when its header stands before the empty line in exactly this spelling. The
    // lower-case name and the one in the body are therefore like none at all, and the last row
    // waits for a fifth byte that does not come.
    struct {
        const char* what;
        std::string reply;
        bool closeAfter;
    } cases[] = {
        {"no Content-Length, kept open", "HTTP/1.1 200 OK\r\n\r\n<a/>", false},
        {"no Content-Length, closed", "HTTP/1.1 200 OK\r\n\r\n<a/>", true},
        {"Content-Length only in the body", "HTTP/1.1 200 OK\r\n\r\nContent-Length: 0\r\n\r\n",
         false},
        {"lower-case header", "HTTP/1.1 200 OK\r\ncontent-length: 4\r\n\r\n<a/>", false},
        {"one byte short", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n<a/>", false},
    };
    for (auto& c : cases) {
        LoopbackServer server([&](int fd) {
            ReadRequest(fd);
            SendText(fd, c.reply);
            // A server that stays open leaves the end to the client's read wait. That is why this
            // test keeps the fixture's short limits.
            if (!c.closeAfter) {
                ReadUntilClose(fd);
            }
        });
        CHttpSession s;
        char buf[1024] = "";
        EXPECT_FALSE(
            s.SendRequest("GET / HTTP/1.1\r\n\r\n", kLoopback, server.Port(), buf, sizeof(buf)))
            << c.what;
        s.Close();
    }
}

TEST_F(HttpSessionTest, ReplyMustFitItsBuffer) {
    // head + body + terminating zero == buffer size: fits.
    const size_t bufSize = 1024;
    std::string fitting;
    size_t bodySize = 900;
    // Adds one byte at a time because the length's own digits are part of the head. With a 71-byte
    // head the loop ends at a body of 952, for a total of 1023.
    while ((fitting = Reply(std::string(bodySize, 'z'))).size() < bufSize - 1) {
        ++bodySize;
    }
    ASSERT_EQ(fitting.size(), bufSize - 1);
    // At 1024 bytes the text would fill the buffer and leave no place for the terminating zero.
    const std::string oneMore = Reply(std::string(bodySize + 1, 'z'));
    const std::string unannounced = "HTTP/1.1 200 OK\r\n\r\n" + std::string(3000, 'q');
    AmpleLimits();

    struct {
        const char* what;
        // A reference, so the long replies are not copied. The one built in the table itself lives
        // as long as the table, since the braces bind it to this member.
        const std::string& reply;
        bool ok;
    } cases[] = {
        {"exactly fitting", fitting, true},
        {"one byte more", oneMore, false},
        {"announced far beyond the buffer", Reply(std::string(5000, 'y')), false},
        {"no Content-Length, filling the buffer", unannounced, false},
    };
    for (EKind kind : {EKind::OneShot, EKind::Length}) {
        for (auto& c : cases) {
            LoopbackServer server([&](int fd) {
                ReadRequest(fd);
                SendText(fd, c.reply);
                // Given the server, the handler also ends when the test stops it, whether or not
                // the client has closed by then.
                ReadUntilClose(fd, &server);
            });
            CHttpSession s;
            // The 16 extra bytes are not announced to the session, which is told bufSize; they
            // show a write beyond the end.
            std::vector<char> buf(bufSize + 16, '#');
            const bool ok =
                Exchange(s, kind, "GET / HTTP/1.1\r\n\r\n", server.Port(), buf.data(), bufSize);
            EXPECT_EQ(ok, c.ok) << c.what << ", " << Name(kind);
            if (ok) {
                EXPECT_EQ(std::string(buf.data()), c.reply) << c.what;
            } else {
                // A reply that does not fit leaves an empty text and no cut reply, for both kinds.
                EXPECT_EQ(buf[0], '\0') << c.what << ", " << Name(kind);
            }
            // Nothing written past the buffer.
            for (size_t i = bufSize; i < buf.size(); ++i) {
                ASSERT_EQ(buf[i], '#') << c.what << ", " << Name(kind);
            }
            s.Close();
            server.Stop();
        }
    }
}

TEST_F(HttpSessionTest, OneSessionCarriesRequestsOneAfterTheOther) {
    AmpleLimits();
    std::vector<std::string> got;
    std::mutex lock;
    // Answers with the first three letters of the request, so that each reply shows which request
    // it belongs to.
    LoopbackServer server([&](int fd) {
        std::string request = ReadRequest(fd);
        SendText(fd, Reply(request.substr(0, 3)));
        // The server serves one connection at a time, so the second request is taken up after the
        // first connection is closed and this returns.
        ReadUntilClose(fd);
        std::lock_guard<std::mutex> g(lock);
        got.push_back(request);
    });
    CHttpSession s;
    char buf[1024];
    ASSERT_TRUE(
        s.SendRequest("ONE /1 HTTP/1.1\r\n\r\n", kLoopback, server.Port(), buf, sizeof(buf)));
    EXPECT_TRUE(std::string_view(buf).ends_with("\r\n\r\nONE"));
    ASSERT_TRUE(
        s.SendRequestLen("TWO /2 HTTP/1.1\r\n\r\n", kLoopback, server.Port(), 0, buf, sizeof(buf)));
    EXPECT_TRUE(std::string_view(buf).ends_with("\r\n\r\nTWO"));
    server.Stop();
    // Two accepted connections for two requests: the session object is used again, the connection
    // is not.
    EXPECT_EQ(server.Accepted(), 2);
}

// ---------------------------------------------------------------------------------------------
// Upload

TEST_F(HttpSessionTest, UploadArrivesIntact) {
    testsupport::TempDir dir;
    // 100000 bytes go in chunks of 30720; the larger file meets a device that reads slowly, so
    // sends are partial and the socket is at times not writable.
    const struct {
        // With chunks of 30720 bytes the first package makes three full ones and a last one of
        // 7840. The empty package sends the head and the closing line with nothing between them.
        size_t size;
        int readerPauseMs;
        int readerBuf;
    } cases[] = {{100000, 0, 0}, {0, 0, 0}, {1500000, 2, 4096}};
    for (const auto& c : cases) {
        // Random bytes rather than one repeated letter, so that a chunk sent twice, left out or
        // out of order changes the result.
        const std::string package = RandomBytes(c.size, unsigned(c.size));
        const std::string path = dir.Write("pkg.bin", package);
        std::string got;
        LoopbackServer server([&](int fd) { got = ReadUntilClose(fd, nullptr, c.readerPauseMs); },
                              c.readerBuf);
        char head[1024];
        ASSERT_TRUE(cginormal::Build_HttpHeader_Upload(head, sizeof(head), int64_t(c.size)));
        CHttpSession s;
        AmpleLimits();
        // The length argument is 0, and the check below expects the head to go out in full.
        EXPECT_TRUE(s.SendUpgradeFile(kLoopback, server.Port(), head, 0, path.c_str())) << c.size;
        EXPECT_EQ(s.Socket(), -1);
        server.Stop();
        // The size is checked first and ends the test on a mismatch, before the whole contents are
        // compared.
        ASSERT_EQ(got.size(), std::strlen(head) + c.size + 41) << c.size;
        EXPECT_EQ(got, std::string(head) + package + kClosingLine) << c.size;
        // Content-Length counts exactly the bytes after the head's empty line.
        const size_t end = got.find("\r\n\r\n") + 4;
        EXPECT_NE(got.find("Content-Length: " + std::to_string(got.size() - end) + "\r\n"),
                  std::string::npos);
    }
}

TEST_F(HttpSessionTest, UploadFailures) {
    testsupport::TempDir dir;
    char head[1024];
    ASSERT_TRUE(cginormal::Build_HttpHeader_Upload(head, sizeof(head), 10));
    {
        // The package cannot be opened.
        LoopbackServer server([&](int fd) { ReadUntilClose(fd, nullptr); });
        // The server is there and would accept, so the failure comes from the missing file and not
        // from the connection.
        CHttpSession s;
        EXPECT_FALSE(
            s.SendUpgradeFile(kLoopback, server.Port(), head, 0, dir.Add("missing").c_str()));
    }
    {
        RefusingPort port;
        CHttpSession s;
        // Here it is the other way round: the file can be read, but nobody listens on the port.
        EXPECT_FALSE(s.SendUpgradeFile(kLoopback, port.Port(), head, 0,
                                       dir.Write("p", "0123456789").c_str()));
    }
    {
        // A device that accepts and never reads: the upload gives up once the budget passes
        // without progress.
        HttpTimings t = GetHttpTimings();
        // Shortened for this block, the last of the test; the fixture's limits would make the
        // stalled upload wait for 1500 ms.
        t.budgetMs = 300;
        SetHttpTimings(t);
        LoopbackServer server(
            [&](int fd) {
                // Holds the connection open without reading. If the handler returned, the close
                // would end the upload instead of the budget.
                while (!server.Stopping()) {
                    std::this_thread::sleep_for(20ms);
                }
                (void)fd;
            },
            4096);
        // 8 MiB is meant to exceed what both sockets can buffer, the receiving side being held to
        // a small buffer, so the sends come to a halt.
        const std::string path = dir.Write("big", RandomBytes(8 << 20, 3));
        CHttpSession s;
        EXPECT_FALSE(s.SendUpgradeFile(kLoopback, server.Port(), head, 0, path.c_str()));
        s.Close();
    }
}

// ---------------------------------------------------------------------------------------------
// Download into a file

TEST_F(HttpSessionTest, DownloadWritesTheBody) {
    testsupport::TempDir dir;
    const std::string body = RandomBytes(100000, 11);    // with zero bytes in it
    const std::string reply = Reply(body) + "TRAILING";  // bytes beyond the body are not written
    const std::string path = dir.Add("snap.jpg");
    // The temporary stream is closed at the end of this statement, so the old contents are on disk
    // before the download opens the same path.
    std::ofstream(path) << "an older file that is replaced";
    AmpleLimits();
    // 250 ms is longer than the 100 ms download read wait, so the second round has waits that pass
    // without data. AmpleLimits keeps that wait short on purpose.
    for (auto pause : {0ms, 250ms}) {
        std::string got;
        LoopbackServer server([&](int fd) {
            got = ReadRequest(fd);
            // The second round pauses longer than a read wait between pieces; the later
            // pieces are written once all the same.
            SendPieces(fd,
                       {reply.substr(0, 10), reply.substr(10, 50), reply.substr(60, 30000),
                        reply.substr(30060)},
                       pause);
            ReadUntilClose(fd, &server);
        });
        CHttpSession s;
        // Smaller than the 100000 bytes of the body, so the reply cannot be gathered in memory
        // first and has to be written in portions.
        std::vector<char> buffer(40960);
        const char request[] = "GET //zuvapi//snapshot HTTP/1.1\r\n\r\n";
        EXPECT_TRUE(s.RcvResponse(request, kLoopback, server.Port(), buffer.data(), buffer.size(),
                                  path.c_str()));
        EXPECT_EQ(s.Socket(), -1);
        server.Stop();
        EXPECT_EQ(got, request);
        // Compared inside EXPECT_TRUE, so that a mismatch does not print 100000 binary bytes.
        EXPECT_TRUE(ReadFile(path) == body) << "pause " << pause.count();
    }
}

TEST_F(HttpSessionTest, DownloadFailures) {
    testsupport::TempDir dir;
    const std::string body(1000, 'j');
    const std::string full = Reply(body);
    // The head still announces 1000 bytes while 900 come, so both short rows differ just in how
    // the wait ends: by a close or by time.
    const std::string shortReply = full.substr(0, full.size() - 100);
    struct {
        const char* what;
        std::string reply;
        bool closeAfter;
        // The last two rows send a complete reply, so their failure comes from the path: one names
        // a folder that does not exist, the other a file name of 300 letters.
        std::string path;
    } cases[] = {
        {"short, then closed", shortReply, true, dir.Add("a.jpg")},
        {"short, kept open", shortReply, false, dir.Add("b.jpg")},
        {"no Content-Length", "HTTP/1.1 200 OK\r\n\r\n" + body, true, dir.Add("c.jpg")},
        {"file cannot be created", full, true, dir.Add("no/such/folder/d.jpg")},
        {"path too long", full, true, dir.Path() + "/" + std::string(300, 'p')},
    };
    for (auto& c : cases) {
        LoopbackServer server([&](int fd) {
            ReadRequest(fd);
            SendText(fd, c.reply);
            if (!c.closeAfter) {
                ReadUntilClose(fd, &server);
            }
        });
        CHttpSession s;
        std::vector<char> buffer(40960);
        EXPECT_FALSE(s.RcvResponse("GET / HTTP/1.1\r\n\r\n", kLoopback, server.Port(),
                                   buffer.data(), buffer.size(), c.path.c_str()))
            << c.what;
        // A failed download closes the socket by itself; no call of Close is needed before this
        // check.
        EXPECT_EQ(s.Socket(), -1) << c.what;
        server.Stop();
    }
    // Nothing to connect to.
    RefusingPort port;
    // The file of this case would be creatable, so the refused connection is the sole reason to
    // fail.
    CHttpSession s;
    std::vector<char> buffer(40960);
    EXPECT_FALSE(s.RcvResponse("GET / HTTP/1.1\r\n\r\n", kLoopback, port.Port(), buffer.data(),
                               buffer.size(), dir.Add("e.jpg").c_str()));
}

// The download into a descriptor takes only a whole body of a reply whose status is 200.
TEST_F(HttpSessionTest, DownloadIntoADescriptorTakesOnlyAWholeSuccess) {
    const std::string body = RandomBytes(60000, 5);
    const std::string full = Reply(body);
    // Shared by the two rows with another status line. Their length and body are right, so the
    // status alone makes them fail.
    const std::string head = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    const struct {
        // The status 2000 begins with the digits 200 and must be refused all the same, so the
        // number has to be compared as a whole.
        const char* what;
        std::string reply;
        bool ok;
    } cases[] = {
        {"whole", full, true},
        {"status 404", "HTTP/1.1 404 Not Found\r\n" + head + body, false},
        {"status 2000", "HTTP/1.1 2000 OK\r\n" + head + body, false},
        {"short, then closed", full.substr(0, full.size() - 100), false},
    };
    AmpleLimits();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackServer server([&](int fd) {
            ReadRequest(fd);
            SendText(fd, c.reply);
        });
        // A file in memory, which needs no path and disappears with its last descriptor. The test
        // keeps ownership; the session gets the bare number.
        const compat::UniqueFd out(::memfd_create("download", MFD_CLOEXEC));
        ASSERT_TRUE(out);
        CHttpSession s;
        // 1024 bytes for a body of 60000, so the data passes through the buffer in many portions.
        std::vector<char> buffer(1024);
        EXPECT_EQ(s.RcvResponseTo("GET / HTTP/1.1\r\n\r\n", kLoopback, server.Port(), buffer.data(),
                                  buffer.size(), out.Get()),
                  c.ok);
        EXPECT_EQ(s.Socket(), -1);
        server.Stop();
        if (c.ok) {
            // One byte more than the body: a read that still returns exactly the body's size shows
            // that nothing was written behind it.
            std::string got(body.size() + 1, '\0');
            // Reads from offset 0 by position, because the writes have moved the descriptor's own
            // position to the end.
            EXPECT_EQ(::pread(out.Get(), got.data(), got.size(), 0),
                      static_cast<ssize_t>(body.size()));
            got.resize(body.size());
            EXPECT_TRUE(got == body);
        }
    }
}

}  // namespace
