// SOCKS5 client: authentication, CONNECT and UDP ASSOCIATE against a scripted proxy on loopback
// that checks the bytes it gets and answers as told (in pieces, wrongly, or not at all), and a
// node made through a real proxy (microsocks) to this process's own node server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "compat/clock.h"
#include "compat/send_all.h"
#include "compat/tcp_listener.h"
#include "compat/unique_fd.h"
#include "jov/jovnode.h"
#include "jov/jovsocks5.h"
#include "app_fixtures.h"
#include "microsocks_proxy.h"
#include "support/wait_for.h"

namespace {

using namespace std::string_literals;

// Upper limit for each wait on the proxy's side. A script whose client never acts ends after this
// time instead of hanging the test.
constexpr auto kProxyWait = std::chrono::seconds(15);
constexpr uint16_t kApp = 61;
constexpr uint16_t kEvData = 1000;

uint32_t Loopback() {
    return htonl(INADDR_LOOPBACK);
}

using testsupport::WaitFor;

// A message from application 99 to instance 1 of the test application in wire form: the
// 39-byte header in network order (address fields 0), then the content.
std::string FrameToApp(const std::string& content) {
    // Fields not written stay 0. The receiver goes to offset 8, the sender to 12, the event to 18
    // and the content length to 20. For "behind the reply" the length is 16 and the whole frame 39
    // + 16 = 55 bytes. The length field has 16 bits, so content must stay below 65536 bytes.
    uint8_t h[JOV_WIRE_HEAD_LEN] = {};
    auto put32 = [&h](int at, uint32_t v) {
        v = htonl(v);
        std::memcpy(h + at, &v, 4);
    };
    auto put16 = [&h](int at, uint16_t v) {
        v = htons(v);
        std::memcpy(h + at, &v, 2);
    };
    put32(8, MAKEIID(kApp, 1));
    put32(12, MAKEIID(99, 1));
    put16(18, kEvData);
    put16(20, static_cast<uint16_t>(content.size()));
    return std::string(reinterpret_cast<const char*>(h), sizeof(h)) + content;
}

// Takes ints so that values such as 0xFF can be written without a cast. Zero bytes are kept, which
// a string made from a plain literal would cut off.
std::string Bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) {
        s += static_cast<char>(b);
    }
    return s;
}

int ElapsedLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    // Never negative: poll takes a negative time-out as "wait for ever", so a deadline already
    // passed has to become 0.
    return left > 0 ? static_cast<int>(left) : 0;
}

// The proxy's side of one client connection, as a script drives it.
class CProxyConn {
public:
    // Neither descriptor is owned here. CScriptedProxy::Run closes the connection when the script
    // returns, and the stop pipe belongs to the proxy object.
    CProxyConn(int fd, int stopFd) : m_fd(fd), m_stopFd(stopFd) {}

    // Reads exactly n bytes and keeps them; false when they do not come.
    bool Expect(size_t n) {
        // The bytes are gathered locally and recorded only when all n have come, so a request cut
        // short leaves no trace in m_received. The deadline covers the whole request, not each
        // piece.
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + kProxyWait;
        while (got.size() < n) {
            if (!WaitReadable(deadline)) {
                return false;
            }
            char buf[512];
            // Limited to what is still missing, so that bytes of the next request stay in the
            // socket for the next call.
            const ssize_t r = recv(m_fd, buf, std::min(sizeof(buf), n - got.size()), 0);
            if (r <= 0) {
                return false;
            }
            got.append(buf, static_cast<size_t>(r));
        }
        // The script runs on the proxy's thread while a test may ask for the bytes from its own,
        // hence the lock.
        std::lock_guard<std::mutex> lock(m_lock);
        m_received += got;
        return true;
    }
    void Send(const std::string& bytes) { compat::SendAll(m_fd, bytes.data(), bytes.size()); }
    // Sends the pieces with a pause between them, so the client meets them one by one.
    void SendPieces(const std::vector<std::string>& pieces) {
        // The pause comes between pieces only, not before the first. An empty list sends nothing,
        // which the "no reply" case of the UDP test relies on.
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (i != 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
            }
            Send(pieces[i]);
        }
    }
    // Ends what the proxy sends: the client reads the end of the stream.
    void EndSending() { shutdown(m_fd, SHUT_WR); }
    // Reads and drops whatever comes until the client closes; false when the test ends first.
    bool WaitClientClose() {
        // One deadline for the whole wait, however much data keeps coming. The data read here is
        // not added to m_received.
        const auto deadline = std::chrono::steady_clock::now() + kProxyWait;
        for (;;) {
            if (!WaitReadable(deadline)) {
                return false;
            }
            char buf[4096];
            // An end of stream and an error such as a reset both count as closed by the client.
            if (recv(m_fd, buf, sizeof(buf), 0) <= 0) {
                std::lock_guard<std::mutex> lock(m_lock);
                m_clientClosed = true;
                return true;
            }
        }
    }

    std::string Received() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_received;
    }
    bool ClientClosed() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_clientClosed;
    }

