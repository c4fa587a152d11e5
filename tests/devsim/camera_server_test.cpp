// The simulated camera's HTTP side, driven by a raw loopback client: replies by path, the
// login challenge and proof, the journal's bytes, each fault knob, going off and on, several
// cameras at once, and a clean stop.
#include "devsim/camera_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "devsim/login_proof.h"
#include "devsim/options.h"
#include "support/proc_counts.h"

#include "support/tcp_client.h"

namespace {

using devsim::CameraFaults;
using devsim::CameraServer;
using devsim::CameraSettings;

using Client = testsupport::TcpClient;

// The request head in the form the client library writes it.
std::string LibraryHead(const std::string& method, const std::string& path, size_t bodyLength) {
    // The uneven blanks after the colons and the header spellings are part of the test data: the
    // server has to read them, and the journal must return them byte for byte.
    std::string head = method + " " + path +
                       " HTTP/1.1\r\nHost:vopkit\r\nUser-agent:Mozilla/4.0\r\n"
                       "Content-Type: application/x-www-form-urlencoded\r\n";
    // Left out for an empty body, so such a request tests that a missing Content-Length means no
    // body to wait for.
    if (bodyLength > 0) {
        head += "Content-Length: " + std::to_string(bodyLength) + "\r\n";
    }
    return head + "Accept-language:zh-cn,cn\r\nReferer: vopkit\r\nConnecton:Keep-Alive\r\n\r\n";
}

std::string LibraryRequest(const std::string& method, const std::string& path,
                           const std::string& body = {}) {
    return LibraryHead(method, path, body.size()) + body;
}

// The authentication document followed by the login parameter, as the login request carries it.
std::string LoginBody(const std::string& user, const std::string& proof, const std::string& id) {
    // The tabs, line breaks and two closing newlines belong to the body and are counted in its
    // Content-Length. The values are inserted without escaping.
    return "<contentroot>\n\t<authenticationinfo type=\"7.0\">\n\t\t<username>" + user +
           "</username>\n\t\t<password>" + proof + "</password>\n\t\t<authenticationid>" + id +
           "</authenticationid>\n\t</authenticationinfo>\n\t<loginparam  version=\"1.0\" "
           "xmlns=\"http://www.vopkit.example/ver10/XMLSchema\"/>\n</contentroot>\n\n";
}

std::string StatusLine(const std::string& reply) {
    // Without a line end, find gives npos and substr returns the whole text, so an empty reply
    // yields an empty status line.
    return reply.substr(0, reply.find("\r\n"));
}

std::string Head(const std::string& reply) {
    const size_t end = reply.find("\r\n\r\n");
    // The 4 keeps the empty line with the head, so Head and Body together give back the full
    // reply. If there is no empty line, everything counts as head and Body is empty.
    return end == std::string::npos ? reply : reply.substr(0, end + 4);
}

std::string Body(const std::string& reply) {
    const size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

std::string TextOf(const std::string& xml, const std::string& name) {
    // The ">" is part of the search, so "authenticationid" does not match the longer
    // "authenticationidinfo". An element with attributes is not found.
    const size_t start = xml.find("<" + name + ">");
    const size_t end = xml.find("</" + name + ">");
    if (start == std::string::npos || end == std::string::npos) {
        return {};
    }
    // Adding 2 covers the angle brackets of the opening tag. For "<a>xy</a>" and the name "a",
    // start is 0 and end is 5, so the text begins at 3 and is 5 - 0 - 1 - 2 = 2 characters long.
    return xml.substr(start + name.size() + 2, end - start - name.size() - 2);
}

std::string Status(uint32_t code) {
    return "<responsestatus><statuscode>" + std::to_string(code) + "</statuscode></responsestatus>";
}

// Sends the request and returns everything the server sent until it closed.
std::string Exchange(const CameraServer& server, const std::string& request) {
    // Relies on the server closing the connection after its reply. With a fault that keeps it open
    // this would fail after five seconds, so those tests drive a Client themselves.
    Client client(server.Address(), server.Port());
    EXPECT_TRUE(client.Connected());
    EXPECT_TRUE(client.Send(request));
    EXPECT_TRUE(client.ReadUntilClosed(5000));
    return client.Seen();
}

bool WaitForJournal(const CameraServer& server, size_t count) {
    // Polls 500 times with 10 ms between, so it gives up after about five seconds. A request is
    // journaled before its delayed reply goes out, which lets tests act while the server is still
    // holding that reply.
    for (int i = 0; i < 500; ++i) {
        if (server.Journal().size() >= count) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Port 0 lets the system choose a free port, so tests do not collide on a fixed one; read the real
// one from Port() afterwards.
CameraSettings Camera(const std::string& address, uint16_t port = 0) {
    CameraSettings s;
    s.address = address;
    s.port = port;
    s.user = "admin";
    s.password = "Pa55,word";
    s.cgiVersion = "7.1.3.1";
    return s;
}

TEST(LoginProofTest, Md5MatchesReferenceDigests) {
    // The lengths matter: the empty text is hashed from padding alone, and the last text has 80
    // characters, more than one 64-byte block, so the digest must carry its state from block to
    // block.
    const struct {
        std::string text;
        std::string hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(devsim::Md5Hex(c.text), c.hex) << c.text;
    }
}

TEST(LoginProofTest, Base64PadsTheLastGroup) {
    EXPECT_EQ(devsim::Base64Encode(""), "");
    EXPECT_EQ(devsim::Base64Encode("f"), "Zg==");
    EXPECT_EQ(devsim::Base64Encode("fo"), "Zm8=");
    EXPECT_EQ(devsim::Base64Encode("foo"), "Zm9v");
    EXPECT_EQ(devsim::Base64Encode("foob"), "Zm9vYg==");
    // Bytes above 0x7f show that they are not sign-extended: 0xff 0xfe splits into the six-bit
    // values 63, 63 and 56, which are "/", "/" and "4".
    EXPECT_EQ(devsim::Base64Encode("\xff\xfe"), "//4=");
}

// The text that gets encoded is the 32 hex digits and not the 16 raw bytes. 32 bytes fill ten
// groups of three and leave two over, hence 44 characters with a single "=" at the end.
TEST(LoginProofTest, ProofIsBase64OfTheHexDigestOfUserPasswordAndId) {
    const struct {
        std::string user, password, id, proof;
    } cases[] = {
        {"admin", "12345", "abc", "MWI3NGYyODM5YjdmODQ0MTM5NDA1ZDAzOGQ5YTdhZGE="},
        {"admin", "Pa55,word", "0123456789abcdef0123456789abcdef",
         "MTIxMWMzYTE2ZjEzMmUxODNiOTAxMmE2ODVhYTA1ZDA="},
        {"", "", "", "MmE4M2M3ODU5M2Q1ZjIxYTIyYjczOWFhZWFmMTc4NzE="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(devsim::LoginProof(c.user, c.password, c.id), c.proof) << c.user << c.id;
    }
}

class CameraServerTest : public ::testing::Test {
protected:
    CameraServer m_server{Camera("127.0.0.2")};

    // Looks inside authenticationidinfo first, so an id placed elsewhere in the reply is not
    // picked up. Each call makes the server issue a new id.
    std::string FetchId() {
        const std::string reply =
            Exchange(m_server, LibraryRequest("GET", "//zuvapi//link//authenticationid"));
        EXPECT_EQ(StatusLine(reply), "HTTP/1.1 200 OK");
        return TextOf(TextOf(Body(reply), "authenticationidinfo"), "authenticationid");
    }

    // The proof is computed from the arguments and not from the server's settings. A wrong
    // password thus yields a correctly formed proof that does not match. The blank after the path
    // is sent as it stands.
    std::string Login(const std::string& user, const std::string& password, const std::string& id) {
        return Exchange(
            m_server, LibraryRequest("POST", "//zuvapi//security//login ",
                                     LoginBody(user, devsim::LoginProof(user, password, id), id)));
    }
};

TEST_F(CameraServerTest, BindsTheLoopbackAddressAndReportsTheEphemeralPort) {
    EXPECT_EQ(m_server.Address(), "127.0.0.2");
    EXPECT_NE(m_server.Port(), 0);
    EXPECT_TRUE(m_server.Online());
    // Not reachable on another loopback address.
    Client other("127.0.0.9", m_server.Port());
    EXPECT_FALSE(other.Connected());
    // A refused connection, rather than a timeout, shows that nothing listens there: the server is
    // bound to its one address and not to all of them.
    EXPECT_EQ(other.ConnectError(), ECONNREFUSED);
}

TEST_F(CameraServerTest, AnswersEachPathInTheFormsTheLibraryWritesIt) {
    // One reply is stored with single slashes and the other with doubled slashes and a trailing
    // blank. Requests in another form must still find them, so both the stored and the requested
    // path are folded.
    m_server.SetReply("/zuvapi/system/deviceinfo", "<deviceinfo><model>X1</model></deviceinfo>");
    m_server.SetReply("//zuvapi//network//1//upnp ", "<upnp><enable>true</enable></upnp>");
    const std::string ok = Status(1);
    // Each expected body is also the source of the expected Content-Length. The last case ends its
    // lines with bare LF, has two blanks before the length and one header without a value; its
    // three body bytes must be consumed without changing the reply.
    const struct {
        const char* name;
        std::string request;
        std::string body;
    } cases[] = {
        {"doubled slashes find the stored reply",
         LibraryRequest("GET", "//zuvapi//system//deviceinfo"),
         "<deviceinfo><model>X1</model></deviceinfo>"},
        {"single slashes find it too", LibraryRequest("GET", "/zuvapi/system/deviceinfo"),
         "<deviceinfo><model>X1</model></deviceinfo>"},
        {"a trailing blank gives two blanks before the version",
         LibraryRequest("GET", "//zuvapi//network//1//upnp "),
         "<upnp><enable>true</enable></upnp>"},
        {"a GET may carry a body", LibraryRequest("GET", "//zuvapi//system//deviceinfo", ok),
         "<deviceinfo><model>X1</model></deviceinfo>"},
        {"an unknown path answers status OK",
         LibraryRequest("PUT", "//zuvapi//image//1//ircut", ok), ok},
        {"the CGI version", LibraryRequest("POST", "/zuvapi/getcgiversion", ok),
         "<cgiversioninfo><version>7.1.3.1</version></cgiversioninfo>"},
        {"header names in any case, bare LF line ends",
         "GET /zuvapi/system/deviceinfo HTTP/1.1\nCONTENT-LENGTH:  3\nX-Odd:\n\nabc",
         "<deviceinfo><model>X1</model></deviceinfo>"},
    };
    for (const auto& c : cases) {
        const std::string reply = Exchange(m_server, c.request);
        // Compares the whole head, so the order of the headers and the absence of others are
        // checked as well.
        EXPECT_EQ(Head(reply),
                  "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: " +
                      std::to_string(c.body.size()) + "\r\nConnection: close\r\n\r\n")
            << c.name;
        EXPECT_EQ(Body(reply), c.body) << c.name;
    }
}

TEST_F(CameraServerTest, RepliesAndCgiVersionCanBeChanged) {
    m_server.SetReply("/zuvapi/a", "<a/>");
    m_server.SetCgiVersion("7.1.10.0");
    EXPECT_EQ(Body(Exchange(m_server, LibraryRequest("GET", "//zuvapi//a"))), "<a/>");
    EXPECT_EQ(Body(Exchange(m_server, LibraryRequest("POST", "/zuvapi/getcgiversion"))),
              "<cgiversioninfo><version>7.1.10.0</version></cgiversioninfo>");
    // Once its stored reply is gone, the path is treated like an unknown one and answers the plain
    // status again.
    m_server.ClearReplies();
    EXPECT_EQ(Body(Exchange(m_server, LibraryRequest("GET", "//zuvapi//a"))), Status(1));
}

TEST_F(CameraServerTest, JournalKeepsTheExactBytesOfEachRequestInOrder) {
    // A multipart upload whose binary body holds NUL bytes and an empty line of its own.
    const std::string package = std::string("PKG\0\r\n\r\nEND", 12);
    // The multipart framing takes 219 bytes: 178 for the first boundary line and the part's
    // headers, and 41 for the closing boundary with its line breaks. With the 12 bytes of the
    // package the length is 231. Any change to the framing text must change the 219 too, or the
    // server would wait for missing bytes or stop early.
    const std::string upload =
        "POST //zuvapi//system//upgrade//uploadfromfile HTTP/1.1\r\n"
        "Content-Type:multipart/form-data; boundary=ZnGpDtePMx0KrHh_G0X99Yef9r8JZsRJSXC\r\n"
        "Content-Length: " +
        std::to_string(package.size() + 219) +
        "\r\n\r\n--ZnGpDtePMx0KrHh_G0X99Yef9r8JZsRJSXC\r\n"
        "Content-Disposition:form-data;name=\"file\"; filename=\"vyk.pkg\"\r\n"
        "Content-Type:application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\n" +
        package + "\r\n--ZnGpDtePMx0KrHh_G0X99Yef9r8JZsRJSXC\r\n";
    const std::vector<std::string> requests = {
        LibraryRequest("GET", "//zuvapi//system//deviceinfo"),
        LibraryRequest("POST", "//zuvapi//security//login ", LoginBody("admin", "x", "y")),
        upload,
    };
    for (const std::string& r : requests) {
        // Checks only that some reply came, since the login with the proof "x" is turned down
        // while the others are not.
        EXPECT_EQ(StatusLine(Exchange(m_server, r)).substr(0, 9), "HTTP/1.1 ");
    }
    // Exchange waits for each connection to end before the next begins, so the order in the
    // journal is certain.
    EXPECT_EQ(m_server.Journal(), requests);
    m_server.ClearJournal();
    EXPECT_TRUE(m_server.Journal().empty());
}

TEST(CameraServerJournal, KeepsTheNewestRequestsWithinItsLimits) {
    std::vector<std::string> requests;
    for (int i = 0; i < 5; ++i) {
        // One-digit numbers keep all five requests the same size, which the byte limits below are
        // calculated from.
        requests.push_back(LibraryRequest("GET", "//zuvapi//item" + std::to_string(i)));
    }
    const size_t each = requests[0].size();
    // The byte limit of two and a half requests keeps two, as a third would exceed it. With half a
    // request even the newest is too large, but it is kept anyway, so the journal is not left
    // empty by a small limit.
    const struct {
        const char* name;
        size_t limit;
        size_t byteLimit;
        size_t kept;
    } cases[] = {
        {"three requests", 3, 1 << 20, 3},
        {"bytes of two and a half", 100, 2 * each + each / 2, 2},
        {"fewer bytes than one: the newest stays", 100, each / 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraSettings settings = Camera("127.0.0.2");
        settings.journalLimit = c.limit;
        settings.journalByteLimit = c.byteLimit;
        CameraServer server(settings);
        for (const std::string& r : requests) {
            Exchange(server, r);
        }
        // The oldest entries are dropped first, so what remains is the tail of the list in its
        // original order.
        EXPECT_EQ(server.Journal(),
                  std::vector<std::string>(requests.end() - c.kept, requests.end()));
    }

    // An upload's entry holds its head and the first MiB of its body.
    CameraServer server(Camera("127.0.0.2"));
    // The extra 4096 bytes take the body past the limit, so the cut becomes visible.
    // Content-Length still announces the full size, and the server must read all of it although it
    // stores less.
    const std::string body(devsim::kJournaledUploadBytes + 4096, 'b');
    const std::string head =
        "POST //zuvapi//system//upgrade//uploadfromfile HTTP/1.1\r\n"
        "Content-Type:multipart/form-data; boundary=B\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n";
    Exchange(server, head + body);
    // A plain comparison inside EXPECT_TRUE, because EXPECT_EQ would print both large strings on a
    // failure.
    EXPECT_TRUE(server.Journal() ==
                std::vector<std::string>{head + body.substr(0, devsim::kJournaledUploadBytes)});
}

TEST_F(CameraServerTest, WaitsForTheWholeBodyWhenItArrivesInPieces) {
    const std::string body = Status(1);
    const std::string request = LibraryRequest("POST", "//zuvapi//time//ntp", body);
    Client client(m_server.Address(), m_server.Port());
    ASSERT_TRUE(client.Connected());
    // The first piece ends three bytes before the empty line, so the server has to join two reads
    // before it can find the end of the head.
    const size_t cut1 = request.find("\r\n\r\n") - 3;  // inside the empty line's run-up
    const size_t cut2 = request.size() - 1;            // one body byte short
    ASSERT_TRUE(client.Send(request.substr(0, cut1)));
    // Gives the first piece time to arrive by itself; sent back to back, the two could be received
    // in one read.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(client.Send(request.substr(cut1, cut2 - cut1)));
    // Without its last byte the request is not answered.
    EXPECT_FALSE(client.ReadUntilClosed(200));
    EXPECT_TRUE(client.Seen().empty());
    ASSERT_TRUE(client.Send(request.substr(cut2)));
    ASSERT_TRUE(client.ReadUntilClosed(5000));
    EXPECT_EQ(StatusLine(client.Seen()), "HTTP/1.1 200 OK");
    // The pieces make one journal entry, with nothing lost or doubled at the cuts.
    EXPECT_EQ(m_server.Journal(), std::vector<std::string>{request});
}

TEST_F(CameraServerTest, AcceptsTheLoginProofOfAnIssuedIdAndRefusesOthers) {
    const std::string id = FetchId();
    EXPECT_EQ(id.size(), 32u);
    const std::string second = FetchId();
    EXPECT_NE(second, id);

    const std::string accepted = Login("admin", "Pa55,word", id);
    EXPECT_EQ(StatusLine(accepted), "HTTP/1.1 200 OK");
    EXPECT_EQ(Body(accepted), Status(1));
    // Each id handed out stays good; the earlier one too.
    EXPECT_EQ(StatusLine(Login("admin", "Pa55,word", second)), "HTTP/1.1 200 OK");
    EXPECT_EQ(StatusLine(Login("admin", "Pa55,word", id)), "HTTP/1.1 200 OK");

    // Each row differs from an accepted login in one respect, and its proof fits its own values.
    // The third id has the right length and a matching proof, so it can fail only because the
    // server never issued it.
    const struct {
        const char* name;
        std::string user, password, id;
    } refused[] = {
        {"wrong password", "admin", "Pa55,Word", id},
        {"wrong user", "Admin", "Pa55,word", id},
        {"id never handed out", "admin", "Pa55,word", "0123456789abcdef0123456789abcdef"},
        {"empty id", "admin", "Pa55,word", ""},
    };
    for (const auto& c : refused) {
        const std::string reply = Login(c.user, c.password, c.id);
        EXPECT_EQ(StatusLine(reply), "HTTP/1.1 401 Unauthorized") << c.name;
        EXPECT_EQ(Body(reply), Status(devsim::kLoginRefusedStatus)) << c.name;
    }
    // A body without any login data counts as a failed login and gets 401, not the 400 of a
    // malformed request.
    const std::string garbled =
        Exchange(m_server, LibraryRequest("POST", "//zuvapi//security//login ", "<contentroot/>"));
    EXPECT_EQ(StatusLine(garbled), "HTTP/1.1 401 Unauthorized");
}

TEST_F(CameraServerTest, NewCredentialsTakeEffectAtOnce) {
    // The id is fetched after the change, and the same one serves both logins, so only the
    // credentials can explain the different results.
    m_server.SetCredentials("operator", "s3cret");
    const std::string id = FetchId();
    EXPECT_EQ(StatusLine(Login("admin", "Pa55,word", id)), "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(StatusLine(Login("operator", "s3cret", id)), "HTTP/1.1 200 OK");
}

TEST_F(CameraServerTest, RefuseClosesAtOnceWithoutReading) {
    m_server.SetFaults({.refuse = true});
    Client client(m_server.Address(), m_server.Port());
    ASSERT_TRUE(client.Connected());
    // The result is ignored because the server may already have closed the connection, in which
    // case sending can fail.
    client.Send(LibraryRequest("GET", "//zuvapi//system//deviceinfo"));
    EXPECT_TRUE(client.ReadUntilClosed(5000));
    EXPECT_TRUE(client.Seen().empty());
    // Nothing was read, so nothing is journaled. This separates the fault from closeEarly, which
    // records the request first.
    EXPECT_TRUE(m_server.Journal().empty());
}

TEST_F(CameraServerTest, CloseEarlyReadsTheRequestAndSendsNothing) {
    m_server.SetFaults({.closeEarly = true});
    const std::string request = LibraryRequest("GET", "//zuvapi//system//deviceinfo");
    EXPECT_EQ(Exchange(m_server, request), "");
    EXPECT_EQ(m_server.Journal(), std::vector<std::string>{request});
}

TEST_F(CameraServerTest, DelayHoldsTheReplyBack) {
    m_server.SetFaults({.delayMs = 300});
    // Taken before connecting, so the measured time includes more than the delay. Only the lower
    // bound is checked, and a slow machine cannot break the test.
    const auto start = std::chrono::steady_clock::now();
    const std::string reply = Exchange(m_server, LibraryRequest("GET", "//zuvapi//a"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(Body(reply), Status(1));
}

TEST_F(CameraServerTest, ReplyWithoutContentLengthKeepsTheConnectionOpen) {
    m_server.SetFaults({.noContentLength = true});
    Client client(m_server.Address(), m_server.Port());
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send(LibraryRequest("GET", "//zuvapi//a")));
    // Waits for the body text and not for the close, since the connection stays open under this
    // fault.
    ASSERT_TRUE(client.ReadUntil(Status(1), 5000));
    // Still open after 300 ms, even though the head says "Connection: close": a client can learn
    // neither from a length nor from a close where the body ends.
    EXPECT_FALSE(client.ReadUntilClosed(300));
    EXPECT_EQ(client.Seen(),
              "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nConnection: close\r\n\r\n" +
                  Status(1));
}

TEST_F(CameraServerTest, OversizeAndErrorStatusShapeTheReply) {
    m_server.SetReply("/zuvapi/a", "<a>text</a>");
    // The oversize value is the total size of the body and not an addition to it. "<a>text</a>"
    // has 11 bytes, so 50000 adds 49989 blanks, while 4 leaves just "<a>t". The last row sets
    // default faults and must bring the normal reply back.
    const struct {
        const char* name;
        CameraFaults faults;
        std::string statusLine;
        std::string body;
    } cases[] = {
        {"oversize pads the body",
         {.oversizeBytes = 50000},
         "HTTP/1.1 200 OK",
         "<a>text</a>" + std::string(50000 - 11, ' ')},
        {"oversize smaller than the body cuts it", {.oversizeBytes = 4}, "HTTP/1.1 200 OK", "<a>t"},
        {"error status", {.errorStatus = 5}, "HTTP/1.1 400 Bad Request", Status(5)},
        {"no faults", {}, "HTTP/1.1 200 OK", "<a>text</a>"},
    };
    for (const auto& c : cases) {
        m_server.SetFaults(c.faults);
        const std::string reply = Exchange(m_server, LibraryRequest("GET", "//zuvapi//a"));
        EXPECT_EQ(StatusLine(reply), c.statusLine) << c.name;
        // The announced length follows the padded or cut body, so the reply stays consistent and a
        // client reads all of it.
        EXPECT_NE(Head(reply).find("Content-Length: " + std::to_string(c.body.size()) + "\r\n"),
                  std::string::npos)
            << c.name;
        EXPECT_EQ(Body(reply), c.body) << c.name;
    }
}

TEST_F(CameraServerTest, ErrorStatusAlsoAnswersTheLoginPaths) {
    m_server.SetFaults({.errorStatus = 7});
    const std::string reply =
        Exchange(m_server, LibraryRequest("GET", "//zuvapi//link//authenticationid"));
    EXPECT_EQ(StatusLine(reply), "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(Body(reply), Status(7));
}

TEST_F(CameraServerTest, OffRefusesConnectionsAndOnServesTheSamePortAgain) {
    // Remembered while the server is on, because the system chose it and coming back must not pick
    // another.
    const uint16_t port = m_server.Port();
    EXPECT_TRUE(m_server.SetOnline(false));
    EXPECT_FALSE(m_server.Online());
    // Switching to the state it is already in succeeds and changes nothing; the same holds for on
    // below.
    EXPECT_TRUE(m_server.SetOnline(false));
    {
        Client client(m_server.Address(), port);
        EXPECT_FALSE(client.Connected());
        EXPECT_EQ(client.ConnectError(), ECONNREFUSED);
    }
    ASSERT_TRUE(m_server.SetOnline(true));
    EXPECT_TRUE(m_server.SetOnline(true));
    EXPECT_TRUE(m_server.Online());
    EXPECT_EQ(m_server.Port(), port);
    EXPECT_EQ(StatusLine(Exchange(m_server, LibraryRequest("GET", "//zuvapi//a"))),
              "HTTP/1.1 200 OK");
}

TEST_F(CameraServerTest, OffLetsAnAcceptedConnectionFinish) {
    // The delay opens a window between reading the request and answering it, and the server is
    // switched off inside that window.
    m_server.SetFaults({.delayMs = 200});
    Client client(m_server.Address(), m_server.Port());
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send(LibraryRequest("GET", "//zuvapi//a")));
    // The journal entry proves that the connection was accepted and its request read. Without this
    // wait, switching off could come first and the connection might never be served.
    ASSERT_TRUE(WaitForJournal(m_server, 1));
    m_server.SetOnline(false);
    ASSERT_TRUE(client.ReadUntilClosed(5000));
    EXPECT_EQ(Body(client.Seen()), Status(1));
}

TEST(CameraServerAddresses, CamerasOnSeveralLoopbackAddressesShareAPortNumber) {
    CameraServer first(Camera("127.0.0.2"));
    // Takes over the port the first camera was given. This works because a listening socket is
    // identified by address and port together.
    CameraServer second(Camera("127.0.0.3", first.Port()));
    ASSERT_EQ(second.Port(), first.Port());
    first.SetCgiVersion("7.1.2.9");
    second.SetCgiVersion("7.2");
    EXPECT_EQ(Body(Exchange(first, LibraryRequest("POST", "/zuvapi/getcgiversion"))),
              "<cgiversioninfo><version>7.1.2.9</version></cgiversioninfo>");
    EXPECT_EQ(Body(Exchange(second, LibraryRequest("POST", "/zuvapi/getcgiversion"))),
              "<cgiversioninfo><version>7.2</version></cgiversioninfo>");
    // One request each: the cameras share neither their journals nor their CGI versions.
    EXPECT_EQ(first.Journal().size(), 1u);
    EXPECT_EQ(second.Journal().size(), 1u);
    // A second camera on a taken address and port cannot bind.
    EXPECT_THROW(CameraServer(Camera("127.0.0.2", first.Port())), std::runtime_error);
}

TEST(CameraServerAddresses, RefusesEveryAddressOutsideLoopback) {
    for (const char* address :
         {"192.168.1.10", "0.0.0.0", "128.0.0.1", "10.0.0.1", "localhost", "::1", ""}) {
        EXPECT_THROW(CameraServer(Camera(address)), std::invalid_argument) << address;
    }
}

TEST(CameraServerLifetime, StopsWithConnectionsOpenAndLeavesNoDescriptorsOrThreads) {
    // Both counts are taken before the server or any client exists, and compared after the block
    // has destroyed them all.
    const size_t fds = testsupport::OpenDescriptors();
    const size_t threads = testsupport::SettledThreads(1000);
    {
        // The clients outlive the server, so their connections are still open when it stops:
        // one held by a reply without Content-Length, one waiting out a long delay, one that
        // never sends a byte.
        std::vector<std::unique_ptr<Client>> clients;
        CameraServer server(Camera("127.0.0.2"));
        // The vector owns the clients and connect hands back a plain pointer. Each client lives in
        // its own allocation, so the pointer stays valid when the vector grows.
        const auto connect = [&] {
            return clients.emplace_back(std::make_unique<Client>(server.Address(), server.Port()))
                .get();
        };
        server.SetFaults({.noContentLength = true});
        ASSERT_TRUE(connect()->Send(LibraryRequest("GET", "//zuvapi//a")));
        // Waits until the first request has been read before the faults change, so that it is
        // handled under the fault meant for it.
        ASSERT_TRUE(WaitForJournal(server, 1));
        // Ten minutes, far longer than the test may run: it can end only if stopping the server
        // interrupts the delay.
        server.SetFaults({.delayMs = 600000});
        ASSERT_TRUE(connect()->Send(LibraryRequest("GET", "//zuvapi//b")));
        ASSERT_TRUE(WaitForJournal(server, 2));
        ASSERT_TRUE(connect()->Connected());
        // One more cycle of off and on, so that a listening socket or thread left behind by
        // switching would show in the counts too.
        server.SetOnline(false);
        server.SetOnline(true);
    }
    EXPECT_EQ(testsupport::OpenDescriptors(), fds);
    EXPECT_EQ(testsupport::SettledThreads(threads), threads);
}

TEST(DevsimOptions, ReadsTheCameraAndRefusesFaults) {
    std::string error;
    const auto settings =
        devsim::ParseOptions({"--address", "127.0.0.2", "--port", "8080", "--user", "admin",
                              "--password", "topsecret", "--cgi-version", "7.1.10.0"},
                             &error);
    ASSERT_TRUE(settings.has_value()) << error;
    // The options fill only the camera part; discovery stays empty because none of its options
    // were given.
    ASSERT_TRUE(settings->camera.has_value());
    EXPECT_FALSE(settings->discovery.has_value());
    EXPECT_EQ(settings->camera->address, "127.0.0.2");
    EXPECT_EQ(settings->camera->port, 8080);
    EXPECT_EQ(settings->camera->user, "admin");
    EXPECT_EQ(settings->camera->password, "topsecret");
    EXPECT_EQ(settings->camera->cgiVersion, "7.1.10.0");

    // The messages are compared in full. 65536 is the first number over the range, and a
    // --password without a value is reported differently from one that is absent. The last list
    // fails on the unknown name, before the missing camera options are mentioned.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } faults[] = {
        {{"--address", "192.168.1.64", "--port", "80", "--user", "u", "--password", "topsecret"},
         "address 192.168.1.64 refused: the simulator binds only loopback addresses "
         "(127.0.0.0/8)"},
        {{"--address", "127.0.0.2", "--port", "65536", "--user", "u", "--password", "topsecret"},
         "port 65536 is not a number from 0 to 65535"},
        {{"--address", "127.0.0.2", "--port", "80", "--user", "u"},
         "--address, --port, --user and --password are required"},
        {{"--address", "127.0.0.2", "--port", "80", "--user", "u", "--password"},
         "option --password needs a value"},
        {{"--verbose", "1"}, "unknown option --verbose"},
    };
    for (const auto& f : faults) {
        // Cleared so that a message left by the previous case cannot pass for this one's.
        error.clear();
        EXPECT_FALSE(devsim::ParseOptions(f.args, &error).has_value()) << f.message;
        EXPECT_EQ(error, f.message);
        // The password must not leak into an error text, even when it was among the arguments that
        // were refused.
        EXPECT_EQ(error.find("topsecret"), std::string::npos);
    }
}

}  // namespace