private:
    // Watches the connection and the stop pipe together. The stop pipe wins even when data is
    // waiting, so a test that ends can break off a script at any wait. Time-out, stop and a failed
    // poll all give false. A closed connection counts as readable, and the recv that follows finds
    // out.
    bool WaitReadable(std::chrono::steady_clock::time_point deadline) {
        pollfd p[2] = {{m_fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        return poll(p, 2, ElapsedLeft(deadline)) > 0 && p[1].revents == 0;
    }

    int m_fd;
    int m_stopFd;
    // Guards m_received and m_clientClosed, which the script's thread writes and the test's thread
    // reads.
    std::mutex m_lock;
    std::string m_received;
    bool m_clientClosed = false;
};

using ProxyScript = std::function<void(CProxyConn&)>;

// A proxy on 127.0.0.1 that accepts one connection and runs a script on it on its own thread.
class CScriptedProxy {
public:
    // Port 0 lets the kernel choose a free port, which Port then reports. On any failure the
    // constructor returns with the port still 0 and no thread, which is why tests check Port
    // first. The thread starts last, when the listener, the stop pipe and the port are in place.
    explicit CScriptedProxy(ProxyScript script) {
        m_listen = compat::OpenTcpListener(Loopback(), 0, 4, false);
        sockaddr_in a{};
        socklen_t len = sizeof(a);
        int stop[2] = {-1, -1};
        if (!m_listen || getsockname(m_listen.Get(), reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
            pipe2(stop, O_CLOEXEC) != 0) {
            return;
        }
        m_stopRead.Reset(stop[0]);
        m_stopWrite.Reset(stop[1]);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this, script = std::move(script)] { Run(script); });
    }
    // Stops the script before the members go away: the thread uses the listener, the pipe and
    // m_conn through this object.
    ~CScriptedProxy() { Finish(); }
    CScriptedProxy(const CScriptedProxy&) = delete;
    CScriptedProxy& operator=(const CScriptedProxy&) = delete;

    uint16_t Port() const { return m_port; }
    // Waits for the script to end: its bytes are all recorded then.
    void Join() {
        // May be called more than once, since a joined thread is no longer joinable. Tests join by
        // themselves and the destructor comes here again.
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    // Ends the script's waits and the thread.
    void Finish() {
        // The byte is never read, so the pipe stays readable and every later wait of the script
        // ends at once as well. Without a write end the constructor failed and there is no thread
        // to stop.
        if (m_stopWrite) {
            const char b = 1;
            (void)!write(m_stopWrite.Get(), &b, 1);
        }
        Join();
    }
    // Empty if no client ever connected. The record is complete only for requests the script has
    // already read, so most tests call Join first.
    std::string Received() { return m_conn != nullptr ? m_conn->Received() : std::string(); }
    bool ClientClosed() { return m_conn != nullptr && m_conn->ClientClosed(); }

private:
    void Run(const ProxyScript& script) {
        pollfd p[2] = {{m_listen.Get(), POLLIN, 0}, {m_stopRead.Get(), POLLIN, 0}};
        // Waits for a client or the stop byte, whichever comes first; without a client, m_conn
        // stays null.
        if (poll(p, 2, static_cast<int>(kProxyWait.count() * 1000)) <= 0 || p[1].revents != 0) {
            return;
        }
        // Local to this call, so the connection closes as soon as the script returns. A script
        // that wants to see the client close first must wait for it.
        const compat::UniqueFd fd(accept4(m_listen.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!fd) {
            return;
        }
        const int one = 1;
        // Without this the kernel could hold back a small piece and join it with the next one, and
        // the client would not meet the pieces separately.
        setsockopt(fd.Get(), IPPROTO_TCP, 1 /* TCP_NODELAY */, &one, sizeof(one));
        // Kept as a member so that the recorded bytes can still be read after the script has ended
        // and the descriptor is closed.
        m_conn = std::make_unique<CProxyConn>(fd.Get(), m_stopRead.Get());
        script(*m_conn);
    }

    compat::UniqueFd m_listen;
    compat::UniqueFd m_stopRead;
    compat::UniqueFd m_stopWrite;
    uint16_t m_port = 0;
    std::unique_ptr<CProxyConn> m_conn;
    // Running only if the constructor got through all its steps; Join tests for that.
    std::thread m_thread;
};

JovSock5ProxyParam Param(uint16_t port, std::initializer_list<uint8_t> methods,
                         const char* user = "", const char* password = "") {
    // Zeroing the structure first matters: strncpy adds no terminator to a text of full length,
    // and the last byte of each field is left untouched as the 0 set here. The address is in
    // network order, the port in host order.
    JovSock5ProxyParam p{};
    p.dwProxyIp = Loopback();
    p.wProxyPort = port;
    p.byMethodNum = static_cast<uint8_t>(methods.size());
    std::copy(methods.begin(), methods.end(), p.abyMethods);
    std::strncpy(p.achUserName, user, JOV_SOCK5_MAX_NAME_LEN);
    std::strncpy(p.achPassword, password, JOV_SOCK5_MAX_PASSWORD_LEN);
    return p;
}

// The method choice of a script: reads the greeting of n methods and answers.
ProxyScript Choose(size_t methods, std::string reply, ProxyScript then = nullptr) {
    // Everything is captured by value because the script runs later on another thread, when the
    // arguments of this function are gone.
    return [=](CProxyConn& c) {
        // A greeting is the version, the number of methods and one byte for each: 3 bytes for one
        // method, 4 for two.
        if (!c.Expect(2 + methods)) {
            return;
        }
        c.Send(reply);
        if (then) {
            // Without a follow-up the script stays until the client closes. Returning at once
            // would close the connection from the proxy's side, and an empty reply would look like
            // an end of stream instead of silence.
            then(c);
        } else {
            c.WaitClientClose();
        }
    };
}

// The user "alice" with the password "s3cret" on the wire, after the version byte 01.
const std::string kAliceRequest =
    "\x01\x05"
    "alice"
    "\x06"
    "s3cret";

// The library with every log level on the screen, a node server and a test application.
class Socks5Test : public AppFixture {
protected:
    void SetUp() override {
        // The settings are in place before the base fixture starts the library, so that it starts
        // with them; TearDown resets them only after the library is down.
        jov::TNodeSettings s;
        s.dwTickMs = 100;
        s.wAcceptHbInterval = 0;
        jov::SetNodeSettings(s);
        AppFixture::SetUp();
        // Most checks in these tests look for log lines on the screen, so every level has to be
        // let through.
        JovCtx().m_tLogSys.globScrnLogLevel.store(255);
        app_ = &MakeApp<1>(kApp, "proxyApp");
    }
    void TearDown() override {
        AppFixture::TearDown();
        jov::ResetNodeSettings();
    }

    bool ScreenHas(const std::string& text) {
        // Polls instead of looking once, because log lines reach the screen some time after the
        // call that caused them.
        return WaitFor([&] { return Screen().find(text) != std::string::npos; });
    }

    CTestApp<1>* app_ = nullptr;
};

// Each case gives the methods offered, the proxy's script, the outcome, the bytes the script
// should have read and the log line. Replies use the s suffix because they contain zero bytes, at
// which a plain literal would end.
TEST_F(Socks5Test, Authentication) {
    const struct {
        const char* what;
        std::initializer_list<uint8_t> methods;
        ProxyScript script;
        bool ok;
        std::string received;
        const char* shown;
    } kCases[] = {
        {"no authentication",
         {0},
         Choose(1, "\x05\x00"s),
         true,
         Bytes({5, 1, 0}),
         "Jov: JovConnectToSock5Proxy() authenticate success!\n\n"},
        {"user and password",
         {0, 2},
         Choose(2, "\x05\x02"s,
                [](CProxyConn& c) {
                    // The request has 14 bytes: the version, the length 5 with "alice", and the
                    // length 6 with "s3cret". The answer is sent only after all of them have come.
                    if (c.Expect(kAliceRequest.size())) {
                        c.Send("\x01\x00"s);
                        c.WaitClientClose();
                    }
                }),
         true,
         Bytes({5, 2, 0, 2}) + kAliceRequest,
         "Jov: JovConnectToSock5Proxy() authenticate success!\n\n"},
        {"wrong password",
         {2},
         Choose(1, "\x05\x02"s,
                [](CProxyConn& c) {
                    if (c.Expect(kAliceRequest.size())) {
                        // Any status other than 0 in the second byte means refusal, here 1.
                        c.Send("\x01\x01"s);
                        c.WaitClientClose();
                    }
                }),
         false,
         Bytes({5, 1, 2}) + kAliceRequest,
         "Jov: JovConnectToSock5Proxy() detailed authenticate UserName or Password incorrect!\n"},
        {"no acceptable method",
         {0, 2},
         Choose(2, "\x05\xFF"s),
         false,
         Bytes({5, 2, 0, 2}),
         "Jov: JovConnectToSock5Proxy() authenticate be denied!\n"},
        // The proxy picks user and password although only "none" was offered: the credentials
        // are not sent to it.
        {"method not offered",
         {0},
         Choose(1, "\x05\x02"s),
         false,
         Bytes({5, 1, 0}),
         "Jov: JovConnectToSock5Proxy() authenticate be denied!\n"},
        {"offered method of no use here",
         {0, 1},
         Choose(2, "\x05\x01"s),
         false,
         Bytes({5, 2, 0, 1}),
         "Jov: JovConnectToSock5Proxy() authenticate be denied!\n"},
        {"method reply in pieces",
         {0},
         [](CProxyConn& c) {
             if (c.Expect(3)) {
                 // The reply takes two reads on the client's side, so it passes only if the client
                 // keeps reading until it has both bytes.
                 c.SendPieces({"\x05"s, "\x00"s});
                 c.WaitClientClose();
             }
         },
         true,
         Bytes({5, 1, 0}),
         "Jov: JovConnectToSock5Proxy() authenticate success!\n\n"},
        {"user and password reply in pieces",
         {2},
         Choose(1, "\x05\x02"s,
                [](CProxyConn& c) {
                    if (c.Expect(kAliceRequest.size())) {
                        c.SendPieces({"\x01"s, "\x00"s});
                        c.WaitClientClose();
                    }
                }),
         true,
         Bytes({5, 1, 2}) + kAliceRequest,
         "Jov: JovConnectToSock5Proxy() authenticate success!\n\n"},
        {"wrong version",
         {0},
         Choose(1, "\x04\x00"s),
         false,
         Bytes({5, 1, 0}),
         "Jov: JovConnectToSock5Proxy() authenticate reply message unknown!\n"},
        {"method reply cut short",
         {0},
         [](CProxyConn& c) {
             if (c.Expect(3)) {
                 c.Send("\x05"s);
                 // The stream ends after half a reply. The client must report a bad reply here,
                 // which differs from the silent proxy further down, where the message is about a
                 // failed receive.
                 c.EndSending();
                 c.WaitClientClose();
             }
         },
         false,
         Bytes({5, 1, 0}),
         "Jov: JovConnectToSock5Proxy() authenticate reply message unknown!\n"},
        {"method reply too long",
         {0},
         Choose(1, "\x05\x00\x00"s),
         false,
         Bytes({5, 1, 0}),
         "Jov: JovConnectToSock5Proxy() authenticate reply message unknown!\n"},
        {"user and password reply cut short",
         {2},
         Choose(1, "\x05\x02"s,
                [](CProxyConn& c) {
                    if (c.Expect(kAliceRequest.size())) {
                        c.Send("\x01"s);
                        // The single byte is a valid version, but the status never comes, so this
                        // must count as a refusal and not as success.
                        c.EndSending();
                        c.WaitClientClose();
                    }
                }),
         false,
         Bytes({5, 1, 2}) + kAliceRequest,
         "Jov: JovConnectToSock5Proxy() detailed authenticate UserName or Password incorrect!\n"},
        {"no method reply",
         {0},
         Choose(1, ""s),
         false,
         Bytes({5, 1, 0}),
         "Jov: JovConnectToSock5Proxy() recv authenticate reply failed! nRet =0\n"},
        {"no user and password reply",
         {2},
         Choose(1, "\x05\x02"s,
                [](CProxyConn& c) {
                    if (c.Expect(kAliceRequest.size())) {
                        c.WaitClientClose();
                    }
                }),
         false,
         Bytes({5, 1, 2}) + kAliceRequest,
         "Jov: JovConnectToSock5Proxy() recv detailed authenticate reply failed! nRet =0\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Several cases share a message, so the screen is cleared to keep one case from passing on
        // the text of another.
        screen_.Clear();
        CScriptedProxy proxy(c.script);
        ASSERT_NE(proxy.Port(), 0);
        const JovSock5ProxyParam p = Param(proxy.Port(), c.methods, "alice", "s3cret");
        // Both credentials are passed in every case, also where only "no authentication" is
        // offered, so that the library has something it must hold back.
        const SOCKHANDLE sock = JovConnectToSock5Proxy(&p, 200);
        EXPECT_EQ(sock != INVALID_SOCKET, c.ok);
        if (sock != INVALID_SOCKET) {
            // Descriptors 0 to 2 are the standard streams; a smaller value would be a status
            // mistaken for a socket.
            EXPECT_GE(sock, 3);
            // Has to come before Join: the script is waiting for the client to close and would
            // otherwise sit out its full time.
            EXPECT_EQ(JovDisConnectFromSock5Proxy(sock), 1);
        }
        proxy.Join();
        EXPECT_EQ(proxy.Received(), c.received);
        // Whatever the outcome, the client's socket is closed in the end (on failure by the
        // library itself).
        EXPECT_TRUE(proxy.ClientClosed());
        EXPECT_TRUE(ScreenHas(c.shown)) << Screen();
        EXPECT_TRUE(ScreenHas("Jov: JovConnectToSock5Proxy 127.0.0.1@" +
                              std::to_string(proxy.Port()) + ", please wait...\n"));
        EXPECT_EQ(Screen().find("s3cret"), std::string::npos) << "the password is never logged";
    }
}

// A time-out under a second is raised to one: a proxy that never answers is given up on, but
// not sooner. (A reply timed to come late but in time would race with a loaded machine.)
TEST_F(Socks5Test, AShortTimeOutIsRaisedToASecond) {
    CScriptedProxy proxy(Choose(1, ""s));
    ASSERT_NE(proxy.Port(), 0);
    const JovSock5ProxyParam p = Param(proxy.Port(), {0});
    // The real clock, because the time-out under test passes in real time.
    const uint64_t start = compat::RealMonotonicMs();
    EXPECT_EQ(JovConnectToSock5Proxy(&p, 200), INVALID_SOCKET);
    // Only a lower bound is checked; an upper one would depend on how busy the machine is. The 200
    // ms asked for would fail it.
    EXPECT_GE(compat::RealMonotonicMs() - start, 1000u);
    proxy.Join();
    EXPECT_TRUE(proxy.ClientClosed());
    EXPECT_TRUE(
        ScreenHas("Jov: JovConnectToSock5Proxy() recv authenticate reply failed! nRet =0\n"));
}

TEST_F(Socks5Test, ParametersAreCheckedBeforeConnecting) {
    EXPECT_EQ(JovConnectToSock5Proxy(nullptr, 1000), INVALID_SOCKET);
    // The node function reports failure as 0, whereas the socket function returns INVALID_SOCKET.
    EXPECT_EQ(JovConnectTcpNodeThroughSock5Proxy(nullptr, Loopback(), 80, 0, 0, 1000, nullptr), 0u);

    // Nothing has to listen on port 1, since this call and the two length cases are refused before
    // a connection is tried. The different log line shows that.
    JovSock5ProxyParam none = Param(1, {});
    EXPECT_EQ(JovConnectToSock5Proxy(&none, 1000), INVALID_SOCKET);
    EXPECT_TRUE(ScreenHas("Jov: JovConnectToSock5Proxy() authenticate method Num incorrect!\n"));

    // Fields of 65 characters without their terminating zero.
    JovSock5ProxyParam longName = Param(1, {2});
    // Fills the whole field, the last byte included, so the name has no end within it.
    std::memset(longName.achUserName, 'u', sizeof(longName.achUserName));
    // The name is valid here, so only the password can be the reason for the refusal. Offering
    // "none" as well does not spare the check.
    JovSock5ProxyParam longPassword = Param(1, {0, 2}, "alice");
    std::memset(longPassword.achPassword, 'p', sizeof(longPassword.achPassword));
    for (const JovSock5ProxyParam* p : {&longName, &longPassword}) {
        screen_.Clear();
        EXPECT_EQ(JovConnectToSock5Proxy(p, 1000), INVALID_SOCKET);
        EXPECT_TRUE(
            ScreenHas("Jov: JovConnectToSock5Proxy() UserName or Password length incorrect!\n"));
    }

    // No proxy listens on the port of a closed listener.
    uint16_t closedPort = 0;
    {
        // The block ends the proxy at once: its destructor wakes the thread out of its wait for a
        // client and closes the listener, after which connecting to the noted port is refused.
        CScriptedProxy gone([](CProxyConn&) {});
        closedPort = gone.Port();
    }
    screen_.Clear();
    JovSock5ProxyParam p = Param(closedPort, {0});
    EXPECT_EQ(JovConnectToSock5Proxy(&p, 1000), INVALID_SOCKET);
    EXPECT_TRUE(ScreenHas("Jov: JovConnectToSock5Proxy() connecting failed!\n"));
    // An unreachable proxy gives 0. Failures after the proxy has accepted the client give
    // kExchangeFailed instead.
    EXPECT_EQ(JovConnectTcpNodeThroughSock5Proxy(&p, Loopback(), 80, 0, 0, 1000, nullptr), 0u);
    EXPECT_EQ(JovDisConnectFromSock5Proxy(INVALID_SOCKET), 0);
}

// The CONNECT request to 127.0.0.2 port 0x1234.
const std::string kConnectRequest = Bytes({5, 1, 0, 1, 127, 0, 0, 2, 0x12, 0x34});
// The last two bytes are the port in network order: 0x1F90 is 8080. The reply has 10 bytes, and
// the cut short cases below send the first 7.
const std::string kGoodReply = Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0x1F, 0x90});
// What the node function returns when authentication went well but the CONNECT exchange did not.
// It is not 0, so callers have to test for both values.
constexpr uint32_t kExchangeFailed = 0xFFFFFFFFu;

TEST_F(Socks5Test, ConnectMakesANodeWhosePeerAddressIsZero) {
    uint32_t node = 0;
    uint32_t local = 0;
    {
        // A frame for the test application follows the reply at once: it belongs to the node.
        const std::string frame = FrameToApp("behind the reply");
        // The script takes the frame by reference, which works because frame is declared first and
        // so outlives the proxy and its thread.
        CScriptedProxy proxy(Choose(1, "\x05\x00"s, [&frame](CProxyConn& c) {
            if (c.Expect(kConnectRequest.size())) {
                // Reply and frame go out in one send, so both may be waiting when the client reads
                // the reply. It must take exactly the 10 bytes of the reply; one more and the node
                // would start in the middle of a header.
                c.Send(kGoodReply + frame);
                c.WaitClientClose();
            }
        }));
        const JovSock5ProxyParam p = Param(proxy.Port(), {0});
        node =
            JovConnectTcpNodeThroughSock5Proxy(&p, htonl(0x7F000002), 0x1234, 0, 0, 2000, &local);
        ASSERT_NE(node, 0u);
        ASSERT_NE(node, kExchangeFailed);
        EXPECT_TRUE(JovIsValidTcpNode(node));
        // The node is connected to the proxy and not to the target itself, and its peer address is
        // reported as 0 to tell such a node from a direct one.
        EXPECT_EQ(JovNodeIpGet(node), 0u);
        EXPECT_EQ(local, Loopback());
        // The message arrives only if the bytes behind the reply were left for the node to read.
        ASSERT_TRUE(app_->WaitCount(1));
        EXPECT_EQ(app_->Received()[0].content, "behind the reply");
        EXPECT_EQ(app_->Received()[0].wEvent, kEvData);
        EXPECT_TRUE(
            ScreenHas("Jov: JovConnectTcpNodeThroughSock5Proxy to 127.0.0.2@4660 OK, the "
                      "nodeid = " +
                      std::to_string(node) + "!\n\n"));
        // No Join is needed first: the script recorded both requests before it sent the reply that
        // made the call succeed.
        EXPECT_EQ(proxy.Received(), Bytes({5, 1, 0}) + kConnectRequest);
        // Closes the connection the script is waiting on, so the proxy's destructor has nothing to
        // sit out.
        EXPECT_EQ(JovDisconnectTcpNode(node), 1);
    }
}

TEST_F(Socks5Test, ConnectFailuresCloseTheProxyConnection) {
    const struct {
        const char* what;
        std::function<void(CProxyConn&)> reply;
        uint32_t timeoutMs;
        const char* shown;
    } kCases[] = {
        {"refused",
         [](CProxyConn& c) {
             c.Send(Bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0}));
         },
         2000, "Jov: JovConnectTcpNodeThroughSock5Proxy() connect failed!\n"},
        {"IPv6 bound address",
         [](CProxyConn& c) {
             // Address type 4 stands for a 16-byte address, so 16 + 2 zero bytes follow the first
             // four. The status is success, yet the reply is refused because of the type.
             c.Send(Bytes({5, 0, 0, 4}) + std::string(18, '\0'));
         },
         2000, "Jov: JovConnectTcpNodeThroughSock5Proxy() connect failed!\n"},
        {"cut short, then closed",
         [](CProxyConn& c) {
             // With the end of the stream the client knows that the rest will not come and reports
             // a failed connect. The same 7 bytes followed by silence end in a time-out and the
             // receive message.
             c.Send(kGoodReply.substr(0, 7));
             c.EndSending();
         },
         2000, "Jov: JovConnectTcpNodeThroughSock5Proxy() connect failed!\n"},
        {"cut short, then silent", [](CProxyConn& c) { c.Send(kGoodReply.substr(0, 7)); }, 300,
         "Jov: JovConnectTcpNodeThroughSock5Proxy() recv connect reply failed! nRet =0\n"},
        {"no reply", [](CProxyConn&) {}, 300,
         "Jov: JovConnectTcpNodeThroughSock5Proxy() recv connect reply failed! nRet =0\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        screen_.Clear();
        // A copy for the script's thread to own, so that the lambda does not depend on the table
        // entry.
        auto reply = c.reply;
        CScriptedProxy proxy(Choose(1, "\x05\x00"s, [reply](CProxyConn& conn) {
            if (conn.Expect(kConnectRequest.size())) {
                reply(conn);
                conn.WaitClientClose();
            }
        }));
        const JovSock5ProxyParam p = Param(proxy.Port(), {0});
        // The address is passed in network order and the port in host order: 0x1234 is the 4660
        // shown in the log line.
        EXPECT_EQ(JovConnectTcpNodeThroughSock5Proxy(&p, htonl(0x7F000002), 0x1234, 0, 0,
                                                     c.timeoutMs, nullptr),
                  kExchangeFailed);
        // Succeeds in time only because the library closes the connection itself; the test has no
        // socket it could close.
        proxy.Join();
        EXPECT_EQ(proxy.Received(), Bytes({5, 1, 0}) + kConnectRequest);
        EXPECT_TRUE(proxy.ClientClosed());
        EXPECT_TRUE(ScreenHas(
            "Jov: JovConnectTcpNodeThroughSock5Proxy to 127.0.0.2@4660, please wait...\n"));
        EXPECT_TRUE(ScreenHas(c.shown)) << Screen();
    }
    // No node may be left over from the failed attempts, so the first 64 ids are all checked.
    for (uint32_t node = 1; node <= 64; ++node) {
        EXPECT_FALSE(JovIsValidTcpNode(node)) << node;
    }
}

// The UDP ASSOCIATE request for 127.0.0.1 port 5000, and a relay at 127.0.0.1 port 12345.
const std::string kUdpRequest = Bytes({5, 3, 0, 1, 127, 0, 0, 1, 0x13, 0x88});
// The port bytes 0x30 0x39 are 12345, and 0x13 0x88 in the request above are 5000.
const std::string kRelayReply = Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0x30, 0x39});

// In contrast to CONNECT, a failed request does not close the proxy connection: the caller got the
// socket from JovConnectToSock5Proxy and remains responsible for it. Every case therefore checks
// the socket and closes it itself.
TEST_F(Socks5Test, UdpAssociateLeavesTheSocketOpen) {
    const struct {
        const char* what;
        std::vector<std::string> reply;  // in pieces
        uint32_t timeoutMs;
        BOOL ok;
        const char* shown;
    } kCases[] = {
        {"relay granted",
         {kRelayReply},
         2000,
         1,
         "Jov: JovUdpAssociateThroughSock5Proxy to 127.0.0.1@12345 OK!\n\n"},
        {"relay granted in pieces",
         {kRelayReply.substr(0, 3), kRelayReply.substr(3)},
         2000,
         1,
         "Jov: JovUdpAssociateThroughSock5Proxy to 127.0.0.1@12345 OK!\n\n"},
        {"command not supported",
         {Bytes({5, 7, 0, 1, 0, 0, 0, 0, 0, 0})},
         2000,
         0,
         "Jov: JovUdpAssociateThroughSock5Proxy() udp associate failed!\n"},
        {"no reply",
         {},
         300,
         0,
         "Jov: JovUdpAssociateThroughSock5Proxy() recv udp associate reply failed! nRet =0\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        screen_.Clear();
        const std::vector<std::string> pieces = c.reply;
        CScriptedProxy proxy(Choose(1, "\x05\x00"s, [pieces](CProxyConn& conn) {
            if (conn.Expect(kUdpRequest.size())) {
                // The second case splits the reply after 3 bytes, ahead of the address type, so
                // the client cannot yet know the form of the address when the first piece comes.
                conn.SendPieces(pieces);
                conn.WaitClientClose();
            }
        }));
        const JovSock5ProxyParam p = Param(proxy.Port(), {0});
        const SOCKHANDLE sock = JovConnectToSock5Proxy(&p, 2000);
        ASSERT_NE(sock, INVALID_SOCKET);
        uint32_t relayIp = 0;
        uint16_t relayPort = 0;
        EXPECT_EQ(JovUdpAssociateThroughSock5Proxy(sock, Loopback(), 5000, &relayIp, &relayPort,
                                                   c.timeoutMs),
                  c.ok);
        if (c.ok) {
            // The results are checked only on success. The relay's address comes back in network
            // order, its port in host order.
            EXPECT_EQ(relayIp, Loopback());
            EXPECT_EQ(relayPort, 12345);
        }
        EXPECT_TRUE(ScreenHas(
            "Jov: JovUdpAssociateThroughSock5Proxy from local 127.0.0.1@5000, please wait...\n"));
        EXPECT_TRUE(ScreenHas(c.shown)) << Screen();
        // F_GETFD changes nothing and fails on a closed descriptor, which makes it a plain test
        // for an open one.
        EXPECT_NE(fcntl(sock, F_GETFD), -1) << "the socket stays open";
        EXPECT_EQ(JovDisConnectFromSock5Proxy(sock), 1);
        proxy.Join();
        EXPECT_EQ(proxy.Received(), Bytes({5, 1, 0}) + kUdpRequest);
        EXPECT_TRUE(proxy.ClientClosed());
    }
    uint32_t ip = 0;
    uint16_t port = 0;
    // Without a valid socket the request cannot be sent, so this fails with the send message and
    // not after a wait for a reply.
    EXPECT_EQ(JovUdpAssociateThroughSock5Proxy(INVALID_SOCKET, Loopback(), 5000, &ip, &port, 300),
              0);
    EXPECT_TRUE(
        ScreenHas("Jov: JovUdpAssociateThroughSock5Proxy() send udp associate request failed!\n"));
}

// --- a real proxy -----------------------------------------------------------------------------

// microsocks on 127.0.0.1 with a user name and a password.
class RealProxyTest : public Socks5Test {
protected:
    void SetUp() override {
        Socks5Test::SetUp();
        // A missing microsocks fails the test rather than skipping it. A fatal failure in SetUp
        // also keeps the test body from running.
        ASSERT_TRUE(proxytest::CMicrosocks::Installed())
            << "microsocks is installed by scripts/setup";
        ASSERT_TRUE(proxy_.Start("jov", "pw-secret"));
        port_ = proxy_.Port();
        // Starts this process's own node server, the target the first test reaches through the
        // proxy.
        ASSERT_NE(JovCreateTcpNode(0, 0, 0), INVALID_SOCKET);
    }
    void TearDown() override {
        // The proxy stops first, while the library is still up, and the base fixture follows.
        proxy_.Stop();
        Socks5Test::TearDown();
    }

    uint16_t port_ = 0;
    proxytest::CMicrosocks proxy_;
};

TEST_F(RealProxyTest, NodeThroughTheProxyCarriesMessages) {
    const JovSock5ProxyParam p = Param(port_, {0, 2}, "jov", "pw-secret");
    uint32_t local = 0;
    // Both ends of the connection are in this process: the node made here goes out to the proxy,
    // and the proxy connects back to the node server.
    const uint32_t node = JovConnectTcpNodeThroughSock5Proxy(&p, Loopback(), jov::NodeServerPort(),
                                                             0, 0, 5000, &local);
    ASSERT_NE(node, 0u);
    ASSERT_NE(node, kExchangeFailed);
    EXPECT_EQ(JovNodeIpGet(node), 0u);
    EXPECT_EQ(local, Loopback());

    // Through the proxy to this process's node server, and on to the test application.
    const std::string text = "through the proxy";
    // Addressed to a local application but posted over the node, so the message travels out
    // through the proxy and comes back in by the server before the handler sees it.
    ASSERT_EQ(JovPost(MAKEIID(kApp, 1), kEvData, text.data(), static_cast<uint16_t>(text.size()),
                      node, MAKEIID(99, 1), 0, 2000),
              JOV_POST_OK);
    ASSERT_TRUE(app_->WaitCount(1));
    EXPECT_EQ(app_->Received()[0].content, text);
    EXPECT_EQ(Screen().find("pw-secret"), std::string::npos) << "the password is never logged";
    EXPECT_EQ(JovDisconnectTcpNode(node), 1);
}

TEST_F(RealProxyTest, WrongPasswordIsRefused) {
    // Only user and password is offered, so the proxy cannot fall back to another method and the
    // refusal must come from the credentials.
    const JovSock5ProxyParam p = Param(port_, {2}, "jov", "not-the-one");
    EXPECT_EQ(JovConnectToSock5Proxy(&p, 2000), INVALID_SOCKET);
    EXPECT_TRUE(ScreenHas(
        "Jov: JovConnectToSock5Proxy() detailed authenticate UserName or Password incorrect!\n"))
        << Screen();
    // Without credentials the proxy accepts no method of ours.
    const JovSock5ProxyParam anonymous = Param(port_, {0});
    EXPECT_EQ(JovConnectToSock5Proxy(&anonymous, 2000), INVALID_SOCKET);
    EXPECT_TRUE(ScreenHas("Jov: JovConnectToSock5Proxy() authenticate be denied!\n")) << Screen();
}

}  // namespace
